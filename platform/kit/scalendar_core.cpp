/*
 * Works out leap years, month lengths and weekdays by plain integer arithmetic, without state.
 * Month lengths and weekdays both build on GetDayOfYear.
 */
#include "platform/kit/scalendar_core.h"

namespace SOUI {
namespace {
bool InRange(int year) { return year >= SCalendarCore::kMinYear && year <= SCalendarCore::kMaxYear; }
}  // namespace

bool SCalendarCore::IsLeapYear(int year) {
  if (!InRange(year)) return false;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool SCalendarCore::DateCheck(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (month == 4 || month == 6 || month == 9 || month == 11) return day <= 30;
  if (month == 2) return day <= (IsLeapYear(year) ? 29 : 28);
  return true;
}

int SCalendarCore::GetDayOfYear(int year, int month, int day) {
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (!DateCheck(year, month, day)) return 0;
  return kBefore[month - 1] + day + (month > 2 && IsLeapYear(year) ? 1 : 0);
}

int SCalendarCore::GetDaysOfMonth(int year, int month) {
  if (!InRange(year) || month < 1 || month > 12) return 0;
  if (month == 12) return 31;
  // Subtracts the first days of neighbouring months: for February 2024, 61 - 32 = 29. December has
  // no month 13 to subtract from.
  return GetDayOfYear(year, month + 1, 1) - GetDayOfYear(year, month, 1);
}

int SCalendarCore::GetDayOfWeek(int year, int month, int day) {
  if (!InRange(year) || !DateCheck(year, month, day)) return -1;
  int y = year - 1;
  int d = GetDayOfYear(year, month, day);
  // Each full year moves the weekday by one, each leap year by one more. For 1 January 2024: 2023
  // + 505 - 20 + 5 + 1 = 2514, and 2514 % 7 = 1, a Monday.
  return (y + y / 4 - y / 100 + y / 400 + d) % 7;
}

}  // namespace SOUI
