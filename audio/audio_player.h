#pragma once
// Plays a headerless PCM file (interleaved samples of a known format, channel
// count and rate) on an output device. A reader thread keeps a few 100 ms
// blocks read ahead of the output, already converted (through a resampling
// FIFO) into the format the stream opened with; the device callback only
// copies them into the stream, taking no lock and allocating nothing.
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "audio/audio_device.h"
#include "foundation/binary_signal.h"
#include "audio/block_playout.h"
#include "foundation/state_util.h"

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
  virtual ~CqAudioPlayer();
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
  // the device plays out what it buffers. Takes no lock and allocates nothing.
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
  // Since the last Play: the longest device callback, in nanoseconds, and the
  // callbacks that found too little queued before the file's end.
  int64_t CallbackWorstNs() const { return m_callbackWorstNs.load(); }
  int64_t Underruns() const { return m_underruns.load(); }
  CqAudioDev& GetDevice() { return m_device; }

 private:
  // The device opened a stream, first or again after a restart, and it has
  // not started yet: the reader converts for it from now on.
  void OnStreamOpened(const CqDevInfo& opened);
  void ReaderThread(std::wstring path, CqSmplFmt format, int channels, int sampleRate,
                    int framesPerBlock);
  // OnOutput without its timing.
  int Output(void* buffer, unsigned long frames, CqSmplFmt format, int channels, int sampleRate);

  std::atomic<int> m_bits{0};
  std::wstring m_path;
  CqSmplFmt m_format = SMPL_FMT_UNKNOWN;
  int m_sampleRate = 0;
  int m_channels = 0;
  std::atomic<int64_t> m_total{kUnknownTotal};
  std::atomic<int64_t> m_position{0};  // file frames copied into the stream
  std::atomic<int64_t> m_callbackWorstNs{0};
  std::atomic<int64_t> m_underruns{0};

  std::thread m_reader;
  CBinarySignal m_readerSignal;  // one release: read one more block
  std::atomic<bool> m_running{true};
  // The opened stream's format, and how often it changed; held by the
  // reader while it queues and by the opening thread, never by the callback.
  std::mutex m_streamMutex;
  CqStreamFormat m_stream;
  int m_streamGeneration = 0;
  // The reader ended a round of reading for this generation's stream.
  std::atomic<int> m_filledGeneration{0};
  CBinarySignal m_filledSignal;

  // From the reader to the callback; the reader never queues more than the
  // queue holds, so nothing is dropped.
  CBlockPlayout m_playout{kBlocksAhead};

  CqAudioDev m_device;  // last: gone first, so no callback outlives the members above
};
