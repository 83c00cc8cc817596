#pragma once
// A device backend for the waveform tests: one microphone whose stream
// thread delivers 10 ms blocks of a square wave at an amplitude the test sets
// (0 = silence), paced by the clock.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "audio/device_backend.h"

class ToneBackend : public IAudioBackend {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;

  std::atomic<int> amplitude{0};

  PaError Initialize() override { return paNoError; }
  PaError Terminate() override { return paNoError; }
  DeviceTable GetTable() override;
  PaError OpenStream(const DeviceRow& row, const StreamParams& params, PaStreamCallback* callback,
                     void* userData, PaStream** stream) override;
  PaError StartStream(PaStream* stream) override;
  PaError AbortStream(PaStream* stream) override;
  PaError CloseStream(PaStream* stream) override;

 private:
  struct Stream {
    PaStreamCallback* callback = nullptr;
    void* userData = nullptr;
    StreamParams params;
    std::atomic<bool> running{false};
    std::thread thread;
    std::vector<int16_t> buffer;
  };
};
