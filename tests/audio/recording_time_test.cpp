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

// A device that captures from `startNs` on and hands its buffers on a period
// of eight at a time, each period `latencyNs(period)` after its last frame.
// Answers when each buffer's first frame was captured as the clock tells it
// once a period's last buffer is in.
template <typename Latency>
std::vector<int64_t> StampPeriods(CStreamClock& clock, int64_t startNs, int periods, Latency latencyNs,
                                  double rateScale = 1.0) {
  std::vector<int64_t> stamps;
  for (int p = 0; p < periods; ++p) {
    const int64_t periodEnd = startNs + static_cast<int64_t>((p + 1) * 80 * kMs * rateScale);
    std::vector<int64_t> positions;
    for (int b = 0; b < 8; ++b) positions.push_back(clock.Note(kBuffer, kRate, periodEnd + latencyNs(p) + b * 20000));
    for (const int64_t position : positions) stamps.push_back(clock.StartNs() + position);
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

// A device whose clock runs slow is followed; a stream that lost audio (a
// device opened again, an overrun) starts its times again from the next buffer.
TEST(StreamClock, FollowsASlowDeviceAndStartsAgainAfterLostAudio) {
  CStreamClock slow;
  const int64_t start = 1000 * kMs;
  // 200 ppm slow over 100 s of 80 ms periods.
  const auto stamps = StampPeriods(slow, start, 1250, [](int) { return 3 * kMs; }, 1.0 + 200e-6);
  const int64_t lastPeriodEnd = start + static_cast<int64_t>(1250 * 80 * kMs * (1.0 + 200e-6));
  EXPECT_NEAR(stamps.back() + 10 * kMs, lastPeriodEnd + 3 * kMs, 1 * kMs);

  CStreamClock lost;
  StampPeriods(lost, start, 10, [](int) { return 2 * kMs; });
  // The next buffer's frames were captured 3 s after the stream's audio says.
  const int64_t resumed = start + 800 * kMs + 3000 * kMs;
  const int64_t position = lost.Note(kBuffer, kRate, resumed + 10 * kMs + 2 * kMs);
  EXPECT_NEAR(lost.StartNs() + position, resumed + 2 * kMs, 0.1 * kMs);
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
