#include "audio/audio_device.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "audio/audio_device_service.h"
#include "foundation/text_codec.h"

namespace {

bool IsInputType(int type) { return type == DEV_TYPE_MIC || type == DEV_TYPE_LOOPBACK; }

// PortAudio keeps four periods in the device's buffer; asked for this
// latency it makes each period the longest power-of-two multiple of the
// buffer that fits in it.
constexpr int kPortAudioPeriods = 4;

// The period an input of `frames`-frame buffers at `rate` gets for a wish of
// `periodMs`: the longest power-of-two multiple of a buffer within it, at
// least one buffer. In frames.
int PeriodFrames(int frames, int rate, int periodMs) {
  if (frames <= 0 || rate <= 0) return frames;
  const int64_t most = int64_t{periodMs} * rate / 1000;
  int64_t period = frames;
  while (period * 2 <= most) period *= 2;
  return static_cast<int>(period);
}

// PortAudio's ALSA stream waits a second for its thread to start, which a
// busy machine may not give it ("Wait timed out"): such a start is tried
// again on a stream opened anew, this many times in all.
constexpr int kStartTries = 3;

int PeriodMsOf(int periodFrames, int rate) {
  return rate > 0 ? static_cast<int>(int64_t{periodFrames} * 1000 / rate) : 0;
}

void MakeSilent(CqDevInfo& info, int type) {
  info.sampleRate = 44100;
  info.inChannels = 2;
  info.outChannels = 2;
  info.framesPerBuffer = 441;
  info.periodMs = PeriodMsOf(PeriodFrames(info.framesPerBuffer, info.sampleRate, info.periodMs),
                             info.sampleRate);
  info.type = type;
}

bool RowFits(const DeviceRow& row, const CqDevInfo& request, const std::string& name,
             const std::string& id) {
  if (row.name.empty()) return false;
  const bool wantsOutput = request.type == DEV_TYPE_OUTPUT;
  if (wantsOutput ? row.maxOut <= 0 : row.maxIn <= 0) return false;
  if (row.name.find(name) == std::string::npos) return false;
  if (row.id != id) return false;
  // A twin is known by its flag, not by its name: a real device may well
  // call itself "loopback".
  if (request.type == DEV_TYPE_LOOPBACK) return row.loopback;
  if (request.type == DEV_TYPE_MIC) return !row.loopback;
  return true;
}

// Starts `stream`, opened for `request` on `row`; a start that timed out is
// tried again on a stream opened anew, which replaces `stream` and `info`
// (null when the open fails: `why` tells). The last start's result.
PaError StartOrRetry(IAudioBackend& backend, const DeviceRow* row, int& index, CqDevInfo& request,
                     const CqAudioDev::OpenedHook& hook, std::unique_ptr<CqDevInfo>& info, PaStream*& stream,
                     StreamFailure& why) {
  PaError started = paBadStreamPtr;
  for (int tries = 1; stream; ++tries) {
    if (hook) hook(*info);
    started = backend.StartStream(stream);
    if (started != paTimedOut || tries == kStartTries) break;
    backend.CloseStream(stream);
    info = std::make_unique<CqDevInfo>(request);
    stream = OpenAudioStream(backend, row, index, request, info.get(), &why);
  }
  return started;
}

}  // namespace

CqAudioDev::CqAudioDev() { CqAudioDevSrv::Instance().AddDevice(this); }

CqAudioDev::~CqAudioDev() {
  // Owners close through the service first; a stream left open would call
  // back into freed memory, so it is closed here as a last resort.
  if (HasStream()) CqAudioDevSrv::Instance().CloseDeviceFromAnyThread(this);
  CqAudioDevSrv::Instance().RemoveDevice(this);
}

bool CqAudioDev::HasStream() const {
  std::lock_guard lock(m_mutex);
  return m_stream != nullptr;
}

