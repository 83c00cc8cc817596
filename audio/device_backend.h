#pragma once
// What the device layer needs of the machine: a table of devices and streams
// on them. The real backend lists the PulseAudio endpoints and opens streams
// through PortAudio's ALSA host API; tests install a fake.
#include <portaudio.h>

#include <memory>
#include <string>
#include <vector>

struct DeviceRow {
  std::string name;  // shown to the user (UTF-8); a loopback twin ends in " (loopback)"
  std::string id;    // endpoint id (UTF-8); a twin has its output's id
  int maxIn = 0;
  int maxOut = 0;
  double defaultRate = 0;
  double lowInLatency = 0;   // seconds
  double lowOutLatency = 0;  // seconds
  bool loopback = false;     // the input twin of an output
  std::string streamDevice;  // what a stream opens (a PulseAudio source or sink name)
};

struct DeviceTable {
  std::vector<DeviceRow> rows;
  int defaultIn = -1;   // index of the default capture row, -1 for none
  int defaultOut = -1;  // index of the default render row, -1 for none
};

struct StreamParams {
  bool input = true;
  int channels = 0;
  PaSampleFormat format = paInt16;
  double suggestedLatency = 0;
  double sampleRate = 0;
  unsigned long framesPerBuffer = 0;
  PaStreamFlags flags = paNoFlag;
};

// Why a stream could not be opened or started, for the user.
struct StreamFailure {
  // The plug-in that streams of this backend go through is not installed.
  bool pluginMissing = false;
  std::string text;  // the libraries' own words (UTF-8), or empty
};

class IAudioBackend {
 public:
  virtual ~IAudioBackend() = default;
  // Balanced like Pa_Initialize/Pa_Terminate.
  virtual PaError Initialize() = 0;
  virtual PaError Terminate() = 0;
  virtual DeviceTable GetTable() = 0;
  virtual PaError OpenStream(const DeviceRow& row, const StreamParams& params,
                             PaStreamCallback* callback, void* userData, PaStream** stream) = 0;
  virtual PaError StartStream(PaStream* stream) = 0;
  // Stops at once; also a stream whose device delivers nothing.
  virtual PaError AbortStream(PaStream* stream) = 0;
  virtual PaError CloseStream(PaStream* stream) = 0;
  // Called on the thread whose OpenStream or StartStream just failed with
  // `error`. By default PortAudio's text of the error (and of the host's).
  virtual StreamFailure DescribeFailure(const DeviceRow& row, PaError error);
};

// The backend new streams use; the PulseAudio/PortAudio one unless a test set
// another. An open stream keeps the backend it was opened with.
std::shared_ptr<IAudioBackend> GetAudioBackend();
void SetAudioBackend(std::shared_ptr<IAudioBackend> backend);  // null: the real one again
