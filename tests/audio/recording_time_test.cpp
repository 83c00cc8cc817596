#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "audio/recording_gate.h"
#include "audio/stream_clock.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int kRate = 48000;
constexpr int kBuffer = 480;  // 10 ms

// A device that captures from `startNs` on, its clock `rateScale` times as
// slow as the steady one, and hands its buffers on a period of eight at a
// time, each period `latencyNs(period)` after its last frame. Answers when
// each buffer's first frame was captured as the clock tells it once a
// period's buffers are in; the stream's places start at `firstPlaceNs`.
template <typename Latency>
std::vector<int64_t> StampPeriods(CStreamClock& clock, int64_t startNs, int periods, Latency latencyNs,
                                  double rateScale = 1.0, int64_t firstPlaceNs = 0) {
  std::vector<int64_t> stamps;
  for (int p = 0; p < periods; ++p) {
    const int64_t periodEnd = startNs + static_cast<int64_t>((p + 1) * 80 * kMs * rateScale);
    const int64_t periodPlace = firstPlaceNs + p * 80 * kMs;
    for (int b = 0; b < 8; ++b) clock.Note(periodPlace + (b + 1) * 10 * kMs, periodEnd + latencyNs(p) + b * 20000);
    for (int b = 0; b < 8; ++b) stamps.push_back(clock.TimeOf(periodPlace + b * 10 * kMs));
  }
  return stamps;
}

// Each buffer is placed at the moment its first frame was captured, to
// within the device's least delay, however late its period comes and
// although a period's first buffers come long after their frames.
TEST(StreamClock, StampsBuffersWithTheirCaptureTimeToTheLeastDelay) {
  CStreamClock clock;
  const int64_t start = 5000 * kMs;
  EXPECT_EQ(clock.StartNs(), 0);
  // Late by 2 to 40 ms, 2 ms at the least (the first period and every
  // fifth one).
  const auto stamps =
      StampPeriods(clock, start, 50, [](int p) { return (p % 5 == 0 ? 2 : 2 + (p * 7919) % 39) * kMs; });
  EXPECT_NEAR(clock.StartNs(), start + 2 * kMs, 0.5 * kMs);
  for (size_t i = 0; i < stamps.size(); ++i)
    EXPECT_NEAR(stamps[i], start + static_cast<int64_t>(i) * 10 * kMs + 2 * kMs, 0.5 * kMs) << i;
}

// A device whose clock runs slow or fast, by a real card's hundreds of parts
// per million or by a cheap one's few percent, is followed for as long as
// it runs: every buffer at its moment to within the device's least delay,
// once the bounds span their whole stretch; before, from a second after the
// slope is first learnt, to within what the delay's jitter leaves unsure.
TEST(StreamClock, FollowsADeviceWhoseClockRunsSlowOrFast) {
  const int64_t settled = CStreamClock::kSlotNs * CStreamClock::kSlots + 1000 * kMs;
  const int64_t learnt = CStreamClock::kSettleNs + CStreamClock::kLearnNs + 1000 * kMs;
  for (const double scale : {1.0 + 200e-6, 1.05, 1.0 / 1.05}) {
    SCOPED_TRACE(scale);
    CStreamClock clock;
    const int64_t start = 1000 * kMs;
    // 100 s of 80 ms periods, 3 to 9 ms late.
    const int periods = 1250;
    const auto stamps = StampPeriods(clock, start, periods, [](int p) { return (3 + (p * 31) % 7) * kMs; }, scale);
    for (auto i = static_cast<size_t>(learnt / (10 * kMs)); i < stamps.size(); i += 97) {
      const int64_t captured = start + static_cast<int64_t>(static_cast<double>(i) * 10 * kMs * scale);
      const bool whole = static_cast<int64_t>(i) * 10 * kMs >= settled;
      EXPECT_NEAR(stamps[i], captured + 3 * kMs, whole ? 1.5 * kMs : 2 * CStreamClock::kJitterNs + kMs) << i;
    }
    EXPECT_NEAR(clock.Slope(), scale - 1, 1e-4);
  }
}

