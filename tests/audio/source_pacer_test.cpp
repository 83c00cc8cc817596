#include "audio/source_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/stream_clock.h"
#include "tests/support/alloc_counter.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr int kRate = 8000;
constexpr int kBuffer = 80;   // 10 ms
constexpr int kPeriod = 8;    // buffers a device hands on at once
constexpr double kAmplitude = 30000;
constexpr int64_t kRecordingStartNs = 100 * kMs;  // after the device's start

// A device whose clock runs `drift` off the steady clock (0.02: 2 % fast).
// Every frame is stamped with the moment it was captured: its two channels
// are a sine and a cosine of one turn a second of the steady clock, so the
// moment can be read back from any frame that comes out. Its buffers are
// handed on a period at a time, a little after the period's end, now and
// then much later; a stretch of them may be lost on the way.
class DriftingDevice {
 public:
  // How late a period is handed on, by its number and the time since the
  // device started.
  using Late = int64_t (*)(int64_t period, int64_t sinceStartNs);
  // 1 to 4 ms late, every 37th period 60 ms late.
  static int64_t Jittery(int64_t period, int64_t) { return (period % 37 == 36 ? 60 : 1 + (period * 7919) % 4) * kMs; }

  DriftingDevice(double drift, int64_t startNs, Late late = Jittery)
      : m_drift(drift), m_startNs(startNs), m_late(late) {
    EXPECT_EQ(m_pacer.Setup(2, kRate, kBuffer), 0);
    // A recording starts once a period has come.
    m_pacer.FollowAtOnceUntil(startNs + kRecordingStartNs);
    m_buffer.resize(kBuffer * 2);
  }

  // Hands on every period that ended by `ns`, paced, to `take`.
  template <class Take>
  void RunTo(int64_t ns, Take&& take) {
    while (PeriodEndNs(m_period) <= ns) HandOnPeriod(take);
  }
  // Periods from now on are lost until `ns` (a full queue dropped them).
  void LoseUntil(int64_t ns) { m_loseUntilNs = ns; }

  int64_t CapturedAt(int64_t frame) const {
    return m_startNs + static_cast<int64_t>(static_cast<double>(frame) * 1e9 / (kRate * (1 + m_drift)));
  }
  CSourcePacer& Pacer() { return m_pacer; }
  int64_t PeriodEndNs(int64_t period) const { return CapturedAt((period + 1) * kPeriod * kBuffer); }

 private:
  template <class Take>
  void HandOnPeriod(Take&& take) {
    const int64_t period = m_period++;
    const int64_t late = m_late(period, PeriodEndNs(period) - m_startNs);
    if (PeriodEndNs(period) < m_loseUntilNs) return;  // the stream's places go on over what is lost
    // The capture side takes a period's buffers together: each is placed
    // by what all of them tell.
    const int64_t first = period * kPeriod * kBuffer;
    for (int b = 0; b < kPeriod; ++b)
      m_clock.Note(FramesTime(first + (b + 1) * kBuffer, kRate).count(), PeriodEndNs(period) + late + b * 20000);
    // The stamps turn by a frame's time each frame, from the period's first
    // frame's own.
    const double step = 2 * M_PI / (kRate * (1 + m_drift));
    const double start = 2 * M_PI * static_cast<double>(CapturedAt(first) % kSecond) / kSecond;
    double c = std::cos(start), s = std::sin(start);
    const double cs = std::cos(step), ss = std::sin(step);
    for (int b = 0; b < kPeriod; ++b) {
      const int64_t from = first + b * kBuffer;
      for (int i = 0; i < kBuffer; ++i) {
        m_buffer[static_cast<size_t>(2 * i)] = static_cast<int16_t>(std::lround(kAmplitude * s));
        m_buffer[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(std::lround(kAmplitude * c));
        const double turned = c * cs - s * ss;
        s = s * cs + c * ss;
        c = turned;
      }
      const int64_t place = FramesTime(from, kRate).count();
      const int64_t startNs = m_clock.TimeOf(place);
      const int64_t endNs = m_clock.TimeOf(place + 10 * kMs);
      EXPECT_EQ(m_pacer.Feed(m_buffer.data(), kBuffer, startNs, endNs, take), 0);
    }
  }

  double m_drift;
  int64_t m_startNs;
  Late m_late;
  int64_t m_period = 0;
  int64_t m_loseUntilNs = 0;
  CStreamClock m_clock;
  CSourcePacer m_pacer;
  std::vector<int16_t> m_buffer;
};

// How far the frames a source gives lie from the moments they were
// captured at, over a stretch of the recording and second by second, and
// how many it gave.
struct Placement {
  int64_t frames = 0;
  double earliest = 1e9;  // s; the least and the most of (captured - given)
  double latest = -1e9;
  int64_t fromNs = 0;  // frames given before this moment are not measured
  int64_t stepNs = kSecond;  // the stretch each mean is taken over
  std::vector<double> bySecond;  // the mean of (captured - given) in each step from `fromNs`
  std::vector<int> counts;

