/*
 * Moves captured blocks along two paths and drives the playing of a test clip. OnData hands each
 * block first to FeedMonitor, which converts it into device-size buffers that MonitorOutput plays
 * from the device's callback, and then to a queue from which LevelThread works out peaks and sends
 * messages. PrepareClip chooses or converts the clip and leaves its format in m_output, which
 * PlayTestClip reads, so it has to run first. Stopping goes from the producer down: the recorder,
 * the level thread, the monitor, the player, and the queue last.
 */
#include "audio/test_dev.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/audio_device_service.h"
#include "audio/device_notifier.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

namespace {

// The built-in clip has no header, so these values are the only record of its format. With mono
// 16-bit samples a frame is 2 bytes, which the size sums below count on; a block of 4410 frames is
// a tenth of a second.
constexpr int kClipRate = 44100;
constexpr int kClipChannels = 1;
constexpr int kClipBlockFrames = 4410;

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  const std::filesystem::path fsPath = ToFsPath(path);
  return !fsPath.empty() && std::filesystem::is_regular_file(fsPath, ec);
}

// Size in bytes; -1 when the file cannot be read.
int64_t FileSize(const std::wstring& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(ToFsPath(path), ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

}  // namespace

std::wstring TestClipFileName(int sampleRate, int channels) {
  return L"vezoda_st_os_" + std::to_wstring(sampleRate) + L"_" + std::to_wstring(channels) +
         L".pcm";
}

CTestDev::CTestDev() {
  // The hook must be in place before StartMonitor opens the device, because it is what tells
  // FeedMonitor the stream's format.
  m_monitorDevice.SetOpenedHook([this](const CqDevInfo& opened) { OnMonitorOpened(opened); });
}

// Destroying a std::thread that is still joinable ends the process, so the level thread has to be
// joined before the members go.
CTestDev::~CTestDev() { Stop(); }

void CTestDev::SetNotifyCallback(NotifyFn notify) {
  std::lock_guard lock(m_notifyMutex);
  m_notify = std::move(notify);
}

void CTestDev::SetDeviceListSource(DeviceListFn source) {
  std::lock_guard lock(m_sourceMutex);
  m_deviceList = std::move(source);
}

// The source is copied under the lock and called outside it, so it may take locks of its own or
// set another source without a deadlock.
std::vector<std::shared_ptr<CqAudioDev>> CTestDev::Devices() {
  DeviceListFn source;
  {
    std::lock_guard lock(m_sourceMutex);
    source = m_deviceList;
  }
  return source ? source() : CqAudioDevSrv::Instance().GetDevices();
}

// Writes to format and name only on a match, so a caller's earlier values survive a failed search.
// The id is compared as it is: an empty one does not stand for the default output here.
bool CTestDev::FindOutput(const std::wstring& id, OutputFormat& format, std::wstring* name) {
  for (const std::shared_ptr<CqAudioDev>& device : Devices()) {
    if (!device) continue;
    const CqDevInfo info = device->GetInfo();
    if (info.id != id || info.outChannels < 1) continue;
    format.channels = info.outChannels;
    format.sampleRate = info.sampleRate;
    format.format = info.fmt;
    const CqDevInfo opened = device->GetOpenedInfo();
    // A rate of 0 or a format of -1 in the description counts as unknown and is filled from what
    // the device was last opened with.
    if (format.sampleRate == 0) format.sampleRate = opened.sampleRate;
    if (format.format == -1) format.format = opened.fmt;
    if (name) *name = info.name;
    return true;
  }
  return false;
}

bool CTestDev::PrepareClip(const std::wstring& builtinClipPath, const std::wstring& deviceId) {
  m_builtinClipPath = builtinClipPath;
  const std::wstring target = deviceId.empty() ? GetDefaultEndpointId(0) : deviceId;

  OutputFormat format;
  {
    // A device missing from the list keeps the format found before.
    std::lock_guard lock(m_formatMutex);
    FindOutput(target, m_output, nullptr);
    // Until a device has been found this is 0 channels at 0 Hz, which CachedClipUsable and
    // ConvertClip both refuse, so PrepareClip then returns false.
    format = m_output;
  }

  // Set before any conversion is tried, so that every way out below leaves a clip that
  // PlayTestClip can use.
  m_preparedClipPath = builtinClipPath;
  m_preparedIsBuiltin = true;
  if (format.channels == kClipChannels && format.sampleRate == kClipRate &&
      format.format == SMPL_FMT_S16)
    return true;
  const std::wstring path = GetProgramDataDir().empty()
                                ? std::wstring()
                                : GetClipDir() + TestClipFileName(format.sampleRate, format.channels);
  if (!path.empty() && (CachedClipUsable(path, format) || ConvertClip(path, format))) {
    m_preparedClipPath = path;
    m_preparedIsBuiltin = false;
    return true;
  }
  OutputDebugStringW((L"device test: no clip for " + std::to_wstring(format.sampleRate) + L" Hz, " +
                      std::to_wstring(format.channels) + L" channels of device \"" + target +
                      L"\"; the built-in clip plays as it is")
                         .c_str());
  return false;
}

// A cached copy is trusted only with the size a conversion of the current
// built-in clip to this format gives: the name holds rate and channels but
// not the sample format, and the built-in clip may have changed.
bool CTestDev::CachedClipUsable(const std::wstring& path, const OutputFormat& format) {
  const int64_t bytesPerFrame = BytesPerFrame(static_cast<CqSmplFmt>(format.format), format.channels);
  const int64_t builtinBytes = FileSize(m_builtinClipPath);
  const int64_t size = FileSize(path);
  if (bytesPerFrame == 0 || format.sampleRate < 1 || builtinBytes < 0 || size < 0) return false;
  if (size % bytesPerFrame != 0) return false;
  // A built-in clip of 882000 bytes is 441000 frames, or 480000 at 48000 Hz; multiplying before
  // dividing keeps the fraction. A stereo 16-bit copy of 1920000 bytes fits exactly, while for a
  // device of 8 bytes per frame the same file counts as 240000 frames and is refused. The
  // tolerance is a tenth of a second, here 4800 frames.
  const int64_t expected = builtinBytes / 2 * format.sampleRate / kClipRate;
  return std::llabs(size / bytesPerFrame - expected) <= format.sampleRate / 10;
}

bool CTestDev::ConvertClip(const std::wstring& targetPath, const OutputFormat& format) {
  const AVSampleFormat outFormat = ToAVSampleFormat(format.format);
  if (format.sampleRate < 1 || format.channels < 1 || outFormat == AV_SAMPLE_FMT_NONE) return false;
  const FileReadResult clip = ReadWholeFile(ToFsPath(m_builtinClipPath));
  if (!clip.ok) return false;

  CqFFFifoRsmpl fifo;
  if (fifo.Init(AV_SAMPLE_FMT_S16, kClipRate, kClipChannels, outFormat, format.sampleRate,
                format.channels) != 0)
    return false;
  const int64_t outBytesPerFrame =
      BytesPerFrame(static_cast<CqSmplFmt>(format.format), format.channels);
  // At least 1, since a rate below 10 would give a step of 0 and drain would never empty the FIFO.
  const int outFrames = std::max(format.sampleRate / 10, 1);
  std::vector<uint8_t> outBuffer(static_cast<size_t>(outFrames * outBytesPerFrame));
  std::string converted;
  converted.reserve(static_cast<size_t>(clip.bytes.size() / 2 * outBytesPerFrame *
                                        format.sampleRate / kClipRate) + outBuffer.size());
  // With all false it takes out at most one block of a tenth of a second, as much as each write
  // puts in, so the FIFO stays small; with all true it empties it. A short read fails the whole
  // conversion.
  auto drain = [&](bool all) {
    while (fifo.Size() > 0) {
      const int n = std::min(fifo.Size(), outFrames);
      uint8_t* planes[1] = {outBuffer.data()};
      if (fifo.Read(planes, n) != n) return false;
      converted.append(reinterpret_cast<const char*>(outBuffer.data()),
                       static_cast<size_t>(n * outBytesPerFrame));
      if (!all) break;
    }
    return true;
  };

  const size_t blockBytes = kClipBlockFrames * 2;
  // The test for 2 bytes leaves out an odd last byte: a final piece of 101 bytes is written as 50
  // frames, and one of a single byte not at all.
  for (size_t offset = 0; offset + 2 <= clip.bytes.size(); offset += blockBytes) {
    const size_t bytes = std::min(blockBytes, clip.bytes.size() - offset);
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(clip.bytes.data() + offset)};
    if (fifo.Write(planes, static_cast<int>(bytes / 2)) < 0 || !drain(false)) return false;
  }
  if (!drain(true)) return false;

  // Written whole or not at all: an interrupted conversion leaves no half
  // file that a later test would take for a finished one.
  CreateDirectoryPath(GetDirOfPath(targetPath));
  return ReplaceFileAtomically(ToFsPath(targetPath), converted);
}

