#include "audio/capture_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr int kFrames = 441;  // 10 ms
constexpr int kChannels = 2;

CCaptureFormat Format() { return {kRate, kFrames, kChannels}; }

// Records what reaches the sink.
class RecordingSink : public IProcessCapture {
 public:
  struct Seen {
    int16_t first;
    int frames, channels, rate, key;
    bool silent;
    steady_clock::time_point at;
  };

  int OnData(CCaptureBlock* block) override {
    bool silent = true;
    for (int16_t s : block->samples) silent = silent && s == 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back({block->samples.empty() ? int16_t(0) : block->samples[0], block->frames,
                     block->channels, block->sampleRate, block->sourceKey, silent, steady_clock::now()});
    if (block->sampleRate > 0) ms_ += 1000.0 * block->frames / block->sampleRate;
    m_changed.notify_all();
    return 0;
  }

  struct Prepared {
    int key;
    size_t samples;
    size_t blocksBefore;  // blocks that had come when it was called
  };
  void PrepareBlocks(int key, size_t samples) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    prepared_.push_back({key, samples, m_seen.size()});
  }
  std::vector<Prepared> Preparations() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return prepared_;
  }

  std::vector<Seen> Blocks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }
  // The device's blocks alone: a test thread held back longer than a gap
  // (a busy machine) rightly gets silence in between.
  std::vector<Seen> Real() {
    std::vector<Seen> real;
    for (const Seen& seen : Blocks())
      if (!seen.silent) real.push_back(seen);
    return real;
  }
  double Ms() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ms_;
  }
  // Waits (bounded, far beyond need) until at least `count` blocks arrived;
  // with `real`, blocks of the device.
  bool WaitForBlocks(size_t count, milliseconds timeout = 60s, bool real = false) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
      return static_cast<size_t>(std::count_if(m_seen.begin(), m_seen.end(), [&](const Seen& seen) {
               return !real || !seen.silent;
             })) >= count;
    });
  }
  bool WaitForReal(size_t count) { return WaitForBlocks(count, 60s, true); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Seen> m_seen;
  std::vector<Prepared> prepared_;
  double ms_ = 0;
};

std::vector<int16_t> Block(int16_t value) { return std::vector<int16_t>(kFrames * kChannels, value); }

// How much sooner than `gap` after the device's block before it any silent
// block came, in microseconds (zero: none did). Silence only fills a
// gap of the device's own, however late a busy machine ran the test.
microseconds::rep SilenceSoonerThan(const std::vector<RecordingSink::Seen>& seen, milliseconds gap) {
  microseconds::rep worst = 0;
  const RecordingSink::Seen* lastReal = nullptr;
  for (const auto& block : seen) {
    if (!block.silent) {
      lastReal = &block;
    } else if (lastReal) {
      worst = std::max(worst, duration_cast<microseconds>(gap - (block.at - lastReal->at)).count());
    }
  }
  return worst;
}

}  // namespace

TEST(CapturePump, AFullQueueIsEmptiedBeforeTheNextBlock) {
  CCapturePump pump;
  const std::vector<int16_t> block = Block(7);
  for (int i = 0; i < CCapturePump::kCapacity; ++i)
    pump.Push(block.data(), kFrames, kChannels, kRate, 0);
  EXPECT_EQ(pump.Queued(), CCapturePump::kCapacity);
  EXPECT_EQ(pump.DroppedBlocks(), 0);
  pump.Push(block.data(), kFrames, kChannels, kRate, 0);
  EXPECT_EQ(pump.Queued(), 1);
  EXPECT_EQ(pump.DroppedBlocks(), CCapturePump::kCapacity);
}

// The device side of the pump: sized when the stream opens, it neither
// allocates nor loses samples, also for a buffer larger than a ring block.
// The sink is told the blocks' size before the first one comes.
TEST(CapturePump, PushAllocatesNothingAndSpreadsALargeBufferOverBlocksInOrder) {
  RecordingSink sink;
  CCapturePump pump;
  pump.PrepareRing(kFrames * kChannels);
  const std::vector<int16_t> block = Block(5);
  std::vector<int16_t> large(3 * kFrames * kChannels);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<int16_t>(i / (kFrames * kChannels) + 1);

  const auto allocations = testsupport::CountAllocations([&] {
    for (int i = 0; i < 3 * CCapturePump::kCapacity; ++i)  // wraps and overflows
      pump.Push(block.data(), kFrames, kChannels, kRate, SOURCE_MIC);
    pump.Push(nullptr, kFrames, kChannels, kRate, SOURCE_MIC);  // a buffer without samples: silence
    pump.Push(large.data(), 3 * kFrames, kChannels, kRate, SOURCE_MIC);
  });
  if (allocations) {
    EXPECT_EQ(*allocations, 0);
  }
  EXPECT_GT(pump.DroppedBlocks(), 0);

  pump.Clear();
  pump.Push(large.data(), 3 * kFrames, kChannels, kRate, SOURCE_MIC);
  EXPECT_EQ(pump.Queued(), 3);
  pump.SetSink(&sink, SOURCE_MIC);
  pump.Arm();
  pump.StartThread(Format);
  ASSERT_TRUE(sink.WaitForBlocks(3));
  pump.RequestStop();
  pump.Join();
  const auto seen = sink.Blocks();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].first, i + 1);
    EXPECT_EQ(seen[i].frames, kFrames);
    EXPECT_FALSE(seen[i].silent);
  }
  const auto prepared = sink.Preparations();
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(prepared[0].key, SOURCE_MIC);
  EXPECT_EQ(prepared[0].samples, static_cast<size_t>(kFrames * kChannels));
  EXPECT_EQ(prepared[0].blocksBefore, 0u);
}

