#include "audio/output_recorder.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <exception>
#include <filesystem>

#include "audio/audio_device.h"
#include "audio/dev_info.h"
#include "audio/ff_file_encode.h"
#include "audio/stream_clock.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/file_util.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"
#include "platform/os/debug_output.h"
#include "foundation/steady_clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

const std::map<int, std::wstring> g_recordErrorText = {
    {ERR_REC_OK, L""},
    {ERR_REC_OPEN_DEVICE, L"无法打开设备"},
    {ERR_REC_CREATE_FILE, L"创建文件失败，参数有误"},
    {ERR_REC_NO_FOLDER, L"文件夹不存在"},
    {ERR_REC_NO_PERMISSION, L"没有写入权限"},
    {ERR_REC_ENCODE_PARAMS, L"编码参数有误"},
    {ERR_REC_READ_ONLY, L"只读文件系统"},
    {ERR_REC_CHAIN_INIT, L"特效器链初始化异常"},
    {ERR_REC_CHAIN_RESET, L"特效器链重置异常"},
    {ERR_REC_CHAIN_START, L"特效器启动异常"},
    {ERR_REC_DISK_FULL, L"磁盘空间不足"},
    {ERR_REC_ENCODER_CONTEXT, L"编码器上下文异常"},
    {ERR_REC_NO_ENCODER, L"编码器找不到"},
    {ERR_REC_OPEN_ENCODER, L"打开编码器失败"},
};

