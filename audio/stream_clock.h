#pragma once
// The time of a capture stream: how long its audio lasts, and where its
// frames lie on the steady clock.
#include <array>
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

// Where a device's frames were captured, on the steady clock. A device keeps
// a clock of its own, a little fast or slow against the steady one, so a
// frame's moment is a line over its place in the stream: moment = place +
// offset(place), the offset rising for a device that runs slow and falling
// for one that runs fast.
//
// A buffer is handed on some time after its last frame was captured, never
// before, so every buffer's arrival bounds the line from above. The line
// rests on the lowest bound of each slot of arrival time, over the last
// kSlots slots: its slope is that of the lower hull of the closed slots'
// bounds over the middle of their stretch, which a late buffer cannot pull
// up (less, while the stretch is short, what the delay's jitter could make),
// learnt only from the bounds after a stream's start, and it lies under the
// newer half of them. A stream that lost audio (an overrun, a
// device that stopped delivering) starts the line again from where it is
// now; a stream opened anew is Reset by its owner. Used by one thread; no
// lock, no allocation.
class CStreamClock {
 public:
  // A buffer arriving this much later than the line allows means the stream
  // lost audio: the line starts again from it.
  static constexpr int64_t kJumpNs = 250000000;
  // The stretch of arrival time each lowest bound is taken over, and how
  // many of them the line rests on (about 16 s).
  static constexpr int64_t kSlotNs = 200000000;
  static constexpr int kSlots = 80;
  // The line lies under the newer half of the bounds, and under those of
  // this much of the newest audio at least.
  static constexpr int64_t kPlaceNs = 1000000000;
  // A device whose clock is this far off the steady one is none: the
  // offset's slope stays within it.
  static constexpr double kMostSlope = 0.1;
  // How much the least delay of a slot's buffers varies: over a short
  // stretch of bounds, a slope of twice this over the stretch may be the
  // jitter's.
  static constexpr int64_t kJitterNs = 2000000;
  // A stream's delay may change in its first second (its first buffers
  // came late) and may swing by tens of milliseconds over a second or so (a
  // sound server that hands on audio in large bursts): steps and swings,
  // not a clock running fast or slow. The bounds of a stream's first
  // kSettleNs place the line but teach it no slope, which stays as it was
  // (none, for a stream just opened) until the bounds after them span
  // kLearnNs, over which the lower hull rests on the swings' lowest.
  static constexpr int64_t kSettleNs = 1000000000;
  static constexpr int64_t kLearnNs = 2000000000;
  // Every lowest bound of the last kResettleNs this far above the line: the
  // stream lost a little audio, and the line settles on the bounds since.
  static constexpr int64_t kResettleNs = 2000000000;
  static constexpr int64_t kResettleGapNs = 20000000;

  void Reset() { *this = CStreamClock(); }
  // A buffer that ends `placeNs` into the stream (the audio up to its end)
  // arrived at `arrivalNs`; buffers in order. Buffers lost on the way need
  // not be noted: the places tell where the next ones lie.
  void Note(int64_t placeNs, int64_t arrivalNs);
  // The steady clock's time of the frame that lies `placeNs` into the
  // stream, as the buffers so far tell it; 0 before the first buffer.
  int64_t TimeOf(int64_t placeNs);
  // The estimated time of the stream's first frame; 0 before a buffer.
  int64_t StartNs() { return TimeOf(0); }
  // How far the offset changes with the stream's audio: -0.01 for a device
  // that runs 1 % fast against the steady clock.
  double Slope() {
    TimeOf(0);
    return m_slope;
  }

 private:
  struct Bound {
    int64_t placeNs = 0;   // where in the stream the buffer ends
    int64_t offsetNs = 0;  // its arrival less its place
  };
  // Starts the line again at `bound`, which arrived at `arrivalNs`, keeping the slope.
  void StartAt(const Bound& bound, int64_t arrivalNs);
  // Keeps `bound` if it is the lowest of its slot; false when the kept
  // bounds stay as they were.
  bool NoteBound(const Bound& bound, int64_t arrivalNs);
  void DropSettledBounds();
  void Fit();
  using Points = std::array<double, kSlots + 1>;
  // The slope from the kept bounds at places `xs` with offsets `ys`, once
  // enough of them lie after the stream's start.
  void LearnSlope(const Points& xs, const Points& ys);
  // The slope of the lower hull's edge over the middle of the `n` bounds
  // at places `x` with offsets `y`.
  double HullSlope(int n, const Points& x, const Points& y) const;
  const Bound& BoundAt(int i) const;  // i-th oldest kept bound; the open slot's last

  bool m_started = false;
  int64_t m_learnFromNs = 0;  // the place from which the bounds teach the slope
  bool m_moved = false;  // bounds kept since the line was drawn
  std::array<Bound, kSlots> m_bounds{};  // the closed slots' lowest bounds, a ring
  int m_first = 0;                       // the oldest in the ring
  int m_count = 0;                       // closed slots kept
  Bound m_open;                          // the lowest bound of the slot going on
  int64_t m_openSince = 0;               // arrival that opened it
  // The line: offset(place) = m_offsetNs + m_slope * (place - m_placeNs).
  int64_t m_placeNs = 0;
  double m_offsetNs = 0;
  double m_slope = 0;
};
