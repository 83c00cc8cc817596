#include "audio/audio_player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/audio_device_service.h"
#include "audio/ff_fifo_resample.h"
#include "foundation/file_io.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenForReading(const std::wstring& path) {
  const std::filesystem::path fsPath = ToFsPath(path);
  if (fsPath.empty()) return nullptr;
  return FilePtr(std::fopen(fsPath.c_str(), "rb"));
}

}  // namespace

CqAudioPlayer::CqAudioPlayer() {
  m_device.SetOpenedHook([this](const CqDevInfo& opened) { OnStreamOpened(opened); });
}

CqAudioPlayer::~CqAudioPlayer() { Stop(); }

int CqAudioPlayer::Play(const std::wstring& path, CqSmplFmt format, int sampleRate, int channels,
                        const std::wstring& deviceId, const std::wstring& deviceName) {
  // Also after a natural end: the reader and the device slot are still there.
  if (Has(PLAYER_PLAYING) || m_reader.joinable() || m_device.opened) Stop();

  if (channels < 1) return paInvalidChannelCount;
  if (BytesPerSample(format) == 0) return paSampleFormatNotSupported;
  if (sampleRate < 10) return paInvalidSampleRate;  // a block must hold at least one frame
  const int framesPerBlock = sampleRate / 10;
  const int64_t bytesPerFrame = BytesPerFrame(format, channels);

  m_path = path;
  m_format = format;
  m_sampleRate = sampleRate;
  m_channels = channels;
  m_position = 0;
  m_total = kUnknownTotal;
  m_callbackWorstNs = 0;
  m_underruns = 0;

  {
    FilePtr file = OpenForReading(path);
    if (!file) return kErrOpenFile;
    if (fseeko(file.get(), 0, SEEK_END) == 0) {
      const off_t size = ftello(file.get());
      if (size >= 0) m_total = size / bytesPerFrame;  // a partial last frame is never played
    }
  }

  {
    std::lock_guard lock(m_streamMutex);
    m_stream = CqStreamFormat{};  // the reader waits for the stream's format
    m_streamGeneration = 0;
  }
  m_filledGeneration = 0;
  m_filledSignal.TryAcquire();
  m_reader = std::thread(&CqAudioPlayer::ReaderThread, this, path, format, channels, sampleRate,
                         framesPerBlock);

  m_device.ModifyInfo([&](CqDevInfo& info) {
    info.type = DEV_TYPE_OUTPUT;
    if (!deviceId.empty()) info.id = deviceId;
    info.name = deviceName.empty() ? std::wstring(kDeviceOutDefault) : deviceName;
    info.sampleRate = sampleRate;
    info.framesPerBuffer = framesPerBlock;
    info.outChannels = channels;
    info.userKey = this;
    info.onData = [this](void* buffer, unsigned long frames, CqSmplFmt fmt, int ch, int rate,
                         void* key) { return OnOutput(buffer, frames, fmt, ch, rate, key); };
  });
  const int result = CqAudioDevSrv::Instance().OpenDevice(&m_device);
  Add(PLAYER_PLAYING);
  return result;
}

void CqAudioPlayer::OnStreamOpened(const CqDevInfo& opened) {
  const CqStreamFormat stream{static_cast<CqSmplFmt>(opened.fmt), opened.outChannels, opened.sampleRate};
  int generation;
  {
    // The reader queues under this lock, so no block made for the earlier
    // stream follows. No callback runs while a stream opens, so this thread
    // may empty the queue; the reader reads those blocks again.
    std::lock_guard lock(m_streamMutex);
    if (stream == m_stream) return;  // reopened alike: what is queued still fits
    m_stream = stream;
    generation = ++m_streamGeneration;
    m_playout.Clear();
  }
  m_readerSignal.Release();
  // The stream starts with blocks queued. Bounded: a reader that cannot
  // read only makes the start silent.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (m_filledGeneration.load() < generation) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    m_filledSignal.WaitFor(end - now);
  }
}

int CqAudioPlayer::Stop() {
  // The device first, so no callback runs while the queue is emptied.
  CqAudioDevSrv::Instance().CloseDevice(&m_device);
  if (m_reader.joinable()) {
    m_running = false;
    m_readerSignal.Release();
    m_reader.join();
    m_playout.Clear();
    m_running = true;
    m_readerSignal.TryAcquire();  // a release the reader never took
  }
  Remove(PLAYER_PLAYING | PLAYER_READ_END);
  return 0;
}

int CqAudioPlayer::QueuedBlocks() { return m_playout.Queued(); }