TEST(CapturePump, DeliversQueuedBlocksInOrderAndOnlyToASink) {
  RecordingSink sink;
  CCapturePump pump;
  pump.SetSink(&sink, SOURCE_SYSTEM);
  pump.Arm();
  // Blocks queued before the thread runs are delivered too.
  for (int16_t v = 1; v <= 3; ++v) {
    const auto block = Block(v);
    pump.Push(block.data(), kFrames, kChannels, kRate, SOURCE_SYSTEM);
  }
  pump.StartThread(Format);
  for (int16_t v = 4; v <= 6; ++v) {
    const auto block = Block(v);
    pump.Push(block.data(), kFrames, kChannels, kRate, SOURCE_SYSTEM);
  }
  ASSERT_TRUE(sink.WaitForReal(6));
  const auto seen = sink.Real();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seen[i].first, i + 1);
    EXPECT_EQ(seen[i].frames, kFrames);
    EXPECT_EQ(seen[i].channels, kChannels);
    EXPECT_EQ(seen[i].rate, kRate);
    EXPECT_EQ(seen[i].key, SOURCE_SYSTEM);
  }

  // Without a sink the blocks are dropped; capture goes on.
  pump.SetSink(nullptr, SOURCE_SYSTEM);
  const auto dropped = Block(99);
  pump.Push(dropped.data(), kFrames, kChannels, kRate, SOURCE_SYSTEM);
  // A block leaves the queue only once it was handed on (here: to no sink).
  const auto deadline = steady_clock::now() + 60s;
  while (pump.Queued() > 0 && steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(pump.Queued(), 0);
  pump.SetSink(&sink, SOURCE_SYSTEM);
  const auto after = Block(100);
  pump.Push(after.data(), kFrames, kChannels, kRate, SOURCE_SYSTEM);
  ASSERT_TRUE(sink.WaitForReal(7));
  EXPECT_EQ(sink.Real()[6].first, 100);

  pump.RequestStop();
  pump.Join();
  EXPECT_FALSE(pump.ThreadRunning());
  EXPECT_EQ(pump.Queued(), 0);
}

