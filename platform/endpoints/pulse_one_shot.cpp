/*
 * Drives a private PulseAudio main loop by hand on the calling thread. Connect starts the
 * connection and waits through RunUntil; callers then send requests on the context and wait the
 * same way. The deadline set in the constructor covers all these waits together, not each one.
 */
#include "platform/endpoints/pulse_one_shot.h"

CPulseOneShot::CPulseOneShot(int timeoutMs)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {
  loop_ = pa_mainloop_new();
  if (loop_) context_ = pa_context_new(pa_mainloop_get_api(loop_), "Quillmark Voice Recorder");
}

CPulseOneShot::~CPulseOneShot() {
  // The context works through the loop's API, so it must go before the loop.
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_mainloop_free(loop_);
}

bool CPulseOneShot::Connect() {
  if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return false;
  return RunUntil([this] {
           const pa_context_state_t s = pa_context_get_state(context_);
           // A failed connection also ends the wait, so the state is checked again afterwards.
           return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
         }) &&
         pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool CPulseOneShot::RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The timeout is in microseconds, and one iteration needs prepare, poll and dispatch in this
    // order.
    if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0) return false;
    if (pa_mainloop_poll(loop_) < 0) return false;
    if (pa_mainloop_dispatch(loop_) < 0) return false;
  }
  return true;
}

const char* CPulseOneShot::ErrorText() const {
  return context_ ? pa_strerror(pa_context_errno(context_)) : "out of memory";
}