  void Take(const int16_t* samples, int count, int64_t momentNs) {
    frames += count;
    for (int i = 0; i < count; i += 64) {
      const int64_t at = momentNs + static_cast<int64_t>(i) * kSecond / kRate;
      const double s = samples[2 * i], c = samples[2 * i + 1];
      if (at < fromNs || std::hypot(s, c) < kAmplitude / 2) continue;  // silence
      const double captured = std::atan2(s, c) / (2 * M_PI);
      double off = captured - static_cast<double>(at % kSecond) / kSecond;
      off -= std::round(off);  // within half a turn
      earliest = std::min(earliest, off);
      latest = std::max(latest, off);
      const auto second = static_cast<size_t>((at - fromNs) / stepNs);
      if (bySecond.size() <= second) {
        bySecond.resize(second + 1, 0);
        counts.resize(second + 1, 0);
      }
      bySecond[second] += off;
      ++counts[second];
    }
  }
  double MeanIn(size_t second) const { return counts[second] ? bySecond[second] / counts[second] : 0; }
};

// "Both" from two devices, one 2 % fast and one 2 % slow, for an hour of the
// steady clock: each gives a frame for every frame's time of the clock, each
// frame as far from the moment it was captured as its first seconds placed
// it, their buffers' late periods notwithstanding, so that the two stay
// lined up: from when the devices'
// clocks are learnt (a few seconds in) their lag changes by a few
// milliseconds while the slopes firm up, and by none once they have.
TEST(SourcePacer, TwoDevicesOffByTwoPercentStayOnTheSteadyClockForAnHour) {
  const int64_t t0 = 1000 * kSecond;
  DriftingDevice fast(0.02, t0);
  DriftingDevice slow(-0.02, t0 + 3 * kMs);
  Placement fastPlaced, slowPlaced;
  // A stream's first second and a half teach its clock nothing (its delay
  // may step there), and the slope is learnt over the next: the frames are
  // measured from then.
  fastPlaced.fromNs = slowPlaced.fromNs = t0 + 5 * kSecond;
  const int64_t hour = 3600 * kSecond;
  for (int64_t at = t0; at <= t0 + hour; at += kSecond) {
    fast.RunTo(at, [&](const int16_t* s, int n, int64_t ns) { fastPlaced.Take(s, n, ns); });
    slow.RunTo(at, [&](const int16_t* s, int n, int64_t ns) { slowPlaced.Take(s, n, ns); });
  }
  for (const Placement* placed : {&fastPlaced, &slowPlaced}) {
    SCOPED_TRACE(placed == &fastPlaced ? "fast" : "slow");
    // As many frames as the steady clock's hour holds, less the last period
    // still on its way.
    EXPECT_NEAR(static_cast<double>(placed->frames) / kRate, 3600, 0.15);
    // Every frame as far from its moment as the first frames were, to within
    // the devices' delay, the jitter of their periods and what is still
    // unsure in the first seconds: the clock still unknown there, the first
    // seconds placed the source a few tens of milliseconds off, and it stays.
    EXPECT_LT(placed->latest - placed->earliest, 0.012);
    EXPECT_LT(std::abs(placed->earliest), CSourcePacer::kMostLagNs / 1e9 + 0.01);
    EXPECT_LT(std::abs(placed->latest), CSourcePacer::kMostLagNs / 1e9 + 0.01);
  }
  const size_t seconds = std::min(fastPlaced.counts.size(), slowPlaced.counts.size());
  ASSERT_GT(seconds, 3590u);
  const double settledLag = fastPlaced.MeanIn(seconds - 1) - slowPlaced.MeanIn(seconds - 1);
  double most = 0, mostSettled = 0;
  for (size_t second = 0; second < seconds; ++second) {
    const double change = std::abs(fastPlaced.MeanIn(second) - slowPlaced.MeanIn(second) - settledLag);
    most = std::max(most, change);
    if (second >= 20) mostSettled = std::max(mostSettled, change);
  }
  EXPECT_LT(most, 0.010);
  EXPECT_LT(mostSettled, 0.0005);
  // No gap anywhere and nothing left out.
  for (DriftingDevice* device : {&fast, &slow}) {
    EXPECT_EQ(device->Pacer().FilledFrames(), 0);
    EXPECT_EQ(device->Pacer().SkippedFrames(), 0);
  }
}

// A device 5 % fast or slow is placed at the nominal pace until its clock is
// learnt, seconds in, and found that far off its moments then (a slow one
// behind them): it is brought back by bending the pitch, with no silence
// put in and nothing left out, and stays at its moments from then on.
TEST(SourcePacer, ADeviceFoundFivePercentOffIsBroughtBackWithoutAGapOrACut) {
  for (const double drift : {0.05, -0.05}) {
    SCOPED_TRACE(drift);
    const int64_t t0 = 20 * kSecond;
    DriftingDevice device(drift, t0);
    Placement placed;
    placed.fromNs = t0 + kRecordingStartNs;
    device.RunTo(t0 + 40 * kSecond, [&](const int16_t* s, int n, int64_t ns) { placed.Take(s, n, ns); });
    EXPECT_EQ(device.Pacer().FilledFrames(), 0);
    EXPECT_EQ(device.Pacer().SkippedFrames(), 0);
    EXPECT_NEAR(static_cast<double>(placed.frames) / kRate, 40, 0.15);
    ASSERT_GT(placed.counts.size(), 38u);
    // Back at its moments within the next fifteen seconds, and still there.
    EXPECT_NEAR(placed.MeanIn(38), placed.MeanIn(18), 0.002);
  }
}

// Blocks lost on the way (a full queue dropped them) leave silence of their
// length: the frames after the gap are at their moments again at once, and
// the source is as long as the time it ran.
TEST(SourcePacer, AGapOfLostBlocksBecomesSilenceOfItsLength) {
  const int64_t t0 = 50 * kSecond;
  DriftingDevice device(0.05, t0);
  Placement placed;
  placed.fromNs = t0 + 15 * kSecond;  // from the gap on
  auto take = [&](const int16_t* s, int n, int64_t ns) { placed.Take(s, n, ns); };
  device.RunTo(t0 + 10 * kSecond, take);
  device.LoseUntil(t0 + 15 * kSecond);
  device.RunTo(t0 + 30 * kSecond, take);
  const double filled = static_cast<double>(device.Pacer().FilledFrames()) / kRate;
  EXPECT_NEAR(filled, 5.0, 0.1);
  EXPECT_NEAR(static_cast<double>(placed.frames) / kRate, 30, 0.15);
  EXPECT_LT(placed.latest - placed.earliest, 0.006);
}

// A sound server whose first buffers come late, by 35 ms more falling to
// none over the stream's first second, and which then hands audio on in
// bursts whose delay swings by 28 ms every 810 ms (PipeWire), with a device
// that keeps the steady clock: its frames are placed once, none left out
// and no silence put in once the recording runs, at their pitch (a 1 kHz
// tone within 5 Hz in every quarter second) and at the steady clock's pace.
TEST(SourcePacer, ADelayThatFallsAtTheStartAndSwingsIsNeitherCutNorBent) {
  struct Case {
    const char* what;
    DriftingDevice::Late late;
  };
  const Case cases[] = {
      {"swinging up", [](int64_t, int64_t ns) -> int64_t {
         return 3 * kMs + 35 * std::max<int64_t>(0, kSecond - ns) / 1000 + 28 * (ns % (810 * kMs)) / 810;
       }},
      {"swinging down", [](int64_t, int64_t ns) -> int64_t {
         return 3 * kMs + 35 * std::max<int64_t>(0, kSecond - ns) / 1000 + 28 * (810 * kMs - ns % (810 * kMs)) / 810;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t t0 = 100 * kSecond;
    DriftingDevice device(0, t0, c.late);
    Placement placed;
    placed.fromNs = t0 + kRecordingStartNs;
    placed.stepNs = kSecond / 4;
    device.RunTo(t0 + 30 * kSecond, [&](const int16_t* s, int n, int64_t ns) { placed.Take(s, n, ns); });
    EXPECT_EQ(device.Pacer().SkippedFrames(), 0);
    EXPECT_EQ(device.Pacer().FilledFrames(), 0);
    // 5 Hz at 1 kHz moves a quarter second's frames by 1.25 ms against the next.
    ASSERT_GT(placed.counts.size(), 100u);
    for (size_t step = 1; step + 1 < placed.counts.size(); ++step)
      EXPECT_LT(std::abs(placed.MeanIn(step) - placed.MeanIn(step - 1)), 0.00125) << step;
    // The source lies as far after its moments as its first seconds placed
    // it, less the few milliseconds the clock's lowest bounds still move by
    // while they gather; from then on, not a frame more or less than the
    // steady clock's.
    EXPECT_NEAR(placed.MeanIn(placed.counts.size() - 2), placed.MeanIn(8), 0.004);
    EXPECT_NEAR(placed.MeanIn(placed.counts.size() - 2), placed.MeanIn(60), 0.0002);
  }
}

// Once its resampler has settled, a block costs no allocation.
TEST(SourcePacer, ABlockAllocatesNothing) {
  DriftingDevice device(-0.05, 10 * kSecond);
  int64_t frames = 0;
  auto take = [&](const int16_t*, int n, int64_t) { frames += n; };
  device.RunTo(15 * kSecond, take);
  const auto allocations = testsupport::CountAllocations([&] { device.RunTo(20 * kSecond, take); });
  if (allocations) {
    EXPECT_EQ(*allocations, 0);
  }
  EXPECT_GT(frames, 0);
}

}  // namespace