void CqAudioPlayer::ReaderThread(std::wstring path, CqSmplFmt format, int channels,
                                 int sampleRate, int framesPerBlock) {
  Remove(PLAYER_READ_END);
  FilePtr file = OpenForReading(path);
  const int64_t bytesPerFrame = BytesPerFrame(format, channels);
  if (!file) return;
  const CqStreamFormat fileFormat{format, channels, sampleRate};
  CqStreamFormat out;    // what the blocks are made for
  CqFFFifoRsmpl fifo;    // from the file's format to `out`, when they differ
  bool convert = false;
  bool silent = false;  // no conversion can be made: the blocks are silence as long
  std::vector<uint8_t> read(static_cast<size_t>(framesPerBlock * bytesPerFrame));
  int64_t readPos = 0;  // the first frame not yet queued
  for (;;) {
    m_readerSignal.Acquire();
    if (!m_running) break;
    CqStreamFormat stream;
    int generation;
    {
      std::lock_guard lock(m_streamMutex);
      stream = m_stream;
      generation = m_streamGeneration;
    }
    const int64_t outBytesPerFrame = BytesPerFrame(stream.format, stream.channels);
    if (outBytesPerFrame == 0 || stream.sampleRate < 1) continue;  // no stream yet
    if (!(stream == out)) {
      // A first stream, or a restarted one in another format: read again
      // from what the old one played.
      if (out.sampleRate > 0) readPos = m_position.load();
      out = stream;
      convert = !(out == fileFormat);
      fifo.Reset();
      silent = convert && fifo.Init(ToAVSampleFormat(format), sampleRate, channels,
                                    ToAVSampleFormat(out.format), out.sampleRate, out.channels) != 0;
    }
    while (QueuedBlocks() < kBlocksAhead) {
      const int64_t left = m_total.load() - readPos;
      if (left <= 0) {
        // Reported once the output has taken the last block.
        if (QueuedBlocks() == 0) Add(PLAYER_READ_END);
        break;
      }
      const int64_t want = std::min<int64_t>(framesPerBlock, left);
      size_t got = 0;
      if (fseeko(file.get(), static_cast<off_t>(readPos * bytesPerFrame), SEEK_SET) == 0)
        got = std::fread(read.data(), 1, static_cast<size_t>(want * bytesPerFrame), file.get());
      const int64_t frames = static_cast<int64_t>(got) / bytesPerFrame;
      if (frames == 0) {
        // The file is shorter than it was (or cannot be read): it ends here,
        // so the output finishes instead of waiting for data forever.
        m_total = readPos;
        continue;
      }
      std::lock_guard lock(m_streamMutex);
      if (m_streamGeneration != generation) break;  // read again for the new stream
      const bool queued = m_playout.Push([&](CqAudioData& block) {
        block.fileStart = readPos;
        block.fileFrames = frames;
        if (silent) {
          block.frames = frames * out.sampleRate / sampleRate;
          block.data.assign(static_cast<size_t>(block.frames * outBytesPerFrame), 0);
          block.format = out;
        } else if (convert) {
          const uint8_t* in[1] = {read.data()};
          const int n = fifo.Write(in, static_cast<int>(frames)) >= 0 ? fifo.Size() : 0;
          block.data.resize(static_cast<size_t>(n * outBytesPerFrame));
          uint8_t* planes[1] = {block.data.data()};
          block.frames = n > 0 && fifo.Read(planes, n) == n ? n : 0;
          block.data.resize(static_cast<size_t>(block.frames * outBytesPerFrame));
          block.format = out;
        } else {
          block.data.assign(read.begin(), read.begin() + static_cast<long>(frames * bytesPerFrame));
          block.frames = frames;
          block.format = fileFormat;
        }
      });
      if (!queued) break;
      readPos += frames;
    }
    m_filledGeneration = generation;
    m_filledSignal.Release();
  }
  Remove(PLAYER_READ_END);
}

int CqAudioPlayer::OnOutput(void* buffer, unsigned long frames, CqSmplFmt format, int channels,
                            int sampleRate, void*) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const int result = Output(buffer, frames, format, channels, sampleRate);
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  int64_t worst = m_callbackWorstNs.load(std::memory_order_relaxed);
  while (ns > worst && !m_callbackWorstNs.compare_exchange_weak(worst, ns, std::memory_order_relaxed)) {
  }
  return result;
}

int CqAudioPlayer::Output(void* buffer, unsigned long frames, CqSmplFmt format, int channels,
                          int sampleRate) {
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t bytesPerFrame = BytesPerFrame(format, channels);
  const size_t outBytes = static_cast<size_t>(frames * bytesPerFrame);
  size_t written = 0;
  // Whatever is not written below is silence.
  struct ZeroRest {
    uint8_t* out;
    const size_t& written;
    size_t size;
    ~ZeroRest() {
      if (out && written < size) std::memset(out + written, 0, size - written);
    }
  } zeroRest{out, written, outBytes};

  if (!m_device.opened || bytesPerFrame == 0) return DEV_DATA_CONTINUE;
  if (m_playout.Queued() == 0 && !m_playout.HasCurrent() && !m_running) {
    Remove(PLAYER_PLAYING);
    return DEV_DATA_STOP;
  }

  written = m_playout.CopyInto(
      out, outBytes, CqStreamFormat{format, channels, sampleRate},
      [this](const CqAudioData& block, size_t copied) {
        // In file frames, as far as copied: a restarted stream resumes there.
        const int64_t size = static_cast<int64_t>(block.data.size());
        m_position = block.fileStart +
                     (size == 0 ? block.fileFrames : block.fileFrames * static_cast<int64_t>(copied) / size);
      },
      [this] { m_readerSignal.Release(); });  // room for the next block

  // At the end the stream goes on with silence until Stop: stopping it from
  // here drops what the device still buffers, the file's last few hundred
  // milliseconds.
  const bool allPlayed = m_position.load() >= m_total.load();
  if (allPlayed && !m_playout.HasCurrent() && m_playout.Queued() == 0) Remove(PLAYER_PLAYING);
  if (written < outBytes && !allPlayed) m_underruns.fetch_add(1, std::memory_order_relaxed);
  return DEV_DATA_CONTINUE;
}
