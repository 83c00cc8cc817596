/*
 * Puts a time moved by hand behind the program's local clock. FakeClock keeps the time as a 64-bit
 * tick count, hands it out as a SYSTEMTIME through Now, and moves by Set or AdvanceMinutes. The
 * count is atomic, so other threads may read the clock while a test moves it.
 */
#pragma once
// A local clock that tests set and move by hand, and helpers that build
// times and windows.
#include <atomic>
#include <cstdint>

#include "app/timer_date.h"

namespace testapp {

inline SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

inline CTimerDate Window(int y, int mo, int d, int h, int mi, int minutes, bool everyday = false) {
  CTimerDate w;
  w.start = At(y, mo, d, h, mi);
  w.durationMs = static_cast<std::int64_t>(minutes) * 60000;
  w.everyday = everyday ? 1 : 0;
  return w;
}

// Installs itself as the local clock for its lifetime.
class FakeClock {
 public:
  explicit FakeClock(const SYSTEMTIME& start) : m_ticks(LocalTimeTicks(start)) {
    SetLocalTimeSource([this] { return Now(); });
  }
  // The installed source captures this, so it has to be removed before the object goes.
  ~FakeClock() { SetLocalTimeSource(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  SYSTEMTIME Now() const {
    auto ticks = static_cast<std::uint64_t>(m_ticks.load());
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME t{};
    FileTimeToSystemTime(&ft, &t);
    return t;
  }
  void Set(const SYSTEMTIME& t) { m_ticks = LocalTimeTicks(t); }
  // A tick is 100 ns, 10000000 to the second: 2 minutes add 1200000000.
  void AdvanceMinutes(std::int64_t minutes) { m_ticks += minutes * 60 * 10000000; }

 private:
  std::atomic<std::int64_t> m_ticks;
};

}  // namespace testapp
