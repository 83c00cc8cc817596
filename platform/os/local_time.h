#pragma once
// Local calendar time on the Windows FILETIME scale (100 ns since 1601-01-01),
// converted as plain civil dates without any time-zone shift, and the local
// clock, which tests can replace so that scheduling runs without waiting.
#include <functional>

#include "platform/os/win_types.h"

struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

// False (and *fileTime untouched) unless year 1601-30827, month 1-12, a day
// of that month, hour < 24, minute < 60, second < 60, milliseconds < 1000.
bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Fills every field, the day of the week included (0 = Sunday). False for a
// time past the representable range.
bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// The local time now, from the clock below.
void GetLocalTime(SYSTEMTIME* systemTime);

// Replaces the clock that GetLocalTime reads; an empty function restores the
// system's local time. Tests only; the source may be called from any thread.
void SetLocalTimeSource(std::function<SYSTEMTIME()> source);
