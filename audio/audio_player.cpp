#include "audio/audio_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/audio_device_service.h"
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

CqAudioData::CqAudioData(int64_t frameCount, CqSmplFmt fmt, int channelCount, int rate)
    : data(static_cast<size_t>(std::max<int64_t>(frameCount, 0) * BytesPerFrame(fmt, channelCount)),
           0),
      format(fmt),
      channels(channelCount),
      sampleRate(rate),
      frames(frameCount) {}

int64_t BytesPerFrame(CqSmplFmt format, int channels) {
  if (channels < 1) return 0;
  return static_cast<int64_t>(BytesPerSample(format)) * channels;
}

CqAudioPlayer::CqAudioPlayer() {
  m_queue.reserve(8);
  m_spent.reserve(8);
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

  {
    FilePtr file = OpenForReading(path);
    if (!file) return kErrOpenFile;
    if (fseeko(file.get(), 0, SEEK_END) == 0) {
      const off_t size = ftello(file.get());
      if (size >= 0) m_total = size / bytesPerFrame;  // a partial last frame is never played
    }
  }

  m_reader = std::thread(&CqAudioPlayer::ReaderThread, this, path, format, channels, sampleRate,
                         framesPerBlock);
  m_readerSignal.Release();  // the first block at once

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
  m_fifo.reset();  // no callback runs: the device is closed
  const int result = CqAudioDevSrv::Instance().OpenDevice(&m_device);
  Add(PLAYER_PLAYING);
  return result;
}

int CqAudioPlayer::Stop() {
  // The device first, so no callback runs while the queue is emptied.
  CqAudioDevSrv::Instance().CloseDevice(&m_device);
  if (m_reader.joinable()) {
    m_running = false;
    m_readerSignal.Release();
    m_reader.join();
    {
      std::lock_guard lock(m_queueMutex);
      m_queue.clear();
      m_spent.clear();
    }
    m_current.reset();
    m_running = true;
    m_readerSignal.TryAcquire();  // a release the reader never took
  }
  Remove(PLAYER_PLAYING | PLAYER_READ_END);
  return 0;
}

int CqAudioPlayer::QueuedBlocks() {
  std::lock_guard lock(m_queueMutex);
  return static_cast<int>(m_queue.size());
}

std::shared_ptr<CqAudioData> CqAudioPlayer::MakeBlock(int64_t frames, CqSmplFmt format,
                                                      int channels, int sampleRate) {
  std::shared_ptr<CqAudioData> block;
  {
    std::lock_guard lock(m_queueMutex);
    if (!m_spent.empty()) {
      block = std::move(m_spent.back());
      m_spent.pop_back();
    }
  }
  if (!block) return std::make_shared<CqAudioData>(frames, format, channels, sampleRate);
  block->data.assign(static_cast<size_t>(frames * BytesPerFrame(format, channels)), 0);
  block->format = format;
  block->channels = channels;
  block->sampleRate = sampleRate;
  block->frames = frames;
  return block;
}

void CqAudioPlayer::ReaderThread(std::wstring path, CqSmplFmt format, int channels,
                                 int sampleRate, int framesPerBlock) {
  Remove(PLAYER_READ_END);
  FilePtr file = OpenForReading(path);
  const int64_t bytesPerFrame = BytesPerFrame(format, channels);
  if (!file) return;
  int64_t readPos = m_position.load();  // the first frame not yet queued
  for (;;) {
    m_readerSignal.Acquire();
    if (!m_running) break;
    while (QueuedBlocks() < kBlocksAhead) {
      const int64_t left = m_total.load() - readPos;
      if (left <= 0) {
        // Reported once the output has taken the last block.
        if (QueuedBlocks() == 0) Add(PLAYER_READ_END);
        break;
      }
      const int64_t want = std::min<int64_t>(framesPerBlock, left);
      std::shared_ptr<CqAudioData> block = MakeBlock(want, format, channels, sampleRate);
      size_t got = 0;
      if (fseeko(file.get(), static_cast<off_t>(readPos * bytesPerFrame), SEEK_SET) == 0)
        got = std::fread(block->data.data(), 1, block->data.size(), file.get());
      const int64_t frames = static_cast<int64_t>(got) / bytesPerFrame;
      if (frames == 0) {
        // The file is shorter than it was (or cannot be read): it ends here,
        // so the output finishes instead of waiting for data forever.
        m_total = readPos;
        continue;
      }
      block->data.resize(static_cast<size_t>(frames * bytesPerFrame));
      block->frames = frames;
      readPos += frames;
      std::lock_guard lock(m_queueMutex);
      m_queue.push_back(std::move(block));
    }
  }
  Remove(PLAYER_READ_END);
}

