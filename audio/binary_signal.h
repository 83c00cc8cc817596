#pragma once
// A wake-up signal between a producer and one consumer thread: a semaphore
// whose count is at most 1, so a release on a set signal changes nothing.
#include <chrono>
#include <condition_variable>
#include <mutex>

class CBinarySignal {
 public:
  void Release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_set) return;
      m_set = true;
    }
    m_cv.notify_one();
  }

  // Waits until the signal is set, then takes it.
  void Acquire() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_set; });
    m_set = false;
  }

  // Takes the signal when it is set within `timeout`; false on time-out.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, timeout, [this] { return m_set; })) return false;
    m_set = false;
    return true;
  }

  // Takes the signal when it is set, without waiting.
  bool TryAcquire() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool was = m_set;
    m_set = false;
    return was;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_set = false;
};