bool CTestDev::StartMonitor(const std::wstring& deviceId, const std::wstring& deviceName) {
  m_stopRequest = STOP_REQUEST_NONE;
  std::wstring name = deviceName;
  OutputFormat format;
  {
    std::lock_guard lock(m_formatMutex);
    // The name passed in stays when the device is not listed, and m_output then keeps the format
    // found before.
    FindOutput(deviceId, m_output, &name);
    format = m_output;
  }
  if (Has(TESTDEV_MONITOR_OPEN)) StopMonitor();

  m_monitorDevice.ModifyInfo([&](CqDevInfo& info) {
    info.type = DEV_TYPE_OUTPUT;
    if (!deviceId.empty()) info.id = deviceId;
    info.name = name.empty() ? std::wstring(kDeviceOutDefault) : name;
    info.sampleRate = format.sampleRate;
    // A tenth of a second, 4800 frames at 48000 Hz, so the kMonitorBlocks buffers of the playout
    // hold half a second.
    info.framesPerBuffer = format.sampleRate / 10;
    info.outChannels = format.channels;
    info.userKey = this;
    info.onData = [this](void* buffer, unsigned long frames, CqSmplFmt fmt, int channels, int rate,
                         void*) { return MonitorOutput(buffer, frames, fmt, channels, rate); };
  });
  {
    // Nothing is fed until a stream opens (OnMonitorOpened).
    std::lock_guard lock(m_monitorMutex);
    m_monitorOut = CqStreamFormat{};
  }
  // m_monitorMutex has to be free by now: OnMonitorOpened takes it when the stream opens.
  const int result = CqAudioDevSrv::Instance().OpenDevice(&m_monitorDevice);
  Add(TESTDEV_MONITOR_OPEN);  // also on failure: Stop closes the slot
  return result >= 0;
}