int CqAudioDev::Open() {
  if (opened || HasStream()) Close();

  std::shared_ptr<IAudioBackend> backend = GetAudioBackend();
  backend->Initialize();
  CqDevInfo request = GetInfo();
  const DeviceTable table = backend->GetTable();
  int index = -1;
  const DeviceRow* row = FindAudioDevice(table, request, index);
  auto info = std::make_unique<CqDevInfo>(request);
  StreamFailure why;
  PaStream* stream = OpenAudioStream(*backend, row, index, request, info.get(), &why);
  const bool input = IsInputType(request.type);

  PaError started = paBadStreamPtr;
  OpenedHook hook;
  {
    std::lock_guard lock(m_mutex);
    hook = m_openedHook;
  }
  if (stream) started = StartOrRetry(*backend, row, index, request, hook, info, stream, why);
  if (stream && started != paNoError && input) {
    // An input that cannot run is as good as none: it opens silent.
    why = backend->DescribeFailure(*row, started);
    backend->CloseStream(stream);
    backend->Terminate();
    stream = nullptr;
    info = std::make_unique<CqDevInfo>(request);
  }
  CqOpenFailure failure;
  if (input && !stream) {
    MakeSilent(*info, request.type);
    failure.kind = !row ? CqOpenFailure::NO_DEVICE
                   : why.pluginMissing ? CqOpenFailure::NO_PLUGIN
                                       : CqOpenFailure::STREAM;
    failure.text = Utf8ToUnicodeStr(why.text);
  }

  {
    std::lock_guard lock(m_mutex);
    m_stream = stream;
    m_backend = stream ? backend : nullptr;
    if (input || stream) m_openedInfo = std::move(info);
    m_openFailure = std::move(failure);
    m_foundName = row ? request.name : std::wstring();
    opened = true;
  }
  return input ? 0 : started;
}

int CqAudioDev::Close() {
  opened = false;
  PaStream* stream;
  std::unique_ptr<CqDevInfo> info;
  std::shared_ptr<IAudioBackend> backend;
  {
    std::lock_guard lock(m_mutex);
    stream = m_stream;
    m_stream = nullptr;
    info = std::move(m_openedInfo);
    backend = std::move(m_backend);
    m_openFailure = CqOpenFailure();
    m_foundName.clear();
  }
  if (stream && backend) {
    // Stopping waits for a block that a silent source never delivers.
    backend->AbortStream(stream);
    backend->CloseStream(stream);
    backend->Terminate();
  }
  return 0;  // `info` goes only now, after the stream stopped reading it
}

CqDevInfo CqAudioDev::GetInfo() const {
  std::lock_guard lock(m_mutex);
  return m_request;
}

CqDevInfo CqAudioDev::GetOpenedInfo() const {
  std::lock_guard lock(m_mutex);
  if (m_openedInfo) return *m_openedInfo;
  CqDevInfo none;
  none.type = DEV_TYPE_LOOPBACK;
  none.fmt = SMPL_FMT_S16;
  none.bits = 16;
  return none;
}

void CqAudioDev::ModifyInfo(const std::function<void(CqDevInfo&)>& change) {
  std::lock_guard lock(m_mutex);
  change(m_request);  // an empty callable throws std::bad_function_call
}

CqOpenFailure CqAudioDev::GetOpenFailure() const {
  std::lock_guard lock(m_mutex);
  return m_openFailure;
}

std::wstring CqAudioDev::GetFoundName() const {
  std::lock_guard lock(m_mutex);
  return m_foundName;
}

void CqAudioDev::SetOpenedHook(OpenedHook hook) {
  std::lock_guard lock(m_mutex);
  m_openedHook = std::move(hook);
}

const DeviceRow* FindAudioDevice(const DeviceTable& table, CqDevInfo& request, int& index) {
  auto rowAt = [&](int i) -> const DeviceRow* {
    return i >= 0 && i < static_cast<int>(table.rows.size()) ? &table.rows[i] : nullptr;
  };
  if (request.name == kDeviceInCaptureDefault && rowAt(table.defaultIn)) {
    request.name = Utf8ToUnicodeStr(table.rows[table.defaultIn].name);
    request.id = Utf8ToUnicodeStr(table.rows[table.defaultIn].id);
  } else if (request.name == kDeviceInRenderDefault && rowAt(table.defaultOut)) {
    // The search below then finds the default output's twin.
    request.name = Utf8ToUnicodeStr(table.rows[table.defaultOut].name);
    request.id = Utf8ToUnicodeStr(table.rows[table.defaultOut].id);
  } else if (request.name == kDeviceOutDefault) {
    index = rowAt(table.defaultOut) ? table.defaultOut : -1;
    return rowAt(index);
  }

  const std::string name = UnicodeToUtf8Str(request.name);
  const std::string id = UnicodeToUtf8Str(request.id);
  for (size_t i = 0; i < table.rows.size(); ++i) {
    if (RowFits(table.rows[i], request, name, id)) {
      index = static_cast<int>(i);
      return &table.rows[i];
    }
  }
  return nullptr;
}

