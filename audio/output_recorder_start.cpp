// Starting a recording: its settings made whole, its folder made, its
// sources started and the moment it begins placed on the steady clock.
#include <cerrno>
#include <climits>
#include <filesystem>

#include "audio/audio_device.h"
#include "audio/dev_info.h"
#include "audio/output_recorder.h"
#include "audio/recorder_log.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/file_util.h"
#include "foundation/steady_clock.h"
#include "foundation/text_codec.h"

namespace {

bool IsPseudoName(const std::wstring& name) {
  return name == kDeviceInCaptureDefault || name == kDeviceInRenderDefault;
}

// The line that names a source's device.
IOutputCall::CResultLine SourceLine(int key, const std::wstring& name) {
  const bool system = key == SOURCE_SYSTEM;
  if (name.empty() || IsPseudoName(name)) return {system ? kLineSystemDefault : kLineMicDefault, {}};
  return {system ? kLineSystem : kLineMic, {name}};
}

}  // namespace

bool COutputRecorder::Start() {
  const int64_t askedNs = SteadyNowNs();
  m_systemStarted = false;
  m_micStarted = false;
  Stop();
  elapsedMs.store(-1);
  NormalizeSources();
  PrepareFolder();

  // Before the sources start: a source delivers from its start, and each
  // block it hands on is recorded.
  m_seam.ClearCaptured();
  {
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    m_endedSignal.clear();
  }
  m_wakeCommands.store(1);
  m_queueUntilNs.store(0, std::memory_order_relaxed);
  COutputWhy why;
  if (!StartSources(why)) return FailStart(why);
  // A source whose stream runs but never delivers would be recorded as the
  // capture side's silence.
  if (!AwaitFirstBuffers(why.details)) return FailStart(why);
  const int64_t startNs = PlaceStart();
  RecorderLog(L"the recording starts " + std::to_wstring((startNs - askedNs) / 1000000) + L" ms after it was asked, " +
              std::to_wstring((SteadyNowNs() - startNs) / 1000000) + L" ms before the start answers");
  // The first file takes no name of a file that is there already.
  settings.AvoidTakenFileName();

  state.store(REC_STATE_RECORDING);
  m_outputThread = std::make_unique<std::thread>(&COutputRecorder::OutputThread, this, settings);
  return true;
}

void COutputRecorder::NormalizeSources() {
  if (settings.sourceMode == SOURCE_MODE_BOTH) {
    if (settings.speakerName.empty()) {
      settings.speakerName = kDeviceInRenderDefault;
      settings.speakerId.clear();
    } else if (settings.micName.empty()) {
      settings.micName = kDeviceInCaptureDefault;
      settings.micId.clear();
    }
  }
  if (settings.speakerName == kDeviceInRenderDefault) settings.speakerId.clear();
  if (settings.micName == kDeviceInCaptureDefault) settings.micId.clear();
}

void COutputRecorder::PrepareFolder() {
  NormalizePathSlashes(settings.outputDir);
  if (!settings.outputDir.empty() && settings.outputDir.back() != L'/') settings.outputDir += L'/';
  m_folderError = 0;
  m_folderCause.clear();
  if (!settings.outputDir.empty() && !CreateDirectoryPath(settings.outputDir)) {
    // The encoder reports it; the folder's own error is the cause to tell.
    std::error_code ec;
    std::filesystem::create_directories(ToFsPath(settings.outputDir), ec);
    m_folderError = ec ? ec.value() : ENOENT;
    m_folderCause = SystemErrorCause(m_folderError, settings.outputDir);
    RecorderLog(L"output folder not created: " + m_folderCause);
  }
}

bool COutputRecorder::StartSources(COutputWhy& why) {
  if (!settings.speakerName.empty() && settings.sourceMode != SOURCE_MODE_MIC) {
    m_systemStarted = StartSource(SOURCE_SYSTEM, DEV_TYPE_LOOPBACK, settings.speakerName,
                                  settings.speakerId, why.details);
    if (!m_systemStarted) return false;
  }
  if (!settings.micName.empty() && settings.sourceMode != SOURCE_MODE_SYSTEM) {
    m_micStarted = StartSource(SOURCE_MIC, DEV_TYPE_MIC, settings.micName, settings.micId, why.details);
    if (!m_micStarted) return false;
  }
  // A recording without any source would wait for blocks forever.
  if (!m_systemStarted && !m_micStarted) {
    RecorderLog(L"no source to record");
    return false;
  }
  // The sources hand their blocks on a period at a time; the output thread
  // is woken once a period's blocks of a source are queued, not for each.
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  int wake = INT_MAX;
  for (const auto& [key, recorder] : m_recorders) wake = std::min(wake, recorder.BuffersPerPeriod());
  m_wakeCommands.store(wake == INT_MAX ? 1 : std::max(wake, 1));
  return true;
}

