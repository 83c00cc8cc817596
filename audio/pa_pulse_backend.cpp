#include "audio/pa_pulse_backend.h"

#include <dlfcn.h>
#include <libavcodec/version.h>
#include <libavutil/macros.h>

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "audio/alsa_pcm_listing.h"
#include "audio/alsa_pulse_plugin.h"
#include "audio/pulse_device_table.h"
#include "audio/pulse_stream_identity.h"
#include "platform/endpoints/endpoint_query.h"
#include "platform/endpoints/stream_level.h"
#include "platform/os/debug_output.h"
#include "platform/portaudio/portaudio_library.h"

namespace {

// PortAudio's JACK host API complains the same way when no JACK server runs.
// The JACK library comes in with PortAudio; its hooks are looked up rather
// than linked, so nothing changes where it is absent.
void QuietJackMessages(const char*) {}
void QuietJack() {
  using SetFunction = void (*)(void (*)(const char*));
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
    if (auto set = reinterpret_cast<SetFunction>(FindPortAudioFunction(name))) set(&QuietJackMessages);
}

// ALSA's a52 plug-in links FFmpeg's codec library, which the program
// otherwise opens only when it first encodes. Where PortAudio could not be
// kept from opening every ALSA device to list them, it closes the plug-ins
// again, and with them FFmpeg's libraries, some thirty of them, mapped anew
// at every refresh. Where the plug-in brought FFmpeg in, it stays for the
// program's life.
void KeepFfmpegThatAlsaLoaded() {
  dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// PortAudio prints each failed step of an open on stderr; those lines are
// the program's debug output. Its hook has no public header.
void PortAudioDebugLine(const char* text) { OutputDebugStringA(text); }
void PortAudioLinesToDebugOutput() {
  using SetFunction = void (*)(void (*)(const char*));
  if (auto set = reinterpret_cast<SetFunction>(FindPortAudioFunction("PaUtil_SetDebugPrintFunction")))
    set(&PortAudioDebugLine);
}

// Unique in the process and, with its id, on the server.
std::string NextStreamTag() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(getpid()) + "." + std::to_string(++counter);
}

std::mutex g_backendMutex;
std::shared_ptr<IAudioBackend> g_backend;

std::mutex g_holdMutex;
bool g_held = false;      // one Pa_Initialize of the program's own
bool g_released = false;  // the devices have shut down

PaError StartPortAudio() {
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    // ALSA reports every device it probes at start-up; the recorder uses
    // none of them, but the message of a failed open tells its cause.
    snd_lib_error_set_handler(&KeepAlsaError);
    QuietJack();
    PortAudioLinesToDebugOutput();
  });
  // The devices PortAudio probes here are clients of the server for a moment
  // too; they go under the program's name.
  CPulseStreamScope scope(DEV_TYPE_MIC, "probe");
  PaError result;
  {
    // Streams are opened by name: PortAudio need not open every ALSA device
    // to list them.
    const CAlsaPcmListingOff listingOff;
    result = Pa_Initialize();
  }
  ForgetPulseClients(scope.TakeClients());
  KeepFfmpegThatAlsaLoaded();
  return result;
}

void HoldPortAudio() {
  std::lock_guard lock(g_holdMutex);
  if (g_held || g_released) return;
  g_held = StartPortAudio() == paNoError;
}

}  // namespace

std::string PulseAlsaDeviceString(const std::string& endpointName) {
  return "pulse:DEVICE=\"" + endpointName + "\"";
}

PaError CPaPulseBackend::Initialize() {
  HoldPortAudio();
  return StartPortAudio();
}

PaError CPaPulseBackend::Terminate() { return Pa_Terminate(); }

void ReleasePortAudio() {
  std::lock_guard lock(g_holdMutex);
  g_released = true;
  if (g_held) Pa_Terminate();
  g_held = false;
}

DeviceTable CPaPulseBackend::GetTable() { return BuildDeviceTable(QueryEndpoints()); }