// A stream whose delay steps or swings runs at the steady clock's pace all
// the same: its first buffers late by 35 ms more than the rest (a sound
// server starting), or late by 30 ms more falling to none over each 800 ms
// (one handing audio on in large bursts). Where its frames lie moves with the
// least delay, and never reads as a clock running fast or slow.
TEST(StreamClock, ADelayThatStepsOrSwingsIsNoDrift) {
  struct Case {
    const char* what;
    int64_t (*lateMs)(int period);
  };
  // Late by 3 ms at the least.
  const Case cases[] = {
      {"a late start", [](int p) -> int64_t { return (p < 12 ? 35 : 0) + 3 + (p * 31) % 4; }},
      {"bursts", [](int p) -> int64_t { return 3 + 30 * (9 - p % 10) / 9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CStreamClock clock;
    const int64_t start = 1000 * kMs;
    std::vector<int64_t> stamps;
    for (int p = 0; p < 125; ++p) {
      const int64_t late = c.lateMs(p) * kMs;
      const auto period = StampPeriods(clock, start + p * 80 * kMs, 1, [&](int) { return late; }, 1.0, p * 80 * kMs);
      stamps.insert(stamps.end(), period.begin(), period.end());
      ASSERT_NEAR(clock.Slope(), 0, 1e-3) << p;
    }
    for (size_t i = 120; i < stamps.size(); ++i)
      EXPECT_NEAR(stamps[i], start + static_cast<int64_t>(i) * 10 * kMs + 3 * kMs, 1 * kMs) << i;
  }
}

// A stream that lost audio (a device opened again, an overrun) starts its
// times again from the next buffer; one that lost a little settles on the
// buffers since within a few seconds.
TEST(StreamClock, StartsAgainAfterLostAudio) {
  const int64_t start = 1000 * kMs;
  CStreamClock lost;
  StampPeriods(lost, start, 10, [](int) { return 2 * kMs; });
  // The next buffer's frames were captured 3 s after the stream's audio says.
  const int64_t resumed = start + 800 * kMs + 3000 * kMs;
  lost.Note(800 * kMs + 10 * kMs, resumed + 10 * kMs + 2 * kMs);
  EXPECT_NEAR(lost.TimeOf(800 * kMs), resumed + 2 * kMs, 0.1 * kMs);

  CStreamClock little;
  StampPeriods(little, start, 100, [](int) { return 2 * kMs; });
  // 100 ms of the device's audio went missing after 8 s.
  const auto after = StampPeriods(little, start + 8100 * kMs, 100, [](int) { return 2 * kMs; }, 1.0, 8000 * kMs);
  EXPECT_NEAR(after.back(), start + 8100 * kMs + 799 * 10 * kMs + 2 * kMs, 0.5 * kMs);
}

std::vector<std::pair<int, int>> Runs(const CRecordingGate& gate, int64_t startNs, int frames) {
  std::vector<std::pair<int, int>> runs;
  gate.ForEachOpenRun(startNs, frames, kRate, [&](int first, int count) { runs.emplace_back(first, count); });
  return runs;
}

// The gate takes the frames captured from the start to the end, less the
// pauses, cut at the frame whose moment falls on them.
TEST(RecordingGate, TakesTheFramesCapturedInOpenTime) {
  CRecordingGate gate;
  const int64_t t0 = 1000 * kMs;
  gate.Start(t0);
  gate.Close(t0 + 100 * kMs + kMs / 4);  // a pause 100.25 ms in
  gate.Open(t0 + 200 * kMs);
  struct Case {
    const char* what;
    int64_t blockStart;
    std::vector<std::pair<int, int>> runs;
  };
  const Case cases[] = {
      {"captured before the start", t0 - 20 * kMs, {}},
      {"across the start", t0 - 5 * kMs, {{240, 240}}},
      {"across the pause (frame 12 lies at 100.25 ms)", t0 + 100 * kMs, {{0, 12}}},
      {"inside the pause", t0 + 150 * kMs, {}},
      {"across the resume", t0 + 195 * kMs, {{240, 240}}},
      {"after the resume", t0 + 300 * kMs, {{0, 480}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Runs(gate, c.blockStart, kBuffer), c.runs) << c.what;
  EXPECT_EQ(gate.EndNs(), 0);

  gate.Close(t0 + 400 * kMs);
  EXPECT_EQ(gate.EndNs(), t0 + 400 * kMs);
  EXPECT_EQ(Runs(gate, t0 + 395 * kMs, kBuffer), (std::vector<std::pair<int, int>>{{0, 240}}));
  // A pause toggled within one block leaves its frames out.
  CRecordingGate quick;
  quick.Start(t0);
  for (int i = 1; i <= 8; ++i) (i % 2 ? quick.Close(t0 + i * kMs) : quick.Open(t0 + i * kMs));
  int taken = 0;
  quick.ForEachOpenRun(t0, kBuffer, kRate, [&](int, int count) { taken += count; });
  EXPECT_EQ(taken, 48 * 4 + (kBuffer - 48 * 8));
}

// A recording of a set length ends there, pauses counted; every source
// takes the same number of frames whatever its blocks' phase.
TEST(RecordingGate, ARecordingOfASetLengthEndsAtItsStartAndLength) {
  CRecordingGate gate;
  const int64_t t0 = 7000 * kMs;
  gate.Start(t0, t0 + 3000 * kMs);
  EXPECT_EQ(gate.EndNs(), t0 + 3000 * kMs);
  for (const int64_t phase : {int64_t{0}, 3 * kMs + 123, 9 * kMs + 999}) {
    int taken = 0;
    for (int64_t at = t0 - phase - 40 * kMs; at < t0 + 3100 * kMs; at += 10 * kMs)
      gate.ForEachOpenRun(at, kBuffer, kRate, [&](int, int count) { taken += count; });
    EXPECT_NEAR(taken, 3 * kRate, 1) << phase;
  }
  gate.Close(t0 + 1000 * kMs);  // stopped before its end
  EXPECT_EQ(gate.EndNs(), t0 + 1000 * kMs);
}

}  // namespace
