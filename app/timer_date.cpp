/*
 * Does the window arithmetic on 64-bit tick counts, converting calendar times to them and back.
 * The end of a window is derived from its start and length, so moving the start moves the whole
 * window.
 */
#include "app/timer_date.h"

std::int64_t LocalTimeTicks(const SYSTEMTIME& time) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&time, &ft)) return 0;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

bool LocalTimeFromTicks(std::int64_t ticks, SYSTEMTIME* time) {
  if (ticks < 0) return false;
  const auto value = static_cast<std::uint64_t>(ticks);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return FileTimeToSystemTime(&ft, time);
}

SYSTEMTIME AddSecondsToSystemTime(const SYSTEMTIME& time, std::int64_t seconds) {
  // Starting from a copy returns the time unchanged when the shifted count does not convert.
  SYSTEMTIME later = time;
  LocalTimeFromTicks(LocalTimeTicks(time) + seconds * 10000000, &later);
  return later;
}

int CTimerDate::Compare(const CTimerDate& other) const {
  const std::int64_t tS = StartTicks(), tE = EndTicks();
  const std::int64_t oS = other.StartTicks(), oE = other.EndTicks();
  if (tS < oE) {
    if (tE < oS) return -2;
    // T 10:00-11:00 against O 10:30-12:00 gives -1; with O ending at 11:00 it gives 4, as equal
    // ends count as reached.
    return tE >= oE ? 4 : -1;
  }
  if (tS < oS || tS > oE) return 2;
  return tE > oE ? 1 : 3;
}

int CTimerDate::GetState(const SYSTEMTIME& now) const {
  const std::int64_t n = LocalTimeTicks(now);
  if (n < StartTicks()) return TIMERDATE_PENDING;
  if (n <= EndTicks()) return TIMERDATE_ACTIVE;
  return TIMERDATE_OVER;
}

SYSTEMTIME* CTimerDate::AddDay() {
  // Going through ticks carries over month and year ends: 31 January 20:00 becomes 1 February
  // 20:00.
  LocalTimeFromTicks(StartTicks() + kTicksPerDay, &start);
  return &start;
}

SYSTEMTIME* CTimerDate::MoveToToday() {
  if (!everyday) return &start;
  SYSTEMTIME today;
  GetLocalTime(&today);
  today.wHour = start.wHour;
  today.wMinute = start.wMinute;
  today.wSecond = start.wSecond;
  today.wMilliseconds = start.wMilliseconds;
  // Only an earlier start moves, so a daily window already set to tomorrow is not pulled back to
  // today.
  if (StartTicks() < LocalTimeTicks(today)) start = today;
  return &start;
}

bool CTimerDate::IsZero() const {
  return start.wYear == 0 && start.wMonth == 0 && start.wDayOfWeek == 0 && start.wDay == 0 &&
         start.wHour == 0 && start.wMinute == 0 && start.wSecond == 0 && start.wMilliseconds == 0 &&
         durationMs == 0;
}