int CTestDev::StopMonitor() {
  CqAudioDevSrv::Instance().CloseDevice(&m_monitorDevice);
  // Cleared only after the close, so FeedMonitor may still queue buffers meanwhile;
  // OnMonitorOpened clears them before the next stream starts.
  Remove(TESTDEV_MONITOR_OPEN);
  return 0;
}

bool CTestDev::StartCaptureTest(const std::wstring& deviceId, const std::wstring& deviceName,
                                DevType type, SourceKey key) {
  // Also true for a level thread that ended by itself when its clip was played: it still needs its
  // join, as assigning to a joinable thread ends the process.
  if (m_levelThread.joinable()) {
    StopCapture();
    if (m_mode == TESTDEV_SPEAKER) m_player.Stop();
  }
  m_stopRequest = STOP_REQUEST_NONE;
  m_recorder.GetDevice().ModifyInfo([type](CqDevInfo& info) { info.type = type; });
  m_recorder.SetDeviceName(deviceName);
  m_recorder.SetDeviceId(deviceId);
  m_recorder.SetSink(this, key);

  // Ready before the recorder delivers its first block (no level thread runs now).
  m_queue.Clear();
  // Takes back a signal left over from the previous test, which would wake the new level thread
  // for nothing.
  m_levelSignal.TryAcquire();

  if (m_recorder.Start() != 0) {
    if (Has(TESTDEV_MONITOR_OPEN)) StopMonitor();  // nothing would feed it
    return false;
  }
  // Set before the thread starts, which reads the mode: only TESTDEV_SPEAKER makes it watch the
  // player and post WM_TESTDEV_DONE. Blocks that arrive before then wait in the queue.
  if (type == DEV_TYPE_MIC) m_mode = TESTDEV_MIC;
  else if (type == DEV_TYPE_LOOPBACK) m_mode = TESTDEV_SPEAKER;
  m_stopRequest = STOP_REQUEST_RUNNING;
  m_levelThread = std::thread(&CTestDev::LevelThread, this);
  return true;
}