bool COutputRecorder::FailStart(const COutputWhy& why) {
  m_systemStarted = m_micStarted = false;
  StopRecorders();
  ReportOutputStatus(settings, IOutputCall::OUTPUT_EVENT_FINISHED, IOutputCall::OUTPUT_RESULT_FAIL,
                     RecordErrorText(ERR_REC_OPEN_DEVICE), ERR_REC_OPEN_DEVICE, why);
  return false;
}

bool COutputRecorder::StartSource(int key, int type, const std::wstring& name,
                                  const std::wstring& id, std::vector<IOutputCall::CResultLine>& why) {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  CqAudioRecoder& recorder = m_recorders.try_emplace(key).first->second;
  recorder.GetDevice().ModifyInfo([&](CqDevInfo& info) {
    info.type = type;
    info.name = name;
    info.id = id;
    info.periodMs = kDevicePeriodMs;
  });
  recorder.SetSink(this, key);
  // What its queue lost before is no loss of this recording.
  m_loss[static_cast<size_t>(key)] = {BlocksOf(key).Dropped(), 0, 0, 0};

  m_sourceNames[key] = name;
  if (recorder.Start() != 0) {
    RecorderLog(L"device not started: \"" + name + L"\"");
    why.push_back(SourceLine(key, name));
    why.push_back({kLineNoDevice, {}});
    return false;
  }
  // The device layer opens an input without a stream as silence (one that
  // is not there too: the open looks it up in the server's table); a
  // recording of nothing but that is refused with the reason.
  const CqOpenFailure failure = recorder.GetDevice().GetOpenFailure();
  const std::wstring shown = failure.kind == CqOpenFailure::NO_DEVICE ? name : recorder.GetDevice().GetFoundName();
  m_sourceNames[key] = shown;  // the device a pseudo id stands for
  if (failure.kind != CqOpenFailure::NONE) {
    RecorderLog(L"device without a stream: \"" + shown + L"\" (" + id + L"): " + failure.text);
    why.push_back(SourceLine(key, shown));
    if (failure.kind == CqOpenFailure::NO_DEVICE)
      why.push_back({kLineNoDevice, {}});
    else if (failure.kind == CqOpenFailure::NO_PLUGIN)
      why.push_back({kLineNoPlugin, {}});
    else
      why.push_back({kLineNotOpened, {failure.text}});
    return false;
  }
  const CqDevInfo opened = recorder.GetDevice().GetOpenedInfo();
  if (auto tap = Tap(key)) tap->SetFormat({opened.inChannels, opened.framesPerBuffer, opened.sampleRate});
  if (opened.sampleRate > 0) {
    SourceLoss& loss = m_loss[static_cast<size_t>(key)];
    loss.blockNs = int64_t{opened.framesPerBuffer} * kNsPerSecond / opened.sampleRate;
    loss.periodNs = loss.blockNs * std::max(recorder.BuffersPerPeriod(), 1);
    m_seam.NoteBlockNs(loss.blockNs);
  }
  return recorder.GetDevice().opened.load();
}

bool COutputRecorder::AwaitFirstBuffers(std::vector<IOutputCall::CResultLine>& why) {
  const auto deadline = std::chrono::steady_clock::now() + kFirstBufferWait;
  std::unique_lock<std::mutex> lock(m_recorderMutex);
  for (;;) {
    bool all = true;
    // The block is queued soon after the buffer; the capture thread's
    // silence could come first only after several empty waits.
    for (auto& [key, recorder] : m_recorders)
      if (recorder.IsRunning() && (recorder.DeviceBuffers() == 0 || BlocksOf(key).Size() == 0)) all = false;
    if (all) return true;
    if (std::chrono::steady_clock::now() >= deadline) break;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    lock.lock();
  }
  for (auto& [key, recorder] : m_recorders) {
    if (!recorder.IsRunning() || recorder.DeviceBuffers() > 0) continue;
    const std::wstring name = m_sourceNames[key];
    RecorderLog(L"no buffer within a second: \"" + name + L"\"");
    why.push_back(SourceLine(key, name));
    why.push_back({kLineNoBuffer, {}});
  }
  return false;
}

int64_t COutputRecorder::PlaceStart() {
  // The recording starts where every source records: what a source
  // captured before the last one's first frame is left out, so that all
  // of them start at one moment. From there each source's frames are taken
  // at the moments its own device's clock puts them.
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  int64_t startNs = 0;
  for (const auto& [key, recorder] : m_recorders)
    if (recorder.IsRunning()) startNs = std::max(startNs, recorder.FirstFrameNs());
  if (startNs <= 0) startNs = SteadyNowNs();
  const int64_t lengthNs = std::chrono::nanoseconds(m_lengthLimit).count();
  m_gate.Start(startNs, lengthNs > 0 ? startNs + lengthNs : 0);
  if (lengthNs > 0) m_queueUntilNs.store(startNs + lengthNs + kPastTheEndNs, std::memory_order_relaxed);
  return startNs;
}
