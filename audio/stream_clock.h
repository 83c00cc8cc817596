#pragma once
// The time of a capture stream: how long its audio lasts, and where its
// frames lie on the steady clock.
#include <chrono>
#include <cstdint>

// The length of a stream of blocks, counted in frames at the rate they came
// at, so that no block's length is rounded.
class CStreamLength {
 public:
  void Add(int64_t frames, int rate);
  std::chrono::nanoseconds Time() const;

 private:
  std::chrono::nanoseconds m_before{0};  // of the frames at earlier rates
  int64_t m_frames = 0;                  // at m_rate
  int m_rate = 0;
};

// How long `frames` frames at `rate` last, rounded up to whole nanoseconds.
std::chrono::nanoseconds FramesTime(int64_t frames, int rate);
// Whole frames at `rate` that fit in `time`; 0 for no time or less.
int64_t FramesIn(std::chrono::nanoseconds time, int rate);

// A device hands a buffer on some time after its frames were captured,
// never before, so every buffer bounds the stream's start: at most its
// arrival less the audio up to its end. The lowest bound so far is the
// estimate; it may rise slowly, for a device whose clock runs slower than
// the steady clock, and jumps where the stream lost audio (a device
// reopened, an overrun). Used by one thread; no lock, no allocation.
class CStreamClock {
 public:
  // A buffer arriving this much later than the estimate allows means the
  // stream lost audio: the estimate starts again from it.
  static constexpr int64_t kJumpNs = 250000000;
  // How fast the estimate may rise, in ns a second (500 ppm): far above the
  // drift of a sound card's clock, far below a late buffer's delay.
  static constexpr int64_t kRiseNsPerSecond = 500000;

  void Reset() { *this = CStreamClock(); }
  // A buffer of `frames` at `rate` arrived at `arrivalNs`: answers where it
  // lies in the stream (the audio before it, in ns). A frame at position p
  // was captured at StartNs() + p.
  int64_t Note(int64_t frames, int rate, int64_t arrivalNs);
  // The estimated time of the stream's first frame; 0 before a buffer.
  int64_t StartNs() const { return m_started ? m_startNs : 0; }

 private:
  CStreamLength m_length;  // the audio delivered so far
  bool m_started = false;
  int64_t m_startNs = 0;
  int64_t m_lastArrivalNs = 0;
};
