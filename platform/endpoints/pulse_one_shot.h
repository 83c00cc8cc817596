#pragma once
// A short-lived, synchronous connection to the PulseAudio server on the
// calling thread: connect, send requests, run the main loop until they are
// answered or the time is up. One per call, so any thread may use one.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>

class CPulseOneShot {
 public:
  explicit CPulseOneShot(int timeoutMs);
  ~CPulseOneShot();
  CPulseOneShot(const CPulseOneShot&) = delete;
  CPulseOneShot& operator=(const CPulseOneShot&) = delete;

  // Connects (no autospawn); false when the server cannot be reached in time.
  bool Connect();
  pa_context* Context() const { return context_; }
  // Runs the main loop until `done` answers true; false on time-out or a
  // broken connection.
  bool RunUntil(const std::function<bool()>& done);
  // The last error's text, also for a connection that never came up.
  const char* ErrorText() const;

 private:
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
};
