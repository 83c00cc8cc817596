#pragma once
// A device backend for tests: a fixed table, and streams that accept only
// what the test allows and call the callback from a thread of their own. A
// stream opened without a buffer size gets the input default, rate / 100.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/device_backend.h"

class FakeAudioBackend : public IAudioBackend {
 public:
  struct Opened {
    std::string device;
    StreamParams params;
    std::thread::id thread;
  };

  DeviceTable table;
  // Which stream parameters open; everything by default.
  std::function<bool(const DeviceRow&, const StreamParams&)> accepts =
      [](const DeviceRow&, const StreamParams&) { return true; };

  PaError Initialize() override {
    ++initializations;
    ++initCount;
    return paNoError;
  }
  PaError Terminate() override { --initCount; return paNoError; }
  DeviceTable GetTable() override { return table; }
  PaError OpenStream(const DeviceRow& row, const StreamParams& params, PaStreamCallback* callback,
                     void* userData, PaStream** stream) override;
  PaError StartStream(PaStream* stream) override;
  PaError AbortStream(PaStream* stream) override;
  PaError CloseStream(PaStream* stream) override;

  std::vector<Opened> OpenedStreams();  // every successful open, in order
  int LiveStreams() const { return live.load(); }
  // What output streams of 16-bit samples played while keepOutput was set,
  // interleaved (at most 20 s of 48 kHz stereo).
  std::vector<int16_t> Output();
  std::atomic<bool> keepOutput{false};

  // Input streams deliver this value in every sample.
  std::atomic<int16_t> inputSample{0};
  // Streams call back at the pace of their buffers on the steady clock, each
  // buffer once its time has passed, instead of every 5 ms.
  std::atomic<bool> realTime{false};
  // While set, streams skip their callbacks (a device that delivers nothing);
  // a stream at real time keeps its pace meanwhile.
  std::atomic<bool> holding{false};
  // Input streams of 16-bit samples deliver a tone of this frequency (Hz,
  // half of full scale, on every channel) instead of inputSample; 0: none.
  std::atomic<double> inputToneHz{0};
  // Input streams of 16-bit samples deliver a square wave of this amplitude
  // (a period of 48 frames) instead of inputSample; 0: none.
  std::atomic<int> inputSquareAmplitude{0};
  // When set (before streams start), input streams of 16-bit samples deliver
  // the value it gives for the buffer's number (0, 1, ...) in every sample
  // of that buffer, instead of the tone, square wave or inputSample.
  std::function<int16_t(int64_t)> inputPerBuffer;
  // Input streams stop delivering once this many frames went out; -1: never.
  std::atomic<int64_t> inputFrameLimit{-1};
  std::atomic<int64_t> inputFramesDelivered{0};

  // The next this many starts fail as PortAudio's do when the stream's
  // thread did not start in time (paTimedOut), starting nothing.
  std::atomic<int> startTimeouts{0};
  std::atomic<int> starts{0};  // StartStream calls

  std::atomic<int> initCount{0};
  std::atomic<int> initializations{0};  // Initialize calls
  std::atomic<int> live{0};
  // The most OpenStream calls ever in progress at once.
  std::atomic<int> maxConcurrentOpens{0};
  // Heap allocations made inside the stream callbacks, when the build can count them.
  std::atomic<long> callbackAllocations{0};
  std::atomic<long> callbacks{0};

 private:
  struct Stream {
    PaStreamCallback* callback = nullptr;
    void* userData = nullptr;
    StreamParams params;
    std::atomic<bool> running{false};
    std::thread thread;
    std::vector<int16_t> buffer;
    int64_t phase = 0;  // frames of the tone so far
  };
  // Fills the next input block; false when the frame limit is reached.
  bool FillInput(Stream& s);
  std::mutex m_mutex;
  std::vector<Opened> opened_;
  std::vector<int16_t> output_;
  std::atomic<int> opensInProgress_{0};
};

// Table rows as the PulseAudio table makes them.
DeviceRow OutputRow(const std::string& name, const std::string& id, int channels = 2);
DeviceRow TwinRow(const std::string& name, const std::string& id, int channels = 2);
DeviceRow MicRow(const std::string& name, const std::string& id, int channels = 2);

// A device made by hand, as the hub's device list holds one.
std::shared_ptr<CqAudioDev> Device(int type, const wchar_t* id, const wchar_t* name, int in, int out = 0);

// Installs a backend for the life of the object.
class ScopedBackend {
 public:
  explicit ScopedBackend(std::shared_ptr<IAudioBackend> backend) { SetAudioBackend(std::move(backend)); }
  ~ScopedBackend() { SetAudioBackend(nullptr); }
};
