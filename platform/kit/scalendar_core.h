#pragma once
// Calendar arithmetic of the kit's date controls (Gregorian, years 1600 to
// 6999). Outside that range a year is never leap, has no month lengths and
// no weekdays.

namespace SOUI {

class SCalendarCore {
 public:
  static constexpr int kMinYear = 1600;
  static constexpr int kMaxYear = 6999;

  static bool IsLeapYear(int year);
  // Month 1..12 and a day the month has (February 29 only in leap years).
  static bool DateCheck(int year, int month, int day);
  // Day of the year counted from 1; 0 for an invalid date.
  static int GetDayOfYear(int year, int month, int day);
  // 28..31; 0 for a year outside the range or an invalid month.
  static int GetDaysOfMonth(int year, int month);
  // 0 Sunday .. 6 Saturday; -1 for an invalid date or a year outside the range.
  static int GetDayOfWeek(int year, int month, int day);
};

}  // namespace SOUI