PaStream* OpenAudioStream(IAudioBackend& backend, const DeviceRow* row, int& index,
                          CqDevInfo& request, CqDevInfo* opened, StreamFailure* failure) {
  if (!row) {
    backend.Terminate();
    return nullptr;
  }
  const bool input = IsInputType(request.type);
  const int maxChannels = input ? row->maxIn : row->maxOut;
  const int defaultRate = static_cast<int>(row->defaultRate);
  const int askedChannels = input ? request.inChannels : request.outChannels;
  auto defaultFrames = [&](int rate) { return input ? rate / 100 : rate / 10; };

  int channels = askedChannels > 0 ? askedChannels : maxChannels;
  int rate = request.sampleRate > 0 ? request.sampleRate : defaultRate;
  int frames = request.framesPerBuffer > 0 ? request.framesPerBuffer : defaultFrames(rate);
  const PaSampleFormat format = PaFormatFromSmplFmt(request.fmt);
  bool callerChose = askedChannels > 0 || request.sampleRate > 0 || request.framesPerBuffer > 0 ||
                     request.fmt == SMPL_FMT_U8 || request.fmt == SMPL_FMT_S16 ||
                     request.fmt == SMPL_FMT_S32;

  StreamParams params;
  params.input = input;
  params.format = format;
  params.flags = input ? paNoFlag : paClipOff;
  PaError lastError = paNoError;
  for (;;) {
    while (channels > 0) {
      params.channels = channels;
      params.sampleRate = rate;
      params.framesPerBuffer = frames > 0 ? static_cast<unsigned long>(frames) : 0;
      // A longer period than one buffer is asked for through the latency.
      const int period = input ? PeriodFrames(frames, rate, request.periodMs) : frames;
      params.suggestedLatency = period > frames && rate > 0
                                    ? static_cast<double>(kPortAudioPeriods) * period / rate
                                    : (input ? row->lowInLatency : row->lowOutLatency);
      PaStream* stream = nullptr;
      lastError = backend.OpenStream(*row, params, &PaStreamBridge, opened, &stream);
      if (lastError == paNoError && stream) {
        opened->framesPerBuffer = frames;
        opened->periodMs = PeriodMsOf(period, rate);
        opened->sampleRate = rate;
        opened->fmt = SmplFmtFromPaFormat(format);
        opened->inChannels = channels;
        opened->outChannels = channels;
        opened->type = request.type;
        opened->name = Utf8ToUnicodeStr(row->name);
        if (!row->id.empty()) opened->id = Utf8ToUnicodeStr(row->id);
        return stream;
      }
      channels /= 2;
    }
    if (!callerChose) break;
    callerChose = false;
    channels = maxChannels;
    rate = defaultRate;
    frames = defaultFrames(rate);
  }
  (void)index;
  // Asked before the backend ends: the host's last error is still its own.
  if (failure) *failure = backend.DescribeFailure(*row, lastError == paNoError ? paInternalError : lastError);
  backend.Terminate();
  return nullptr;
}

int PaStreamBridge(const void* input, void* output, unsigned long frames,
                   const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
  const auto* info = static_cast<const CqDevInfo*>(userData);
  if (!info || !info->onData) return paContinue;
  if (input)
    return info->onData(const_cast<void*>(input), frames, static_cast<CqSmplFmt>(info->fmt),
                        info->inChannels, info->sampleRate, info->userKey);
  return info->onData(output, frames, static_cast<CqSmplFmt>(info->fmt), info->outChannels,
                      info->sampleRate, info->userKey);
}

void DevInfoFromPaDevice(const DeviceRow& row, CqDevInfo& info) {
  info.name = Utf8ToUnicodeStr(row.name);
  info.id = Utf8ToUnicodeStr(row.id);
  info.sampleRate = static_cast<int>(row.defaultRate);
  info.inChannels = row.maxIn;
  info.outChannels = row.maxOut;
  if (row.maxOut > 0)
    info.type = DEV_TYPE_OUTPUT;
  else if (row.maxIn > 0)
    info.type = row.loopback ? DEV_TYPE_LOOPBACK : DEV_TYPE_MIC;
}
