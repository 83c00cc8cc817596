#include "foundation/drop_backlog_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

// An entry with a buffer, as the capture blocks have.
struct Entry {
  int64_t number = -1;
  std::vector<int16_t> samples;
};

using Ring = CDropBacklogRing<Entry>;

bool PushNumber(Ring& ring, int64_t number) {
  return ring.Push([number](Entry& e) {
    e.number = number;
    e.samples.assign(4, static_cast<int16_t>(number));
  });
}

std::vector<int64_t> PopNumbers(Ring& ring, int most = 1 << 30) {
  std::vector<int64_t> seen;
  ring.Pop(most, [&seen](Entry& e) { seen.push_back(e.number); });
  return seen;
}

std::vector<int64_t> Range(int64_t from, int64_t to) {
  std::vector<int64_t> out;
  for (int64_t i = from; i < to; ++i) out.push_back(i);
  return out;
}

}  // namespace

TEST(DropBacklogRing, EntriesComeOutInOrderAcrossManyWrapArounds) {
  Ring ring(5);
  int64_t next = 0, expected = 0;
  // Uneven pushes and pops walk every slot position many times over.
  for (int round = 0; round < 60; ++round) {
    const int pushes = 1 + round % 5;
    for (int i = 0; i < pushes; ++i) ASSERT_TRUE(PushNumber(ring, next++));
    EXPECT_EQ(ring.Size(), pushes);
    for (int64_t n : PopNumbers(ring, 1 + round % 3)) EXPECT_EQ(n, expected++);
    for (int64_t n : PopNumbers(ring)) EXPECT_EQ(n, expected++);
    EXPECT_EQ(ring.Size(), 0);
  }
  EXPECT_EQ(expected, next);
  EXPECT_EQ(ring.Dropped(), 0);
}

TEST(DropBacklogRing, APushOntoAFullRingDropsTheBacklogAndCountsIt) {
  struct Case {
    const char* name;
    int consumedFirst;  // popped before the ring fills
  };
  for (const Case& c : {Case{"fresh", 0}, Case{"after a wrap-around", 7}}) {
    SCOPED_TRACE(c.name);
    Ring ring(10);
    for (int64_t i = 0; i < c.consumedFirst; ++i) PushNumber(ring, -1);
    PopNumbers(ring);
    for (int64_t i = 0; i < 10; ++i) PushNumber(ring, i);
    EXPECT_EQ(ring.Size(), 10);
    EXPECT_EQ(ring.Dropped(), 0);
    EXPECT_TRUE(PushNumber(ring, 10));
    EXPECT_EQ(ring.Size(), 1);  // only the newest is left
    EXPECT_EQ(ring.Dropped(), 10);
    PushNumber(ring, 11);
    EXPECT_EQ(PopNumbers(ring), (std::vector<int64_t>{10, 11}));
    EXPECT_EQ(ring.Dropped(), 10);  // the same count once the consumer has skipped them

    // A second overflow adds to the count; a clear is no drop.
    for (int64_t i = 12; i < 23; ++i) PushNumber(ring, i);
    EXPECT_EQ(ring.Dropped(), 20);
    ring.Clear();
    EXPECT_EQ(ring.Size(), 0);
    EXPECT_EQ(ring.Dropped(), 20);
    PushNumber(ring, 30);
    EXPECT_EQ(PopNumbers(ring), (std::vector<int64_t>{30}));
  }
}

TEST(DropBacklogRing, AnOverflowDuringATakeNeverTouchesTheSlotBeingRead) {
  Ring ring(4);
  for (int64_t i = 0; i < 4; ++i) PushNumber(ring, i);
  std::vector<int64_t> seen, refusedAt;
  int64_t next = 4;
  ring.Pop(1, [&](Entry& e) {
    // The producer runs on while the consumer holds entry 0: the backlog goes,
    // one new entry fits, and further pushes are refused, not written over it.
    for (int i = 0; i < 3; ++i) {
      if (!PushNumber(ring, next)) refusedAt.push_back(next);
      ++next;
    }
    seen.push_back(e.number);
    EXPECT_EQ(e.samples, std::vector<int16_t>(4, 0));
  });
  EXPECT_EQ(seen, (std::vector<int64_t>{0}));
  EXPECT_EQ(refusedAt, (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(PopNumbers(ring), (std::vector<int64_t>{4}));
  EXPECT_EQ(ring.Dropped(), 3 + 2);  // 1..3 dropped with the backlog, 5 and 6 refused
  // Outside a take the dropped entries' slots are free again.
  for (int64_t i = 10; i < 14; ++i) EXPECT_TRUE(PushNumber(ring, i));
  EXPECT_EQ(PopNumbers(ring), Range(10, 14));
}

TEST(DropBacklogRing, PushingReusesTheSlotsAndAllocatesNothing) {
  Ring ring(8);
  ring.ForEachSlot([](Entry& e) { e.samples.reserve(4); });
  std::vector<const int16_t*> buffers;
  ring.ForEachSlot([&buffers](Entry& e) { buffers.push_back(e.samples.data()); });

  int64_t last = -1;
  const auto allocations = testsupport::CountAllocations([&] {
    for (int64_t i = 0; i < 100; ++i) {
      PushNumber(ring, i);  // overflows and wraps many times
      if (i % 3 == 0) ring.PopAll([&last](Entry& e) { last = e.number; });
    }
  });
  EXPECT_EQ(last, 99);
  if (allocations) {
    EXPECT_EQ(*allocations, 0);
  }
  std::vector<const int16_t*> after;
  ring.ForEachSlot([&after](Entry& e) { after.push_back(e.samples.data()); });
  EXPECT_EQ(after, buffers);
}

// One producer and one consumer at full speed: every entry is either taken,
// in order, or counted as dropped.
TEST(DropBacklogRing, ConcurrentSidesLoseNothingUncounted) {
  Ring ring(16);
  constexpr int64_t kEntries = 200000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int64_t i = 0; i < kEntries; ++i) PushNumber(ring, i);
    done = true;
  });
  std::vector<int64_t> seen;
  seen.reserve(kEntries);
  bool ordered = true, intact = true;
  auto take = [&](Entry& e) {
    ordered = ordered && (seen.empty() || e.number > seen.back());
    intact = intact && e.samples == std::vector<int16_t>(4, static_cast<int16_t>(e.number));
    seen.push_back(e.number);
  };
  while (!done) ring.PopAll(take);
  producer.join();
  ring.PopAll(take);
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(intact);
  EXPECT_EQ(static_cast<int64_t>(seen.size()) + ring.Dropped(), kEntries);
}