bool CTestDev::PlayTestClip(const std::wstring& deviceId, const std::wstring& deviceName) {
  // The level thread may be running already; it looks only for STOP_REQUEST_STOP, so this does not
  // end it.
  m_stopRequest = STOP_REQUEST_NONE;
  OutputFormat format;
  {
    std::lock_guard lock(m_formatMutex);
    format = m_output;
  }
  int result;
  // The copy may have been deleted since PrepareClip, hence the check. It is raw samples too, so
  // m_output must still be the format it was converted to.
  if (!m_preparedIsBuiltin && FileExists(m_preparedClipPath)) {
    result = m_player.Play(m_preparedClipPath, static_cast<CqSmplFmt>(format.format),
                           format.sampleRate, format.channels, deviceId, deviceName);
  } else {
    // The built-in clip always plays in its own format, whatever the device's.
    m_preparedClipPath = m_builtinClipPath;
    m_preparedIsBuiltin = true;
    result = m_player.Play(m_builtinClipPath, SMPL_FMT_S16, kClipRate, kClipChannels, deviceId,
                           deviceName);
  }
  return result >= 0;
}

void CTestDev::StopCapture() {
  // Set before the Release below, so that the woken thread sees it. Without that Release the
  // thread would sleep on in Acquire, as a stopped recorder signals no more, and the join would
  // not return.
  m_stopRequest = STOP_REQUEST_STOP;
  m_recorder.Stop();  // the producer first
  if (m_levelThread.joinable()) {
    m_levelSignal.Release();
    m_levelThread.join();
  }
}

bool CTestDev::Stop() {
  StopCapture();
  // The monitor whenever it is open, also when the capture never started.
  if (Has(TESTDEV_MONITOR_OPEN)) StopMonitor();
  m_player.Stop();
  m_queue.Clear();  // the recorder and the level thread have stopped
  // Only after the join, because LevelThread reads the mode on its way out; a speaker test ended
  // by Stop therefore posts WM_TESTDEV_DONE as well.
  m_mode = TESTDEV_IDLE;
  return true;
}

int CTestDev::OnData(CCaptureBlock* block) {
  if (!block) return 0;
  // Before the push, whose TakeFrom hands the block's samples over to the queue's slot.
  FeedMonitor(block->samples.data(), block->frames, block->channels, block->sampleRate);
  m_queue.Push([block](CCaptureBlock& slot) { slot.TakeFrom(*block); });
  m_levelSignal.Release();
  return 0;
}

void CTestDev::OnMonitorOpened(const CqDevInfo& opened) {
  std::lock_guard lock(m_monitorMutex);
  // The format the stream really opened with, which may differ from the one StartMonitor asked
  // for.
  m_monitorOut = CqStreamFormat{static_cast<CqSmplFmt>(opened.fmt), opened.outChannels, opened.sampleRate};
  m_monitorBlockFrames = opened.framesPerBuffer > 0 ? opened.framesPerBuffer : opened.sampleRate / 10;
  // Makes the next FeedMonitor set up the converter anew, since the output format may have changed
  // with the stream.
  m_monitorIn = CqStreamFormat{};
  m_monitorFifo.Reset();
  // Neither side runs now: the stream has not started, the feed waits for the lock.
  m_monitorPlayout.Clear();
  // Room for one device buffer: 4800 stereo 16-bit frames are 19200 bytes. The max keeps a
  // negative count from turning into a huge size_t.
  m_monitorPlayout.Reserve(static_cast<size_t>(
      std::max<int64_t>(m_monitorBlockFrames, 0) * BytesPerFrame(m_monitorOut.format, m_monitorOut.channels)));
}

