#pragma once
// A bounded queue from one producer thread to one consumer thread that takes
// no lock and, once made, allocates nothing: entries live in slots made up
// front and are written and read in place. A push onto a full queue first
// drops the whole backlog, so a consumer that fell behind loses what it had
// not taken instead of the queue growing; every dropped entry is counted.
//
// Positions only grow; the entry at position p lives in slot p % (capacity + 1).
// Dropping the backlog moves a drop mark to the producer's position; the
// consumer skips to the mark (counting what it skips) when it next takes.
// The slots of dropped entries are written again only once the consumer has
// been seen outside a take after the drop, because its next take starts past
// them; until then a push that finds no free slot is refused and counted.
// Several producers may share a ring when they push under a lock of their own.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

template <class T>
class CDropBacklogRing {
 public:
  explicit CDropBacklogRing(int capacity = 0) { Reset(capacity); }
  CDropBacklogRing(const CDropBacklogRing&) = delete;
  CDropBacklogRing& operator=(const CDropBacklogRing&) = delete;

  // `capacity` entries at most, every slot a new T, counters cleared. Only
  // while neither side runs.
  void Reset(int capacity) {
    m_capacity = static_cast<uint64_t>(std::max(capacity, 0));
    m_slots.clear();
    m_slots.resize(static_cast<size_t>(m_capacity + 1));
    m_write.store(0);
    m_read.store(0);
    m_mark.store(0);
    m_producerMark = 0;
    m_reusableFrom = 0;
    m_reading.store(false);
    m_skipped.store(0);
    m_refused.store(0);
  }

  int Capacity() const { return static_cast<int>(m_capacity); }

  // Every slot, to size what it holds. Only while neither side runs.
  template <class Fn>
  void ForEachSlot(Fn&& fn) {
    for (T& slot : m_slots) fn(slot);
  }

  // Producer: `fill(T& slot)` writes the new entry in place. False when the
  // entry could not be queued (counted as dropped).
  template <class Fill>
  bool Push(Fill&& fill) {
    if (m_capacity == 0) {
      m_refused.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    const uint64_t write = m_write.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_seq_cst);
    if (write - std::max(read, m_producerMark) >= m_capacity) {
      m_producerMark = write;  // the whole backlog goes
      m_mark.store(write, std::memory_order_seq_cst);
    }
    // Seen outside a take after the mark was set: its next take starts at the mark.
    if (!m_reading.load(std::memory_order_seq_cst)) m_reusableFrom = m_producerMark;
    if (write - std::max(read, m_reusableFrom) >= m_slots.size()) {
      m_refused.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    fill(m_slots[static_cast<size_t>(write % m_slots.size())]);
    m_write.store(write + 1, std::memory_order_release);
    return true;
  }

  // Consumer: hands at most `most` queued entries, oldest first, to
  // `take(T& slot)`, which may read and change the slot; answers how many.
  template <class Take>
  int Pop(int most, Take&& take) {
    int counted = 0;
    return PopWhile([&](const T&) { return counted++ < most; }, take);
  }
  // Consumer: hands queued entries, oldest first, to `take(T& slot)` while
  // `due(const T& slot)` accepts them; the first it refuses stays queued,
  // with all after it. Answers how many were taken.
  template <class Due, class Take>
  int PopWhile(Due&& due, Take&& take) {
    m_reading.store(true, std::memory_order_seq_cst);
    uint64_t read = SkipDropped();
    const uint64_t write = m_write.load(std::memory_order_acquire);
    int taken = 0;
    for (; read < write; ++read, ++taken) {
      T& slot = m_slots[static_cast<size_t>(read % m_slots.size())];
      if (!due(slot)) break;
      take(slot);
      m_read.store(read + 1, std::memory_order_seq_cst);
    }
    m_reading.store(false, std::memory_order_seq_cst);
    return taken;
  }
  template <class Take>
  int PopAll(Take&& take) {
    return Pop(INT_MAX, take);
  }
  // Consumer: hands every queued entry, oldest first, to `look(const T&
  // slot)` and leaves them queued; answers how many. A Pop of that many
  // then takes the same entries.
  template <class Look>
  int Peek(Look&& look) {
    m_reading.store(true, std::memory_order_seq_cst);
    const uint64_t read = SkipDropped();
    const uint64_t write = m_write.load(std::memory_order_acquire);
    for (uint64_t at = read; at < write; ++at) look(static_cast<const T&>(m_slots[static_cast<size_t>(at % m_slots.size())]));
    m_reading.store(false, std::memory_order_seq_cst);
    return static_cast<int>(write - read);
  }

  // Consumer: forgets every queued entry; entries dropped by a full queue
  // before are still counted, the forgotten ones are not.
  void Clear() {
    m_reading.store(true, std::memory_order_seq_cst);
    SkipDropped();
    m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_seq_cst);
    m_reading.store(false, std::memory_order_seq_cst);
  }

  // Entries queued. Any thread; a snapshot while the two sides run.
  int Size() const {
    const uint64_t read = m_read.load(std::memory_order_seq_cst);
    const uint64_t mark = m_mark.load(std::memory_order_seq_cst);
    const uint64_t write = m_write.load(std::memory_order_seq_cst);
    const uint64_t head = std::max(read, mark);
    return write > head ? static_cast<int>(write - head) : 0;
  }

  // Entries dropped so far: by full queues and by refused pushes. Any
  // thread; exact once the consumer has taken after the last drop, and
  // never more than the truth in between.
  int64_t Dropped() const {
    const uint64_t skipped = m_skipped.load(std::memory_order_acquire);
    const uint64_t read = m_read.load(std::memory_order_seq_cst);
    const uint64_t mark = m_mark.load(std::memory_order_seq_cst);
    const uint64_t pending = mark > read ? mark - read : 0;
    return static_cast<int64_t>(skipped + pending + m_refused.load(std::memory_order_relaxed));
  }

 private:
  // Consumer, inside a take: moves the read position to the drop mark.
  uint64_t SkipDropped() {
    uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint64_t mark = m_mark.load(std::memory_order_seq_cst);
    if (read < mark) {
      m_read.store(mark, std::memory_order_seq_cst);
      m_skipped.fetch_add(mark - read, std::memory_order_release);
      read = mark;
    }
    return read;
  }

  uint64_t m_capacity = 0;
  std::vector<T> m_slots;  // capacity + 1: the one the consumer may be reading stays out of reach
  std::atomic<uint64_t> m_write{0};  // the producer's next position
  std::atomic<uint64_t> m_read{0};   // the consumer's next position
  std::atomic<uint64_t> m_mark{0};   // entries before it were dropped
  uint64_t m_producerMark = 0;       // the producer's copy of m_mark
  uint64_t m_reusableFrom = 0;       // the producer's: slots before it are free again
  std::atomic<bool> m_reading{false};
  std::atomic<uint64_t> m_skipped{0};
  std::atomic<uint64_t> m_refused{0};
};