TEST(CapturePump, SilenceFollowsTheClockUntilTheDeviceDeliversAgain) {
  RecordingSink sink;
  CCapturePump pump;
  pump.SetSink(&sink, SOURCE_MIC);
  pump.Arm();
  const auto start = steady_clock::now();
  pump.StartThread(Format);

  // Nothing arrives: silent blocks of the stream's format, as long as the
  // wall clock since the capture thread began. Never ahead of the clock;
  // behind it by a buffer plus scheduling slack. A busy machine may start
  // the thread late, so its clock is taken as late as the silence allows:
  // no silent block came before its stream's length after that moment.
  std::this_thread::sleep_for(800ms);
  auto threadClockMs = [&] {
    steady_clock::time_point latestStart = steady_clock::now();
    double streamMs = 0;
    for (const auto& seen : sink.Blocks()) {
      streamMs += 1000.0 * seen.frames / seen.rate;
      latestStart = std::min(latestStart, seen.at - duration_cast<steady_clock::duration>(
                                                        duration<double, std::milli>(streamMs)));
    }
    return duration<double, std::milli>(steady_clock::now() - std::max(latestStart, start)).count();
  };
  auto elapsedMs = [&] { return duration<double, std::milli>(steady_clock::now() - start).count(); };
  bool caughtUp = false;
  for (const auto limit = steady_clock::now() + 30s; !caughtUp && steady_clock::now() < limit;) {
    const double before = threadClockMs();
    const double silentMs = sink.Ms();
    const double after = elapsedMs();
    EXPECT_LE(silentMs, after + 10.0);
    caughtUp = silentMs >= before - 120.0;
    if (!caughtUp) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(caughtUp) << "the silence stayed behind the clock";
  const auto silent = sink.Blocks();
  ASSERT_FALSE(silent.empty());
  for (const auto& seen : silent) {
    EXPECT_TRUE(seen.silent);
    EXPECT_EQ(seen.frames, kFrames);
    EXPECT_EQ(seen.channels, kChannels);
    EXPECT_EQ(seen.key, SOURCE_MIC);
  }

  // Real blocks at the device's pace: all delivered, no silence between them.
  const size_t before = silent.size();
  for (int i = 0; i < 20; ++i) {
    const auto block = Block(static_cast<int16_t>(1000 + i));
    pump.Push(block.data(), kFrames, kChannels, kRate, SOURCE_MIC);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(sink.WaitForReal(20));
  pump.RequestStop();
  pump.Join();
  const auto seen = sink.Blocks();
  std::vector<int16_t> real;
  for (size_t i = before; i < seen.size(); ++i)
    if (!seen[i].silent) real.push_back(seen[i].first);
  ASSERT_EQ(real.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(real[i], 1000 + i);
  // Between them silence only where the pushes themselves left a gap.
  const std::vector<RecordingSink::Seen> fromFirstReal(seen.begin() + static_cast<long>(before), seen.end());
  EXPECT_LE(SilenceSoonerThan(fromFirstReal, CCapturePump::kEmptyWaits * 10ms), 0);
}

// A stream that tells no format gets no silence made up for it: the capture
// thread takes the device for silent and then asks for the format again now
// and then (the second ask is the marker: by then it has been through its
// silence's turns with no format for a second).
TEST(CapturePump, AStreamWithoutFormatGivesNoSilence) {
  RecordingSink sink;
  CCapturePump pump;
  pump.SetSink(&sink, SOURCE_MIC);
  pump.Arm();
  std::counting_semaphore<> asked{0};
  pump.StartThread([&asked] {
    asked.release();
    return CCaptureFormat{};
  });
  ASSERT_TRUE(asked.try_acquire_for(60s));  // at the start
  ASSERT_TRUE(asked.try_acquire_for(60s));  // after a second of silence's turns
  EXPECT_TRUE(pump.Silent());
  pump.RequestStop();
  pump.Join();
  EXPECT_TRUE(sink.Blocks().empty());
}

// A device with a period of eight buffers hands them on together: the sink
// gets every block in order, about once a period (the capture thread wakes
// once for all eight), and no silence fills the wait between periods, also
// when one comes late. Only several periods without a block make silence.
TEST(CapturePump, APeriodOfBuffersIsHandedOnTogetherWithoutSilenceBetween) {
  constexpr int kPerPeriod = 8;
  constexpr int kPeriods = 12;
  RecordingSink sink;
  CCapturePump pump;
  pump.SetSink(&sink, SOURCE_MIC);
  pump.Arm();
  pump.StartThread([] { return CCaptureFormat{kRate, kFrames, kChannels, kPerPeriod}; });
  const auto start = steady_clock::now();
  int16_t value = 1;
  for (int period = 0; period < kPeriods; ++period) {
    // The fifth period comes half a period late, the sixth as much early.
    const auto due = start + (period + 1) * 80ms + (period == 4 ? 40ms : 0ms);
    std::this_thread::sleep_until(due);
    for (int i = 0; i < kPerPeriod; ++i) {
      const auto block = Block(value++);
      pump.Push(block.data(), kFrames, kChannels, kRate, SOURCE_MIC);
    }
  }
  ASSERT_TRUE(sink.WaitForReal(kPeriods * kPerPeriod));
  const auto real = sink.Real();
  int handOvers = 0;
  for (size_t i = 0; i < real.size(); ++i) {
    EXPECT_EQ(real[i].first, static_cast<int16_t>(i + 1));
    if (i == 0 || real[i].at - real[i - 1].at > 20ms) ++handOvers;
  }
  // A loaded machine may split a period now and then, never deliver block by block.
  EXPECT_LE(handOvers, kPeriods + 3);
  // The pump tells the period the device delivers in, not one buffer's length.
  EXPECT_GE(pump.DeliveryNs(), duration_cast<nanoseconds>(40ms).count());
  EXPECT_LE(pump.DeliveryNs(), duration_cast<nanoseconds>(90ms).count());

  // The device stops: no silence for a few periods, then silence that keeps
  // up with the clock. Nor any between the periods, the late one included
  // (unless a busy machine held the pushes back as long).
  ASSERT_TRUE(sink.WaitForBlocks(sink.Blocks().size() + kPerPeriod));
  pump.RequestStop();
  pump.Join();
  const auto seen = sink.Blocks();
  EXPECT_TRUE(seen.back().silent);
  EXPECT_LE(SilenceSoonerThan(seen, CCapturePump::kSilentPeriods * 80ms), 0);
}