bool CqAudioPlayer::PopBlock() {
  std::lock_guard lock(m_queueMutex);
  if (m_queue.empty()) return false;
  m_current = std::move(m_queue.front());
  m_queue.erase(m_queue.begin());
  m_currentOffset = 0;
  return true;
}

void CqAudioPlayer::RetireCurrent() {
  {
    std::lock_guard lock(m_queueMutex);
    if (m_spent.size() < m_spent.capacity()) m_spent.push_back(std::move(m_current));
  }
  m_current.reset();
  m_readerSignal.Release();  // room for the next block
}

bool CqAudioPlayer::Convert(const CqAudioData& block, CqSmplFmt format, int channels,
                            int sampleRate) {
  const AVSampleFormat outFormat = ToAVSampleFormat(format);
  if (!m_fifo) m_fifo = std::make_unique<CqFFFifoRsmpl>();
  if (m_fifoInFormat != block.format || m_fifoInRate != block.sampleRate ||
      m_fifoInChannels != block.channels || m_fifo->OutFormat() != outFormat ||
      m_fifo->OutRate() != sampleRate || m_fifo->OutChannels() != channels) {
    if (m_fifo->Init(ToAVSampleFormat(block.format), block.sampleRate, block.channels, outFormat,
                     sampleRate, channels) != 0) {
      m_fifoInFormat = SMPL_FMT_UNKNOWN;
      return false;
    }
    m_fifoInFormat = block.format;
    m_fifoInRate = block.sampleRate;
    m_fifoInChannels = block.channels;
  }
  const uint8_t* planes[1] = {block.data.data()};
  return m_fifo->Write(planes, static_cast<int>(block.frames)) >= 0;
}

int CqAudioPlayer::OnOutput(void* buffer, unsigned long frames, CqSmplFmt format, int channels,
                            int sampleRate, void*) {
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

  if (!m_device.opened || bytesPerFrame == 0) return 0;
  {
    std::lock_guard lock(m_queueMutex);
    if (m_queue.empty() && !m_current && !m_running) {
      Remove(PLAYER_PLAYING);
      return 2;
    }
  }

  // Blocks in the stream's format are copied; others are converted whole
  // into the FIFO until it holds what is asked for.
  while (written < outBytes && (m_current || PopBlock())) {
    CqAudioData& block = *m_current;
    if (block.format == format && block.channels == channels && block.sampleRate == sampleRate) {
      const size_t n = std::min(block.data.size() - m_currentOffset, outBytes - written);
      std::memcpy(out + written, block.data.data() + m_currentOffset, n);
      written += n;
      m_currentOffset += n;
      m_position += static_cast<int64_t>(n) / bytesPerFrame;
      if (m_currentOffset >= block.data.size()) RetireCurrent();
    } else {
      const int want = static_cast<int>((outBytes - written) / bytesPerFrame);
      if (m_fifo && m_fifo->Size() >= want) break;
      Convert(block, format, channels, sampleRate);
      m_position += block.frames;  // file frames: the reader counts in those
      RetireCurrent();
    }
  }

  const bool allRead = m_position.load() >= m_total.load();
  if (m_fifo && written < outBytes) {
    // Converted samples; at the end also a last short portion.
    const int want = static_cast<int>((outBytes - written) / bytesPerFrame);
    const int held = m_fifo->Size();
    const int take = held >= want ? want : allRead ? held : 0;
    uint8_t* planes[1] = {out + written};
    if (take > 0 && m_fifo->Read(planes, take) == take)
      written += static_cast<size_t>(take) * static_cast<size_t>(bytesPerFrame);
  }
  // At the end the stream goes on with silence until Stop: stopping it from
  // here drops what the device still buffers, the file's last few hundred
  // milliseconds.
  if (allRead && !m_current && (!m_fifo || m_fifo->Size() == 0)) Remove(PLAYER_PLAYING);
  return 0;
}