namespace {

// Lines of the results; texts of the program, translated where shown.
constexpr const wchar_t* kLineFile = L"文件：%s";
constexpr const wchar_t* kLineFolder = L"文件夹：%s";
constexpr const wchar_t* kLineMic = L"麦克风：%s";
constexpr const wchar_t* kLineSystem = L"系统声音：%s";
constexpr const wchar_t* kLineMicDefault = L"麦克风：系统默认";
constexpr const wchar_t* kLineSystemDefault = L"系统声音：系统默认";
constexpr const wchar_t* kLineNoDevice = L"找不到该设备";
constexpr const wchar_t* kLineNoPlugin =
    L"缺少 ALSA 的 pulse 插件（Debian 软件包 libasound2-plugins），无法打开声音设备";
constexpr const wchar_t* kLineNotOpened = L"设备无法打开：%s";
constexpr const wchar_t* kLineNoBuffer = L"开始后一秒内没有送来声音";
constexpr const wchar_t* kLineKept = L"已保存 %s，时长 %s";
constexpr const wchar_t* kLineNothingKept = L"没有保存任何录音";
constexpr const wchar_t* kLineRoom = L"可用空间 %s，录制需要 %s 以上";

bool IsDiskFullErrno(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

}  // namespace

int RecordCodeOfFileError(int averror) {
  switch (AVUNERROR(averror)) {
    case ENOENT:
    case ENOTDIR: return ERR_REC_NO_FOLDER;
    case EACCES: return ERR_REC_NO_PERMISSION;  // not EPERM: -1 is the encoder's own failure
    case EROFS: return ERR_REC_READ_ONLY;
    case ENOSPC:
    case EDQUOT:
    case EIO: return ERR_REC_DISK_FULL;
    default: break;
  }
  if (averror == AVERROR_ENCODER_NOT_FOUND) return ERR_REC_NO_ENCODER;
  if (averror == AVERROR_EXTERNAL) return ERR_REC_OPEN_ENCODER;
  return averror;
}

std::wstring FillResultLine(const std::wstring& format, const std::vector<std::wstring>& args) {
  std::wstring text;
  size_t next = 0;
  for (size_t at = 0; at < format.size();) {
    const size_t mark = format.find(L"%s", at);
    if (mark == std::wstring::npos) {
      text.append(format, at, std::wstring::npos);
      break;
    }
    text.append(format, at, mark - at);
    if (next < args.size()) text += args[next++];
    at = mark + 2;
  }
  return text;
}

std::vector<std::wstring> ResultLines(const IOutputCall::COutputCallInfo& info, const ResultTranslateFn& translate) {
  auto tr = [&](const std::wstring& source) { return translate ? translate(source) : source; };
  std::vector<std::wstring> lines;
  const std::wstring first = ResultTextWithCause(info.text.empty() ? info.text : tr(info.text), info.cause);
  if (!first.empty()) lines.push_back(first);
  for (const IOutputCall::CResultLine& line : info.details) lines.push_back(FillResultLine(tr(line.format), line.args));
  return lines;
}

std::wstring ResultDurationText(int64_t ms) { return DurationToHms(std::max<int64_t>(ms, 0)); }

std::wstring ResultSizeText(uint64_t bytes) {
  // Tenths of a MiB, rounded, in the C locale's digits.
  const uint64_t tenths = (bytes * 10 + 524288) / 1048576;
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" MiB";
}

std::wstring RecordErrorText(int code) {
  const auto it = g_recordErrorText.find(code);
  return it == g_recordErrorText.end() ? std::wstring() : it->second;
}

std::wstring ResultTextWithCause(const std::wstring& text, const std::wstring& cause) {
  if (cause.empty()) return text;
  if (text.empty()) return cause;
  return text + L" (" + cause + L")";
}

int ReportOutputStatus(const CArgOutput& settings, int event, int result, const std::wstring& text,
                       int code, const COutputWhy& why) {
  if (!settings.outputCall) return 0;
  IOutputCall::COutputCallInfo info;
  info.event = event;
  info.result = result;
  info.text = text;
  info.code = code;
  info.cause = why.cause;
  info.details = why.details;
  info.keptPath = why.keptPath;
  info.path = settings.outputDir + settings.fileName;
  info.fileIndex = settings.fileIndex;
  info.userData = settings.userData;
  return settings.outputCall->OnOutputCall(&info);
}

namespace {

void Log(const std::wstring& text) { OutputDebugStringW((L"COutputRecorder: " + text + L"\n").c_str()); }

bool IsSystemKey(int key) { return key == SOURCE_SYSTEM; }

// How long the output thread waits for blocks before it lets the encoder
// hand its output to the file (a pause, a silent source).
constexpr std::chrono::milliseconds kIdleWait = CqFFFileEncode::kFlushInterval;
// At the end, how long the output thread waits at most for the sources to
// hand on what they captured up to it. A device hands a period on within
// about two periods; the capture side hands on silence for one that went
// quiet.
constexpr std::chrono::milliseconds kEndWait{2000};
// A source that handed on nothing for this long at the end gives no more.
constexpr std::chrono::milliseconds kEndQuiet{4 * COutputRecorder::kDevicePeriodMs};
// A turn of that wait: the sources' periods wake it before.
constexpr std::chrono::milliseconds kEndTurn{10};

// Write errors that mean the volume can take no more.
bool IsDiskFullError(int code) { return code < 0 && IsDiskFullErrno(AVUNERROR(code)); }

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

COutputRecorder::COutputRecorder() {
  // The slots get their buffers once a source is prepared, for the sources recorded.
  for (auto& blocks : m_blocks) blocks.Reset(kBlockCapacity);
  m_freeSpace = [](const std::wstring& folder) { return GetDiskFreeSpaceOfPath(folder); };
}

COutputRecorder::~COutputRecorder() {
  Stop();
  StopRecorders();
}

void COutputRecorder::SetFreeSpaceQuery(FreeSpaceFn query) {
  std::lock_guard<std::mutex> lock(m_queryMutex);
  if (query)
    m_freeSpace = std::move(query);
  else
    m_freeSpace = [](const std::wstring& folder) { return GetDiskFreeSpaceOfPath(folder); };
}

bool COutputRecorder::Start() {
  const int64_t askedNs = SteadyNowNs();
  m_systemStarted = false;
  m_micStarted = false;
  Stop();
  elapsedMs.store(-1);
  ApplyDefaultDevices();
  PrepareOutputFolder();

  COutputWhy why;
  if (!StartSources(why)) {
    m_systemStarted = m_micStarted = false;
    StopRecorders();
    ReportOutputStatus(settings, IOutputCall::OUTPUT_EVENT_FINISHED,
                       IOutputCall::OUTPUT_RESULT_FAIL, RecordErrorText(ERR_REC_OPEN_DEVICE),
                       ERR_REC_OPEN_DEVICE, why);
    return false;
  }
  StartAtCommonMoment(askedNs);
  // The first file takes no name of a file that is there already.
  settings.AvoidTakenFileName();

  state.store(REC_STATE_RECORDING);
  m_outputThread = std::make_unique<std::thread>(&COutputRecorder::OutputThread, this, settings);
  return true;
}

void COutputRecorder::ApplyDefaultDevices() {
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

void COutputRecorder::PrepareOutputFolder() {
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
    Log(L"output folder not created: " + m_folderCause);
  }
}

bool COutputRecorder::StartSources(COutputWhy& why) {
  // Before the sources start: a source delivers from its start, and each
  // block it hands on is recorded.
  m_capturedFrames.store(0);
  {
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    m_endedSignal.clear();
  }
  m_wakeCommands.store(1);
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
    Log(L"no source to record");
    return false;
  }
  {
    // The sources hand their blocks on a period at a time; the output thread
    // is woken once a period's blocks of a source are queued, not for each.
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    int wake = INT_MAX;
    for (const auto& [key, recorder] : m_recorders) wake = std::min(wake, recorder.BuffersPerPeriod());
    m_wakeCommands.store(wake == INT_MAX ? 1 : std::max(wake, 1));
  }
  // A source whose stream runs but never delivers would be recorded as the
  // capture side's silence.
  return AwaitFirstBuffers(why.details);
}

void COutputRecorder::StartAtCommonMoment(int64_t askedNs) {
  // The recording starts where every source records: what a source
  // captured before the last one's stream began is left out, so that
  // all of them start at one moment. Each source's stream is placed on
  // the steady clock once, here: its blocks follow at their place in it,
  // so that every source gives the same number of frames between two
  // moments, whatever the phase of its periods and however its device's
  // delay changes later.
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  int64_t startNs = 0;
  m_streamStarts = {};
  for (const auto& [key, recorder] : m_recorders) {
    if (!recorder.IsRunning() || key < 0 || key > 1) continue;
    m_streamStarts[static_cast<size_t>(key)] = recorder.StreamStartNs();
    startNs = std::max(startNs, recorder.StreamStartNs());
  }
  if (startNs <= 0) startNs = SteadyNowNs();
  const int64_t lengthNs = std::chrono::nanoseconds(m_lengthLimit).count();
  m_gate.Start(startNs, lengthNs > 0 ? startNs + lengthNs : 0);
  Log(L"the recording starts " + std::to_wstring((startNs - askedNs) / 1000000) + L" ms after it was asked, " +
      std::to_wstring((SteadyNowNs() - startNs) / 1000000) + L" ms before the start answers");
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

  m_sourceNames[key] = name;
  if (recorder.Start() != 0) {
    Log(L"device not started: \"" + name + L"\"");
    why.push_back(SourceLine(key, name));
    why.push_back({kLineNoDevice, {}});
    return false;
  }
  // The device layer opens an input without a stream as silence (one that
  // is not there too: the open looks it up in the server's table); a
  // recording of nothing but that is refused with the reason.
  const CqOpenFailure failure = recorder.GetDevice().GetOpenFailure();
  if (failure.kind == CqOpenFailure::NO_DEVICE) {
    Log(L"no such device: \"" + name + L"\" (" + id + L")");
    why.push_back(SourceLine(key, name));
    why.push_back({kLineNoDevice, {}});
    return false;
  }
  const std::wstring shown = recorder.GetDevice().GetFoundName();  // the device a pseudo id stands for
  m_sourceNames[key] = shown;
  if (failure.kind != CqOpenFailure::NONE) {
    Log(L"device without a stream: \"" + shown + L"\": " + failure.text);
    why.push_back(SourceLine(key, shown));
    if (failure.kind == CqOpenFailure::NO_PLUGIN)
      why.push_back({kLineNoPlugin, {}});
    else
      why.push_back({kLineNotOpened, {failure.text}});
    return false;
  }
  const CqDevInfo opened = recorder.GetDevice().GetOpenedInfo();
  if (auto tap = Tap(key)) tap->SetFormat({opened.inChannels, opened.framesPerBuffer, opened.sampleRate});
  if (opened.sampleRate > 0) {
    const int64_t blockNs = int64_t{opened.framesPerBuffer} * 1000000000 / opened.sampleRate;
    if (blockNs > m_captureBlockNs.load()) m_captureBlockNs.store(blockNs);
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
    Log(L"no buffer within a second: \"" + name + L"\"");
    why.push_back(SourceLine(key, name));
    why.push_back({kLineNoBuffer, {}});
  }
  return false;
}

COutputRecorder::SourceSignal COutputRecorder::GetSourceSignal(int sourceKey) {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  const auto it = m_recorders.find(sourceKey);
  if (it == m_recorders.end()) {
    const auto ended = m_endedSignal.find(sourceKey);
    return ended == m_endedSignal.end() ? SourceSignal() : ended->second;
  }
  return {it->second.IsRunning(), it->second.Silent(), it->second.SilentNs()};
}

void COutputRecorder::Stop() {
  if (!m_outputThread) return;
  // What the devices captured up to now is still on its way (in their
  // current period): the output thread waits for it before the file ends.
  m_gate.Close(SteadyNowNs());
  state.fetch_or(REC_STATE_STOP);
  m_cmdSignal.Release();
  if (m_outputThread->joinable()) m_outputThread->join();
  m_outputThread.reset();
}

void COutputRecorder::StopRecorders() {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  for (auto& [key, recorder] : m_recorders) {
    const bool recorded = recorder.IsRunning();
    recorder.Stop();
    if (recorded) m_endedSignal[key] = {true, recorder.Silent(), recorder.SilentNs()};
    m_captureDropped.fetch_add(recorder.DroppedBlocks());
    const int64_t worst = recorder.CallbackWorstNs();
    if (worst > m_callbackWorstNs.load()) m_callbackWorstNs.store(worst);
  }
  m_recorders.clear();
  for (auto& tap : m_taps) tap->SetFormat({});
  // The capture threads are gone: what they queued is forgotten.
  for (auto& blocks : m_blocks) blocks.Clear();
  {
    std::lock_guard<std::mutex> cmdLock(m_cmdMutex);
    m_commands.PopAll([](std::shared_ptr<ICmd>& command) { command.reset(); });
  }
  state.store(0);
}

void COutputRecorder::SetPaused(bool paused) {
  if (paused) {
    m_gate.Close(SteadyNowNs());
    state.fetch_or(REC_STATE_PAUSED);
  } else {
    m_gate.Open(SteadyNowNs());
    state.fetch_and(~REC_STATE_PAUSED);
  }
}

void COutputRecorder::SetVolume(float ratio, int sourceKey) {
  Push(std::make_shared<CCmdProcessSetVolume>(sourceKey, ratio));
  m_cmdSignal.Release();
}

bool COutputRecorder::IsSourceMonoOrStereo(int sourceKey) {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  const auto it = m_recorders.find(sourceKey);
  if (it == m_recorders.end()) return false;
  return it->second.GetDevice().GetInfo().inChannels < 3;
}

std::shared_ptr<CCaptureTap> COutputRecorder::Tap(int sourceKey) {
  if (sourceKey != SOURCE_MIC && sourceKey != SOURCE_SYSTEM) return nullptr;
  return m_taps[static_cast<size_t>(sourceKey)];
}

int COutputRecorder::QueuedCommands() {
  return m_commands.Size() + m_blocks[0].Size() + m_blocks[1].Size();
}

CDropBacklogRing<CCaptureBlock>& COutputRecorder::BlocksOf(int sourceKey) {
  return m_blocks[IsSystemKey(sourceKey) ? 1 : 0];
}

void COutputRecorder::PrepareBlocks(int key, size_t samples) {
  // Neither side runs: the output thread starts after the sources, and the
  // source's capture thread after this.
  BlocksOf(key).ForEachSlot([samples](CCaptureBlock& slot) {
    if (slot.samples.capacity() < samples) slot.samples.reserve(samples);
  });
}

int COutputRecorder::OnData(CCaptureBlock* block) {
  if (!block) return 0;
  // Also while paused or stopping: the gate decides what of a block was
  // captured in the recording's time, and the end waits for it.
  CDropBacklogRing<CCaptureBlock>& blocks = BlocksOf(block->sourceKey);
  // Copied into a slot sized for the source's blocks, so nothing allocates;
  // the capture thread keeps its own buffer. A full queue drops its backlog.
  blocks.Push([block](CCaptureBlock& slot) {
    slot.samples.assign(block->samples.begin(), block->samples.end());
    slot.frames = block->frames;
    slot.channels = block->channels;
    slot.sampleRate = block->sampleRate;
    slot.sourceKey = block->sourceKey;
    slot.streamNs = block->streamNs;
  });
  // Fewer queued blocks wait for the rest of their period, or for the
  // output thread's idle time-out.
  if (blocks.Size() >= m_wakeCommands.load(std::memory_order_relaxed)) m_cmdSignal.Release();
  // The waveform's turn last: the recording has taken its copy. It shows
  // nothing while the recording is paused or stopping.
  if ((state.load() & (REC_STATE_STOP | REC_STATE_PAUSED)) != 0) return 0;
  if (block->sourceKey == SOURCE_MIC || block->sourceKey == SOURCE_SYSTEM)
    m_taps[static_cast<size_t>(block->sourceKey)]->Deliver(block);
  return 0;
}

void COutputRecorder::Push(std::shared_ptr<ICmd> command) {
  std::lock_guard<std::mutex> lock(m_cmdMutex);
  // The slot gives back what it still held: a command dropped with a full
  // queue, released here. When the push is refused, the new command is dropped.
  m_commands.Push([&command](std::shared_ptr<ICmd>& slot) { slot.swap(command); });
}

void COutputRecorder::OutputThread(CArgOutput args) {
  pthread_setname_np(pthread_self(), "recorder");  // as profilers and top show it
  Run run;
  run.args = std::move(args);
  run.diskFolder = GetDirOfPath(run.args.outputDir);
  run.lengthLimit = m_lengthLimit;
  run.sources[SOURCE_MIC].recorded = m_micStarted;
  run.sources[SOURCE_SYSTEM].recorded = m_systemStarted;
  for (size_t key = 0; key < run.sources.size(); ++key) run.sources[key].originNs = m_streamStarts[key];
  for (SourceFeed& source : run.sources) source.lastBlockNs = SteadyNowNs();
  bool reported = false;
  auto finish = [&](int result, const std::wstring& text, int code = 0, const COutputWhy& why = {}) {
    if (reported) return;
    reported = true;
    StopRecorders();
    ReportOutputStatus(run.args, IOutputCall::OUTPUT_EVENT_FINISHED, result, text, code, why);
  };

  try {
    CqFFFileEncode encoder;
    SetEncoderArgs(encoder, run.args);
    run.encoder = &encoder;

    // Chain set-up from the formats the devices opened with.
    int setup = run.chain.CreateLinker() == 0 ? 0 : ERR_REC_CHAIN_INIT;
    {
      std::lock_guard<std::mutex> lock(m_recorderMutex);
      struct Source {
        int key, chain;
        CCaptureBlock* format;
        const CEffectArgList* effects;
      };
      for (const Source& s :
           {Source{SOURCE_SYSTEM, CHAIN_SYSTEM, &run.systemFormat, &run.args.speakerEffects},
            Source{SOURCE_MIC, CHAIN_MIC, &run.micFormat, &run.args.micEffects}}) {
        const auto it = m_recorders.find(s.key);
        if (setup != 0 || it == m_recorders.end()) continue;
        s.format->channels = it->second.GetChannels();
        s.format->sampleRate = it->second.GetSampleRate();
        if (run.chain.AddSourceChain(s.chain, s.effects, *s.format) == -1)
          setup = ERR_REC_CHAIN_INIT;
      }
    }
    run.out = ChainFormat{AE_SMPL_FMT_S16, run.args.channels, run.args.sampleRate};
    if (setup == 0 &&
        run.chain.SetupOutput(run.out, &run.args.outputEffects, run.systemFormat, run.micFormat) != 0)
      setup = ERR_REC_CHAIN_START;
    if (setup != 0) {
      Log(L"effect chains not set up: " + std::to_wstring(setup));
      finish(IOutputCall::OUTPUT_RESULT_FAIL, RecordErrorText(setup), setup);
      return;
    }

    int errorCode = 0;
    std::wstring errorText;
    COutputWhy why;
    bool failed = false;
    try {
      errorCode = RunFiles(run, why);
      errorText = RecordErrorText(errorCode);
      failed = errorCode != 0;
    } catch (const std::exception& e) {
      failed = true;
      errorText = ExceptionTextW(e);
      Log(L"recording ended by an exception: " + errorText);
    }
    run.chain.Reset();
    finish(failed ? IOutputCall::OUTPUT_RESULT_FAIL : IOutputCall::OUTPUT_RESULT_OK, errorText,
           errorCode, why);
  } catch (const std::exception& e) {
    Log(L"recording ended by an exception: " + ExceptionTextW(e));
    finish(IOutputCall::OUTPUT_RESULT_FAIL, ExceptionTextW(e));
  } catch (...) {
    finish(IOutputCall::OUTPUT_RESULT_FAIL, L"");
  }
}

int COutputRecorder::RunFiles(Run& run, COutputWhy& why) {
  int errorCode = 0;
  const EncodeFillFn fill = [this, &run](AVStream* stream, AVCodecContext* context, AVFrame* frame) {
    return EncodeFill(run, stream, context, frame);
  };
  run.encoder->SetWriteFn(m_writeFn);
  for (;;) {
    samplesInFile.store(0);
    run.fillCode = 0;
    run.split = false;
    run.end = false;
    run.draining = false;
    run.nothing = false;
    run.cause.clear();
    if (m_fileStart) m_fileStart(run.args.outputDir + run.args.fileName);
    const int r = run.encoder->Encode(run.args.outputDir + run.args.fileName, fill);
    int fileCode = run.fillCode < 0 ? run.fillCode : r;
    if (r < 0 && run.fillCode >= 0) {
      run.cause = run.encoder->GetCause();
      fileCode = RecordCodeOfFileError(r);
    }
    if (run.nothing) {
      // Stopped before a sample reached the file: there is no file to keep.
      fileCode = 0;
      run.end = false;
    } else if (IsDiskFullError(r)) {
      // The volume took no more: the file keeps what reached it.
      run.split = false;
      run.end = run.encoder->FileKept();
    } else if (r == AVERROR(ENOENT) && m_folderError != 0) {
      fileCode = RecordCodeOfFileError(AVERROR(m_folderError));
      run.cause = m_folderCause;
    }
    const int64_t fileMs = run.encoder->KeptMs();
    COutputWhy fileWhy;
    if (!run.end && fileCode != 0) fileWhy = ExplainEnd(run, fileCode, r);
    ReportOutputStatus(run.args,
                       run.end ? IOutputCall::OUTPUT_EVENT_FILE_DONE : IOutputCall::OUTPUT_EVENT_NONE,
                       IOutputCall::OUTPUT_RESULT_OK, L"", run.end ? 0 : fileCode, fileWhy);
    if (run.end) {
      run.lastKept = run.args.outputDir + run.args.fileName;
      run.lastKeptMs = fileMs;
      run.samplesBefore += samplesInFile.load();
      samplesInFile.store(0);
      run.args.fileIndex += 1;
      if (run.split) NameNextFile(run);
    }
    if (fileCode != 0) {
      Log(L"file ended with " + std::to_wstring(fileCode) + L": " + run.args.fileName +
          (run.cause.empty() ? L"" : L": " + run.cause));
      errorCode = fileCode;
      why = ExplainEnd(run, fileCode, r);
    }
    if (!run.split) break;
  }
  return errorCode;
}

COutputWhy COutputRecorder::ExplainEnd(Run& run, int code, int encoderResult) {
  COutputWhy why;
  const std::wstring file = run.args.outputDir + run.args.fileName;
  switch (code) {
    case ERR_REC_NO_FOLDER:
    case ERR_REC_NO_PERMISSION:
    case ERR_REC_READ_ONLY:
      // The code's text is the cause; the folder when it could not be made,
      // else the file.
      if (m_folderError != 0)
        why.details.push_back({kLineFolder, {run.args.outputDir}});
      else
        why.details.push_back({kLineFile, {file}});
      break;
    case ERR_REC_DISK_FULL: {
      // ENOSPC says no more than the text; a quota or an I/O error does.
      if (encoderResult < 0 && AVUNERROR(encoderResult) != ENOSPC) why.cause = run.cause;
      if (!run.lastKept.empty()) {
        why.keptPath = run.lastKept;
        why.details.push_back({kLineKept, {run.lastKept, ResultDurationText(run.lastKeptMs)}});
      } else {
        // Nothing could be recorded: what there is against what it takes. A
        // file whose writes failed before a packet fitted is told as lost.
        if (IsDiskFullError(encoderResult)) why.details.push_back({kLineNothingKept, {}});
        std::optional<uint64_t> room = run.freeBytes;
        if (!room) {
          std::lock_guard<std::mutex> lock(m_queryMutex);
          room = m_freeSpace(run.diskFolder);
        }
        why.details.push_back({kLineFolder, {run.args.outputDir}});
        if (room) why.details.push_back({kLineRoom, {ResultSizeText(*room), ResultSizeText(kMinFreeBytes)}});
      }
      break;
    }
    default:
      why.cause = run.cause;
      break;
  }
  return why;
}

void COutputRecorder::NameNextFile(Run& run) {
  // Files can follow each other within the clock's step: a name is never
  // taken twice, nor that of a file that is there.
  run.args.MakeFileName();
  run.args.AvoidTakenFileName();
}

bool COutputRecorder::DiskFull(Run& run) {
  std::optional<uint64_t> freeBytes;
  {
    std::lock_guard<std::mutex> lock(m_queryMutex);
    freeBytes = m_freeSpace(run.diskFolder);
  }
  run.freeBytes = freeBytes;
  // Only a known amount stops the recording; an unknown one is no full disk.
  return freeBytes && *freeBytes <= kMinFreeBytes;
}

int COutputRecorder::CheckRound(Run& run, AVCodecContext* context) {
  if (DiskFull(run)) {
    // What the sources captured up to now still goes in; the reserve takes it.
    m_gate.Close(SteadyNowNs());
    run.split = false;
    run.end = true;
    return ERR_REC_DISK_FULL;
  }
  const bool atLimit = run.limitSamples > 0 && run.samplesBefore + samplesInFile.load() >= run.limitSamples;
  if ((state.load() & REC_STATE_STOP) || atLimit || SourcesAtLimit(run)) {
    run.split = false;
    run.end = true;
    return 1;
  }
  // A file holds the frames it needs to play, however short the split
  // length (a file of fewer is not recognised for what it is).
  if (run.args.splitOn && context->sample_rate > 0) {
    const int64_t splitSamples = av_rescale_rnd(run.args.splitMs, context->sample_rate, 1000, AV_ROUND_UP);
    if (samplesInFile.load() >= std::max(LeastSamples(run, context), splitSamples)) {
      run.split = true;
      run.end = true;
      return 1;
    }
  }
  return 0;
}

int COutputRecorder::EncodeFill(Run& run, AVStream*, AVCodecContext* context, AVFrame* frame) {
  const int frameSize = context->frame_size;
  if (run.draining) return PullRest(run, context, frame);
  for (;;) {
    run.fillCode = CheckRound(run, context);
    if (run.fillCode == ERR_REC_DISK_FULL && samplesInFile.load() == 0) {
      // No room for even the start of a file: none is made.
      run.end = false;
      return ENCODE_FILL_ABORT;
    }
    if (run.fillCode != 0) {
      // A split carries what is not encoded yet over into the next file; the
      // end of the recording puts it into this one.
      if (!run.end || run.split) return ENCODE_FILL_FINISH;
      const int code = StartDraining(run, frameSize, context);
      if (code != 0) {
        run.fillCode = code;
        return ENCODE_FILL_FINISH;
      }
      return PullRest(run, context, frame);
    }

    const int wanted = NextFrameSamples(run, context);
    bool recheck = false;
    while (!recheck && run.chain.Available() < std::max(wanted, 1)) {
      if (!m_cmdSignal.WaitFor(kIdleWait)) return ENCODE_FILL_IDLE;
      // Blocks captured before a stop still belong to the recording.
      const int code = HandleQueued(run, frameSize, context);
      if (code != 0) {
        run.fillCode = code;
        return ENCODE_FILL_FINISH;
      }
      recheck = (state.load() & REC_STATE_STOP) || SourcesAtLimit(run) || run.chain.Available() >= wanted;
    }
    if (recheck) continue;

    const int got = run.chain.Pull(frame, wanted);
    if (got < 1) {
      run.fillCode = ERR_REC_CHAIN_RESET;
      return ENCODE_FILL_FINISH;
    }
    frame->nb_samples = got;
    frame->pts = samplesInFile.load();
    const int64_t inFile = samplesInFile.fetch_add(got) + got;
    if (context->sample_rate > 0)
      elapsedMs.store((run.samplesBefore + inFile) * 1000 / context->sample_rate);
    return ENCODE_FILL_FRAME;
  }
}

int64_t COutputRecorder::LeastSamples(Run& run, AVCodecContext* context) {
  return std::max<int64_t>(int64_t{run.encoder->LeastFrames()} * std::max(context->frame_size, 1), 1);
}

int COutputRecorder::StartDraining(Run& run, int frameSize, AVCodecContext* context) {
  run.draining = true;
  const int code = AwaitSourcesEnd(run, frameSize, context);
  if (code != 0) return code;
  // What the effects and converters hold comes out too.
  run.chain.EndInput();
  return 0;
}

int COutputRecorder::PullRest(Run& run, AVCodecContext* context, AVFrame* frame) {
  // Whole frames while there are any, then the last short one; never past
  // the length limit.
  const int most = NextFrameSamples(run, context);
  int got = most > 0 ? run.chain.PullRest(frame, most) : 0;
  if (got < 1) {
    // Not a sample for this file: a file of no audio would not play.
    if (samplesInFile.load() == 0) {
      run.nothing = true;
      return ENCODE_FILL_ABORT;
    }
    if (samplesInFile.load() >= LeastSamples(run, context)) return ENCODE_FILL_FINISH;
    got = 0;
  }
  if (got < context->frame_size && samplesInFile.load() + got < LeastSamples(run, context)) {
    // Too short to be recognised when opened: silence makes up the frames
    // (whole ones: only the last frame may be short).
    av_samples_set_silence(frame->extended_data, got, context->frame_size - got, context->ch_layout.nb_channels,
                           context->sample_fmt);
    got = context->frame_size;
  }
  frame->nb_samples = got;
  frame->pts = samplesInFile.load();
  const int64_t inFile = samplesInFile.fetch_add(got) + got;
  if (context->sample_rate > 0) elapsedMs.store((run.samplesBefore + inFile) * 1000 / context->sample_rate);
  return ENCODE_FILL_FRAME;
}

int COutputRecorder::HandleQueued(Run& run, int frameSize, AVCodecContext* context) {
  // After a failure the rest is taken and dropped: the recording ends.
  int code = 0;
  const int64_t nowNs = SteadyNowNs();
  m_commands.PopAll([&](std::shared_ptr<ICmd>& command) {
    if (code == 0 && command && command->GetType() == CMD_PROCESS_SET_VOLUME)
      code = SetSourceVolume(run, static_cast<CCmdProcessSetVolume&>(*command));
    command.reset();  // other kinds are ignored
  });
  // A block is taken once its frames' moments have passed: only then is it
  // known whether a pause or the end came before them. (A source's place
  // on the clock, fixed as the recording started, can put its frames a
  // little after they were captured.)
  auto due = [&](const CCaptureBlock& block) {
    if (block.sourceKey != SOURCE_MIC && block.sourceKey != SOURCE_SYSTEM) return true;
    const SourceFeed& source = run.sources[static_cast<size_t>(block.sourceKey)];
    return !source.recorded || block.sampleRate < 1 ||
           source.originNs + block.streamNs + FramesTime(block.frames, block.sampleRate).count() <= nowNs;
  };
  for (auto& blocks : m_blocks)
    blocks.PopWhile(due, [&](CCaptureBlock& block) {
      if (code == 0) code = FeedBlock(run, block, context, frameSize, nowNs);
    });
  return code;
}

int COutputRecorder::SetSourceVolume(Run& run, const CCmdProcessSetVolume& command) {
  const bool system = IsSystemKey(command.sourceKey);
  CEffectArgList& list = system ? run.args.speakerEffects : run.args.micEffects;
  for (CEffectArg& entry : list) {
    if (entry.effectType != AE_EFFECT_VOLUME) continue;
    if (entry.args) entry.args->SetFloat(QAE::kArgVolumeRatio, command.ratio);
    break;
  }
  // The running chain takes the volume in place: a slider drag sends one
  // command per step, and a rebuild for each would reset noise suppression
  // and pitch and lose what they hold. The settings keep it for later rebuilds.
  run.chain.SetVolume(system ? CHAIN_SYSTEM : CHAIN_MIC, command.ratio);
  return 0;
}

int COutputRecorder::FeedBlock(Run& run, const CCaptureBlock& block, AVCodecContext* context,
                               int frameSize, int64_t nowNs) {
  const bool system = IsSystemKey(block.sourceKey);
  CCaptureBlock& format = system ? run.systemFormat : run.micFormat;
  const ChainFormat encoderFormat{QAE::__FffmtToAefmt(context->sample_fmt),
                                  context->ch_layout.nb_channels, context->sample_rate};
  const bool formatChanged = (block.sampleRate != 0 && block.sampleRate != format.sampleRate) ||
                             (block.channels != 0 && block.channels != format.channels);
  if (formatChanged || !(run.out == encoderFormat)) {
    if (block.channels != 0) format.channels = block.channels;
    if (block.sampleRate != 0) format.sampleRate = block.sampleRate;
    run.out = encoderFormat;
    if (run.chain.Rebuild(frameSize, run.out, &run.args, run.systemFormat, run.micFormat) != 0)
      return ERR_REC_CHAIN_RESET;
  }
  if (block.channels < 1 || block.sampleRate < 1) return 0;
  const int frames =
      std::min<int64_t>(block.frames, static_cast<int64_t>(block.samples.size()) / block.channels);
  SourceFeed& source = run.sources[system ? SOURCE_SYSTEM : SOURCE_MIC];
  const int chainKey = system ? CHAIN_SYSTEM : CHAIN_MIC;
  // When the block's first frame was captured, by its place in its stream.
  const int64_t startNs = source.originNs + block.streamNs;
  source.reachedNs = std::max(source.reachedNs, startNs + FramesTime(frames, block.sampleRate).count());
  source.lastBlockNs = nowNs;
  if (run.lengthLimit.count() > 0 && source.capFrames == 0)
    source.capFrames = std::max<int64_t>(av_rescale(run.lengthLimit.count(), block.sampleRate, 1000), 1);
  m_gate.ForEachOpenRun(startNs, frames, block.sampleRate, [&](int first, int count) {
    if (source.capFrames > 0) count = static_cast<int>(std::min<int64_t>(count, source.capFrames - source.keptFrames));
    if (count <= 0) return;
    run.chain.Write(chainKey, block.samples.data() + static_cast<size_t>(first) * static_cast<size_t>(block.channels),
                    count);
    source.keptFrames += count;
    m_capturedFrames.fetch_add(count, std::memory_order_relaxed);
  });
  return 0;
}

int COutputRecorder::AwaitSourcesEnd(Run& run, int frameSize, AVCodecContext* context) {
  const int64_t endNs = m_gate.EndNs();
  const auto deadline = std::chrono::steady_clock::now() + kEndWait;
  for (;;) {
    const int code = HandleQueued(run, frameSize, context);
    if (code != 0) return code;
    const int64_t nowNs = SteadyNowNs();
    bool all = true;
    for (const SourceFeed& source : run.sources) {
      if (!source.recorded || (source.capFrames > 0 && source.keptFrames >= source.capFrames)) continue;
      const bool quiet = nowNs - source.lastBlockNs >= std::chrono::nanoseconds(kEndQuiet).count();
      if (endNs != 0 && source.reachedNs < endNs && !quiet) all = false;
    }
    if (all) {
      Log(L"the sources' ends are in: microphone " + std::to_wstring(run.sources[SOURCE_MIC].keptFrames) +
          L" frames, system sound " + std::to_wstring(run.sources[SOURCE_SYSTEM].keptFrames));
      return 0;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Log(L"a source did not hand on its end in time");
      return 0;
    }
    m_cmdSignal.WaitFor(kEndTurn);
  }
}

bool COutputRecorder::SourcesAtLimit(const Run& run) {
  if (run.lengthLimit.count() <= 0) return false;
  const int64_t endNs = m_gate.EndNs();
  for (const SourceFeed& source : run.sources) {
    if (!source.recorded) continue;
    const bool capped = source.capFrames > 0 && source.keptFrames >= source.capFrames;
    if (!capped && (endNs == 0 || source.reachedNs < endNs)) return false;
  }
  return true;
}

int COutputRecorder::NextFrameSamples(Run& run, AVCodecContext* context) {
  const int frameSize = std::max(context->frame_size, 1);
  if (context->sample_rate <= 0) return frameSize;
  int64_t most = frameSize;
  if (run.lengthLimit.count() > 0) {
    if (run.limitSamples == 0) run.limitSamples = std::max<int64_t>(av_rescale(run.lengthLimit.count(), context->sample_rate, 1000), 1);
    most = std::min(most, run.limitSamples - run.samplesBefore - samplesInFile.load());
  }
  // A split at its sample, where the file is long enough to be one.
  if (run.args.splitOn) {
    const int64_t splitSamples = av_rescale_rnd(run.args.splitMs, context->sample_rate, 1000, AV_ROUND_UP);
    if (splitSamples >= LeastSamples(run, context) && samplesInFile.load() < splitSamples)
      most = std::min(most, splitSamples - samplesInFile.load());
  }
  return static_cast<int>(std::max<int64_t>(most, 0));
}
