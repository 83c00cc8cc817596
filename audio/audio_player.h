#pragma once
// Plays a headerless PCM file (interleaved samples of a known format, channel
// count and rate) on an output device. A reader thread keeps a few 100 ms
// blocks read ahead of the output; the device callback copies them into the
// stream, converting through a resampling FIFO when the stream's format
// differs from the file's.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/binary_signal.h"
#include "audio/ff_fifo_resample.h"
#include "foundation/state_util.h"

// One block read from the file.
struct CqAudioData {
  // Room for `frames` frames, zero-filled.
  CqAudioData(int64_t frames, CqSmplFmt format, int channels, int sampleRate);

  std::vector<uint8_t> data;  // cut to the bytes actually read
  CqSmplFmt format;
  int channels;
  int sampleRate;
  int64_t frames;
};

// Bytes of one interleaved frame; 0 for an unknown format or no channels.
int64_t BytesPerFrame(CqSmplFmt format, int channels);

class CqAudioPlayer : public CStateUtil {
 public:
  enum : int {
    PLAYER_PLAYING = 0x1,   // from Play until Stop or the end of the file
    PLAYER_READ_END = 0x4,  // the reader found no more data
  };
  // Play's answer when the file cannot be opened.
  static constexpr int kErrOpenFile = -1;
  static constexpr int64_t kUnknownTotal = std::numeric_limits<int64_t>::max();
  // Blocks read ahead. PortAudio asks for several buffers at once when a
  // stream starts and whenever the device has room, so one is too few.
  static constexpr int kBlocksAhead = 3;

  CqAudioPlayer();
  ~CqAudioPlayer();
  CqAudioPlayer(const CqAudioPlayer&) = delete;
  CqAudioPlayer& operator=(const CqAudioPlayer&) = delete;

  // Plays the file on the output device `deviceId`/`deviceName` (an empty
  // name: "__device_out_default"); a running or finished play is stopped
  // first. Answers the device's open result (0, or a negative PortAudio
  // error); for arguments that cannot be played (channels < 1, a rate below
  // 10 Hz, an unknown format) the PortAudio error naming the argument, and
  // kErrOpenFile for a file that cannot be opened, without opening the device.
  int Play(const std::wstring& path, CqSmplFmt format, int sampleRate, int channels,
           const std::wstring& deviceId, const std::wstring& deviceName);
  // Closes the device, then ends the reader; 0.
  int Stop();

  // The device's data callback (PortAudio's thread). Clears PLAYER_PLAYING
  // with the file's last frames and then plays silence until Stop, so that
  // the device plays out what it buffers.
  int OnOutput(void* buffer, unsigned long frames, CqSmplFmt format, int channels, int sampleRate,
               void* userKey);

  // The state word is changed by the caller, the reader and the callback.
  void Set(int bits) override { m_bits.store(bits); }
  void Add(int bits) override { m_bits.fetch_or(bits); }
  void Remove(int bits) override { m_bits.fetch_and(~bits); }
  bool Has(int bits) override { return (m_bits.load() & bits) == bits; }

  // File frames handed to the output, and the file's frame count.
  int64_t Position() const { return m_position.load(); }
  int64_t Total() const { return m_total.load(); }
  // Blocks read and not yet played.
  int QueuedBlocks();
  CqAudioDev& GetDevice() { return m_device; }

 private:
  void ReaderThread(std::wstring path, CqSmplFmt format, int channels, int sampleRate,
                    int framesPerBlock);
  std::shared_ptr<CqAudioData> MakeBlock(int64_t frames, CqSmplFmt format, int channels,
                                         int sampleRate);
  // The callback's current block: the oldest queued one, and handing it back.
  bool PopBlock();
  void RetireCurrent();
  // Converts `block` into the FIFO; false when the FIFO cannot be set up.
  bool Convert(const CqAudioData& block, CqSmplFmt format, int channels, int sampleRate);

  std::atomic<int> m_bits{0};
  std::wstring m_path;
  CqSmplFmt m_format = SMPL_FMT_UNKNOWN;
  int m_sampleRate = 0;
  int m_channels = 0;
  std::atomic<int64_t> m_total{kUnknownTotal};
  std::atomic<int64_t> m_position{0};  // file frames handed to the output

  std::thread m_reader;
  CBinarySignal m_readerSignal;  // one release: read one more block
  std::mutex m_queueMutex;
  std::vector<std::shared_ptr<CqAudioData>> m_queue;  // oldest first
  // Played blocks, handed back to the reader for reuse so that the callback
  // neither allocates nor frees.
  std::vector<std::shared_ptr<CqAudioData>> m_spent;
  std::atomic<bool> m_running{true};
  // The block the callback is copying from, and its bytes already copied.
  std::shared_ptr<CqAudioData> m_current;
  size_t m_currentOffset = 0;

  // Made on the first block that needs conversion; used only by the callback.
  std::unique_ptr<CqFFFifoRsmpl> m_fifo;
  CqSmplFmt m_fifoInFormat = SMPL_FMT_UNKNOWN;
  int m_fifoInRate = 0;
  int m_fifoInChannels = 0;

  CqAudioDev m_device;  // last: gone first, so no callback outlives the members above
};
