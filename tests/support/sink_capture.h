/*
 * The device's data callback appends to samples_ while the test reads it through Count, Take and
 * All, with m_mutex held on both sides. The constructor only describes the input and installs the
 * callback; Open starts the device, and the destructor closes it.
 */
#pragma once
// Records an input of the test audio server (a microphone or a speaker's
// loopback) through the device layer, keeping channel 0 as floats.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_device_service.h"

class SinkCapture {
 public:
  SinkCapture(int type, const std::wstring& name, const std::wstring& id) {
    // The reserve is also the limit: the callback stops storing at capacity, at least 1,323,000
    // samples, or about 27 s at 48000 Hz.
    samples_.reserve(44100 * 30);
    dev_.ModifyInfo([&](CqDevInfo& info) {
      info.type = type;
      info.name = name;
      info.id = id;
      info.onData = [this](void* buffer, unsigned long frames, CqSmplFmt fmt, int channels, int,
                           void*) {
        if (fmt != SMPL_FMT_S16) return 2;
        const auto* in = static_cast<const int16_t*>(buffer);
        std::lock_guard lock(m_mutex);
        for (unsigned long i = 0; i < frames && samples_.size() < samples_.capacity(); ++i)
          samples_.push_back(in[i * channels] / 32768.0f);
        return 0;
      };
    });
  }
  // Runs before the members are destroyed, as the callback uses samples_ and the mutex through
  // `this`.
  ~SinkCapture() { CqAudioDevSrv::Instance().CloseDevice(&dev_); }

  int Open() { return CqAudioDevSrv::Instance().OpenDevice(&dev_); }
  int Rate() const { return dev_.GetOpenedInfo().sampleRate; }
  CqAudioDev& device() { return dev_; }
  size_t Count() {
    std::lock_guard lock(m_mutex);
    return samples_.size();
  }
  // Waits (bounded) until `count` samples from `from` on arrived; answers what came.
  std::vector<float> Take(size_t from, size_t count,
                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      {
        // Held for the check and the copy only, so the callback can append during the sleep. At
        // the limit a short answer is possible: 1200 stored samples asked for 500 from 1000 give
        // 200.
        std::lock_guard lock(m_mutex);
        if (samples_.size() >= from + count || std::chrono::steady_clock::now() > end) {
          if (samples_.size() <= from) return {};
          return std::vector<float>(samples_.begin() + from,
                                    samples_.begin() + std::min(samples_.size(), from + count));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::vector<float> All() {
    std::lock_guard lock(m_mutex);
    return samples_;
  }

 private:
  CqAudioDev dev_;
  std::mutex m_mutex;
  std::vector<float> samples_;
};
