#pragma once
// A wake-up signal between a producer and one consumer thread: a semaphore
// whose count is at most 1, so a release on a set signal changes nothing.
// Releasing takes no lock and allocates nothing (an atomic flag and, when it
// was clear, a POSIX semaphore post), so a device callback may release it.
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>

class CBinarySignal {
 public:
  CBinarySignal() { sem_init(&m_semaphore, 0, 0); }
  ~CBinarySignal() { sem_destroy(&m_semaphore); }
  CBinarySignal(const CBinarySignal&) = delete;
  CBinarySignal& operator=(const CBinarySignal&) = delete;

  void Release() {
    // Only the release that sets the flag posts, so the count stays at most 1.
    if (!m_set.exchange(true, std::memory_order_acq_rel)) sem_post(&m_semaphore);
  }

  // Waits until the signal is set, then takes it.
  void Acquire() {
    while (sem_wait(&m_semaphore) != 0) {
      if (errno != EINTR) return;
    }
    Taken();
  }

  // Takes the signal when it is set within `timeout`; false on time-out.
  bool WaitFor(std::chrono::nanoseconds timeout) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long ns = timeout.count() > 0 ? timeout.count() : 0;
    deadline.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(ns % 1000000000LL);
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (sem_clockwait(&m_semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
      if (errno != EINTR) return false;
    }
    Taken();
    return true;
  }

  // Takes the signal when it is set, without waiting.
  bool TryAcquire() {
    if (sem_trywait(&m_semaphore) != 0) return false;
    Taken();
    return true;
  }

 private:
  // After the count was taken. An exchange, so that whatever the last
  // release published is visible to the taker.
  void Taken() { m_set.exchange(false, std::memory_order_acq_rel); }

  std::atomic<bool> m_set{false};
  sem_t m_semaphore;
};
