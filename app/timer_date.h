#pragma once
// The time window of a scheduled recording: a local start, a length and a
// flag that repeats it every day. Times are compared on the FILETIME scale
// (100 ns units); a start that does not convert counts as 0.
//
// Ordering: a window is "before" another exactly when it ends strictly
// before the other starts, so in a map two windows that overlap or merely
// touch are one key. That is a strict weak ordering only while no two stored
// windows overlap, which every insertion checks first.
#include <cassert>
#include <cstdint>

#include "platform/os/local_time.h"

constexpr int TIMERDATE_PENDING = 2;  // now is before the start
constexpr int TIMERDATE_ACTIVE = 4;   // start <= now <= end
constexpr int TIMERDATE_OVER = -2;    // now is after the end

constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kTicksPerDay = 864000000000;

// A local time on the FILETIME scale; 0 when it does not convert.
std::int64_t LocalTimeTicks(const SYSTEMTIME& time);
// The local time of a FILETIME value; false (and *time untouched) when it
// does not convert.
bool LocalTimeFromTicks(std::int64_t ticks, SYSTEMTIME* time);
// `seconds` later (earlier when negative), on the FILETIME scale.
SYSTEMTIME AddSecondsToSystemTime(const SYSTEMTIME& time, std::int64_t seconds);

struct CTimerDate {
  std::uint8_t everyday = 0;
  SYSTEMTIME start{};  // local; wDayOfWeek plays no part in any computation
  std::int64_t durationMs = 0;

  std::int64_t StartTicks() const { return LocalTimeTicks(start); }
  std::int64_t EndTicks() const { return StartTicks() + durationMs * kTicksPerMillisecond; }

  // The relation of this window T to O:
  //  -2 T ends before O starts; -1 they overlap and T ends first;
  //   4 they overlap and T reaches at least to O's end;
  //   2 T starts after O has ended; 1 / 3 T starts exactly at O's end and
  //   goes on past it / has no length.
  int Compare(const CTimerDate& other) const;

  int GetState(const SYSTEMTIME& now) const;

  // Moves the start exactly one day on (the day of week renewed).
  SYSTEMTIME* AddDay();
  // A daily window that starts before today's occurrence of its time of day
  // moves to today; anything else stays.
  SYSTEMTIME* MoveToToday();

  bool IsZero() const;
};

struct CTimerDateLess {
  bool operator()(const CTimerDate& a, const CTimerDate& b) const { return a.Compare(b) == -2; }
};

// Debug check of what the ordering relies on: no two keys of a window map
// overlap or touch.
template <class WindowMap>
void AssertWindowsApart([[maybe_unused]] const WindowMap& map) {
#ifndef NDEBUG
  const CTimerDate* previous = nullptr;
  for (const auto& entry : map) {
    assert(!previous || previous->Compare(entry.first) == -2);
    previous = &entry.first;
  }
#endif
}
