/*
 * Converts between calendar fields and counts of 100 ns ticks since 1601-01-01, and reads the
 * local clock. Both directions pass through a day count relative to 1970, shifted by kEpoch1601,
 * with the time of day handled apart. No time zone enters the conversions; the clock's localtime_r
 * call applies one. GetLocalTime prefers a replacement function if one is set, which it shares
 * with SetLocalTimeSource under a mutex.
 */
#include "platform/os/local_time.h"

#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

constexpr std::int64_t kTicksPerMs = 10000;
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at their end: January 1970 becomes month
  // index 10 of 1969, with era 4, yoe 369 and doy 306, and the result is 4 * 146097 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  // Rounds towards minus infinity, since plain division would put small negative days in era 0 and
  // make doe wrap as an unsigned value.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

const std::int64_t kEpoch1601 = DaysFromCivil(1601, 1, 1);

std::mutex g_sourceMutex;
std::shared_ptr<std::function<SYSTEMTIME()>> g_source;

}  // namespace

bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  // The month is checked before DaysInMonth, which uses it as a table index. The year limit of
  // 30827 keeps the tick count below 2^63.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour >= 24 || st->wMinute >= 60 ||
      st->wSecond >= 60 || st->wMilliseconds >= 1000) {
    return false;
  }
  std::int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kEpoch1601;
  std::int64_t seconds = days * kSecondsPerDay + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  auto ticks = static_cast<std::uint64_t>(seconds * kTicksPerSecond + st->wMilliseconds * kTicksPerMs);
  ft->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  std::uint64_t ticks = (static_cast<std::uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  if (ticks >= 0x8000000000000000ull) return false;
  auto total = static_cast<std::int64_t>(ticks);
  std::int64_t days = total / (kSecondsPerDay * kTicksPerSecond);
  std::int64_t inDay = total % (kSecondsPerDay * kTicksPerSecond);
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days + kEpoch1601, &year, &month, &day);
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(day);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(inDay / (3600 * kTicksPerSecond));
  st->wMinute = static_cast<WORD>(inDay / (60 * kTicksPerSecond) % 60);
  st->wSecond = static_cast<WORD>(inDay / kTicksPerSecond % 60);
  // Ticks below a millisecond are dropped: 15000 ticks give 1 ms.
  st->wMilliseconds = static_cast<WORD>(inDay / kTicksPerMs % 1000);
  return true;
}

void GetLocalTime(SYSTEMTIME* st) {
  std::shared_ptr<std::function<SYSTEMTIME()>> source;
  {
    // Just the pointer is copied under the lock. The source then runs unlocked, so it may itself
    // call SetLocalTimeSource, and its copy stays alive if another thread replaces it meanwhile.
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    source = g_source;
  }
  if (source) {
    *st = (*source)();
    return;
  }
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  st->wYear = static_cast<WORD>(local.tm_year + 1900);
  st->wMonth = static_cast<WORD>(local.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  st->wDay = static_cast<WORD>(local.tm_mday);
  st->wHour = static_cast<WORD>(local.tm_hour);
  st->wMinute = static_cast<WORD>(local.tm_min);
  // SystemTimeToFileTime refuses second 60, so it is given as 59.
  st->wSecond = static_cast<WORD>(local.tm_sec < 60 ? local.tm_sec : 59);  // leap second
  st->wMilliseconds = static_cast<WORD>(now.tv_usec / 1000);
}

void SetLocalTimeSource(std::function<SYSTEMTIME()> source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  // An empty function is stored as null, which GetLocalTime takes to mean the system clock.
  g_source = source ? std::make_shared<std::function<SYSTEMTIME()>>(std::move(source)) : nullptr;
}