void CTestDev::FeedMonitor(const int16_t* samples, int frames, int channels, int sampleRate) {
  if (!Has(TESTDEV_MONITOR_OPEN) || frames < 1 || channels < 1 || sampleRate < 1) return;
  std::lock_guard lock(m_monitorMutex);
  const CqStreamFormat out = m_monitorOut;
  const int64_t outBytesPerFrame = BytesPerFrame(out.format, out.channels);
  if (outBytesPerFrame == 0 || out.sampleRate < 1 || m_monitorBlockFrames < 1) return;
  const CqStreamFormat in{SMPL_FMT_S16, channels, sampleRate};
  // The converter is kept from block to block, so frames short of a device buffer wait in it: with
  // 480-frame blocks and 4800-frame buffers at one rate, about every tenth block fills a buffer.
  if (!(m_monitorIn == in)) {
    if (m_monitorFifo.Init(AV_SAMPLE_FMT_S16, sampleRate, channels, ToAVSampleFormat(out.format),
                           out.sampleRate, out.channels) != 0) {
      // Forgets the input format, so the next block tries to set up the converter again.
      m_monitorIn = CqStreamFormat{};
      return;
    }
    m_monitorIn = in;
  }
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(samples)};
  if (m_monitorFifo.Write(planes, frames) < 0) return;
  // Whole device buffers: each callback plays one, or silence while none is ready.
  while (m_monitorFifo.Size() >= m_monitorBlockFrames) {
    const bool queued = m_monitorPlayout.Push([&](CqAudioData& block) {
      block.data.resize(static_cast<size_t>(m_monitorBlockFrames * outBytesPerFrame));
      uint8_t* outPlanes[1] = {block.data.data()};
      block.frames = m_monitorFifo.Read(outPlanes, m_monitorBlockFrames);
      block.format = out;
    });
    if (!queued) break;  // the FIFO keeps them for the next feed
  }
}

// Runs in the device's callback and takes no lock, so a conversion in FeedMonitor cannot hold up
// the sound.
int CTestDev::MonitorOutput(void* buffer, unsigned long frames, CqSmplFmt format, int channels,
                            int sampleRate) {
  auto* out = static_cast<uint8_t*>(buffer);
  const size_t bytes = static_cast<size_t>(frames * BytesPerFrame(format, channels));
  size_t written = 0;
  if (m_monitorDevice.opened && out)
    written = m_monitorPlayout.CopyInto(out, bytes, CqStreamFormat{format, channels, sampleRate},
                                        [](const CqAudioData&, size_t) {}, [] {});
  // What the playout could not fill becomes silence. The stream goes on either way, so the monitor
  // recovers once buffers arrive again.
  if (written < bytes && out) std::memset(out + written, 0, bytes - written);
  return DEV_DATA_CONTINUE;
}

void CTestDev::LevelThread() {
  int collected = 0;
  int16_t loudest = 0;
  for (;;) {
    m_levelSignal.Acquire();
    if (m_stopRequest == STOP_REQUEST_STOP) break;
    // Looked at only after a wake, so the clip's end is noticed with the next captured block;
    // blocks still queued then are not measured.
    if (m_mode == TESTDEV_SPEAKER && m_player.Has(CqAudioPlayer::PLAYER_READ_END)) break;
    m_queue.PopAll([&](CCaptureBlock& block) {
      if (collected < kPeakBlocks) {
        // Leaves only this block's call: an empty block has no maximum and does not count towards
        // the ten.
        if (block.samples.empty()) return;
        const int16_t peak = *std::max_element(block.samples.begin(), block.samples.end());
        // The first block sets the value instead of being compared with 0, so a peak below zero is
        // reported as it is: -7 and -3 give -3.
        loudest = collected == 0 ? peak : std::max(loudest, peak);
        ++collected;
      } else {
        // The block after ten measured ones reports them and is not measured.
        Notify(WM_TESTDEV_PEAK, static_cast<WPARAM>(static_cast<intptr_t>(loudest)), 0);
        collected = 0;
      }
    });
  }
  // The zero goes out before WM_TESTDEV_DONE, so a level display has dropped by the time the end
  // is announced.
  Notify(WM_TESTDEV_PEAK, 0, 0);
  if (m_mode == TESTDEV_SPEAKER) Notify(WM_TESTDEV_DONE, 0, 0);
}

// The callback is copied and called outside the lock, so it may set another one. It runs on the
// level thread and must not call Stop, which would wait for that same thread.
void CTestDev::Notify(UINT msg, WPARAM wParam, LPARAM lParam) {
  NotifyFn notify;
  {
    std::lock_guard lock(m_notifyMutex);
    notify = m_notify;
  }
  if (notify) {
    notify(msg, wParam, lParam);
    return;
  }
  // Loaded once, so the handle tested is the one used. PostMessage does not wait for the window's
  // thread, which may itself be waiting in StopCapture for this thread to end.
  if (HWND window = m_notifyWindow.load()) PostMessage(window, msg, wParam, lParam);
}