PaError CPaPulseBackend::OpenStream(const DeviceRow& row, const StreamParams& params,
                                    PaStreamCallback* callback, void* userData, PaStream** stream) {
  *stream = nullptr;
  // Names come from the server; only plain ones go into an ALSA device string.
  if (!IsPlainEndpointName(row.streamDevice)) return paInvalidDevice;
  const std::string device = PulseAlsaDeviceString(row.streamDevice);
  TakeAlsaError();  // what is kept from now on is about this open
  PaAlsaStreamInfo alsa;
  PaAlsa_InitializeStreamInfo(&alsa);
  alsa.deviceString = device.c_str();
  PaStreamParameters p{};
  p.device = paUseHostApiSpecificDeviceSpecification;
  p.channelCount = params.channels;
  p.sampleFormat = params.format;
  p.suggestedLatency = params.suggestedLatency;
  p.hostApiSpecificStreamInfo = &alsa;
  const int devType = !params.input ? DEV_TYPE_OUTPUT : row.loopback ? DEV_TYPE_LOOPBACK : DEV_TYPE_MIC;
  OpenedStream opened{params.input, NextStreamTag(), {}};
  CPulseStreamScope scope(devType, opened.tag);
  const PaError result =
      Pa_OpenStream(stream, params.input ? &p : nullptr, params.input ? nullptr : &p, params.sampleRate,
                    params.framesPerBuffer, params.flags, callback, userData);
  opened.clients = scope.TakeClients();
  if (result != paNoError || !*stream) {
    ForgetPulseClients(opened.clients);
    return result;
  }
  std::lock_guard lock(m_streamsMutex);
  m_streams[*stream] = std::move(opened);
  return result;
}

PaError CPaPulseBackend::StartStream(PaStream* stream) {
  const PaError result = Pa_StartStream(stream);
  std::string tag;
  {
    std::lock_guard lock(m_streamsMutex);
    const auto it = m_streams.find(stream);
    if (it != m_streams.end() && it->second.input) tag = it->second.tag;
  }
  // The plug-in's stream is on the server once the start returns. A mixer's
  // restored volume would otherwise scale the recording from its start on.
  if (result == paNoError && !tag.empty()) SetCaptureStreamsToFullLevel(kPulseStreamTagProperty, tag);
  return result;
}

StreamFailure CPaPulseBackend::DescribeFailure(const DeviceRow& row, PaError error) {
  StreamFailure failure = IAudioBackend::DescribeFailure(row, error);
  const std::string alsa = TakeAlsaError();
  // Without the plug-in, ALSA knows no "pulse" device, or cannot load its library.
  failure.pluginMissing = !AlsaPulsePluginConfigured() || alsa.find("libasound_module_pcm_pulse") != std::string::npos;
  if (!alsa.empty()) failure.text += " (ALSA: " + alsa + ")";
  return failure;
}

PaError CPaPulseBackend::AbortStream(PaStream* stream) { return Pa_AbortStream(stream); }

PaError CPaPulseBackend::CloseStream(PaStream* stream) {
  const PaError result = Pa_CloseStream(stream);
  std::vector<const void*> clients;
  {
    std::lock_guard lock(m_streamsMutex);
    const auto it = m_streams.find(stream);
    if (it != m_streams.end()) {
      clients = std::move(it->second.clients);
      m_streams.erase(it);
    }
  }
  ForgetPulseClients(clients);  // gone with the stream's device
  return result;
}

std::shared_ptr<IAudioBackend> GetAudioBackend() {
  std::lock_guard lock(g_backendMutex);
  if (!g_backend) g_backend = std::make_shared<CPaPulseBackend>();
  return g_backend;
}

void SetAudioBackend(std::shared_ptr<IAudioBackend> backend) {
  std::lock_guard lock(g_backendMutex);
  g_backend = std::move(backend);
}
