#pragma once
// One device stream slot: a microphone, the loopback of an output, or an
// output. Open and Close run on the device service's worker (CqAudioDevSrv);
// the request and the opened description can be read and changed from any
// thread. An input never fails to open: without a usable device it opens
// without a stream and reports a silent 44100 Hz stereo description, which
// the capture side turns into silence.
#include <portaudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "audio/dev_info.h"
#include "audio/device_backend.h"

// Why an input's last Open gave it no stream, so that it opened silent.
struct CqOpenFailure {
  enum Kind : int {
    NONE = 0,       // it has a stream
    NO_DEVICE = 1,  // no device of the table fits the request
    NO_PLUGIN = 2,  // the plug-in the streams go through is not installed
    STREAM = 3,     // the stream did not open or start; `text` says why
  };
  int kind = NONE;
  std::wstring text;  // the libraries' own words, or empty
};

class CqAudioDev {
 public:
  CqAudioDev();   // registers in the device service's device set
  ~CqAudioDev();  // leaves the set; a stream still open is closed first
  CqAudioDev(const CqAudioDev&) = delete;
  CqAudioDev& operator=(const CqAudioDev&) = delete;

  // Opens and starts a stream for the current request (closing one that is
  // still open). Inputs answer 0; an output answers the PortAudio result of
  // starting, negative when there is no stream.
  int Open();
  int Close();  // always 0

  CqDevInfo GetInfo() const;
  // What was opened; with nothing open: type 1, format 1, bits 16, the rest empty.
  CqDevInfo GetOpenedInfo() const;
  // Runs `change` on the request under the device mutex; an empty callable
  // throws std::bad_function_call.
  void ModifyInfo(const std::function<void(CqDevInfo&)>& change);
  // Runs on the opening thread once a stream is open and before it starts,
  // with what was opened, so the owner can size what the stream's callback
  // fills; the callback itself then needs to allocate nothing.
  using OpenedHook = std::function<void(const CqDevInfo& opened)>;
  void SetOpenedHook(OpenedHook hook);
  // Of the last Open; NONE while closed and for an input with a stream.
  CqOpenFailure GetOpenFailure() const;
  // The name the last Open found the request's device by (a default's own
  // name for its pseudo name, the output's for its loopback); empty when it
  // found none, and while closed.
  std::wstring GetFoundName() const;

  // Set by Open (also for a silent input and a failed output), cleared by
  // Close; the service reopens the devices that have it.
  std::atomic<bool> opened{false};

 private:
  bool HasStream() const;

  mutable std::mutex m_mutex;
  CqDevInfo m_request;
  std::unique_ptr<CqDevInfo> m_openedInfo;  // the stream's user data
  PaStream* m_stream = nullptr;
  std::shared_ptr<IAudioBackend> m_backend;  // the backend m_stream belongs to
  CqOpenFailure m_openFailure;
  std::wstring m_foundName;
  OpenedHook m_openedHook;
};

// Finds the row a request means. Rewrites the request's name and id when it
// names a default by its pseudo id. `index` is set to the row's index; null
// when nothing fits.
const DeviceRow* FindAudioDevice(const DeviceTable& table, CqDevInfo& request, int& index);

// Opens a stream for `request` on `row` with fallbacks: the channel count is
// halved while opening fails, then the caller's choices of channels, rate and
// block size are dropped once. On success `opened` describes the stream (it
// is also the stream's user data). On failure the backend is terminated once
// (balancing the caller's Initialize), `failure` (when given) says why the
// last try failed, and null is answered.
PaStream* OpenAudioStream(IAudioBackend& backend, const DeviceRow* row, int& index,
                          CqDevInfo& request, CqDevInfo* opened, StreamFailure* failure = nullptr);

// The stream callback: hands PortAudio's buffer to the opened description's
// onData. Takes no lock and allocates nothing.
int PaStreamBridge(const void* input, void* output, unsigned long frames,
                   const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                   void* userData);

// Fills a device list entry's description from its row.
void DevInfoFromPaDevice(const DeviceRow& row, CqDevInfo& info);
