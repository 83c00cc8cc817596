/*
 * Converts a task's length between the texts of its hour, minute and second fields and one total,
 * and filters what is typed into a field. Texts go through DurationFieldValue, so they share its
 * handling of blank, malformed and oversized numbers. A field's limit is applied in
 * FilterDurationText alone, so the totals accept larger fields.
 */
#include "ui/dialogs/task_duration.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>

#include "foundation/text_format.h"

int DurationFieldValue(const std::wstring& text) {
  // wcstol sets errno only on an error, so an older value must be cleared first.
  errno = 0;
  const long value = std::wcstol(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return value < 0 ? INT_MIN : INT_MAX;
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

std::wstring DurationFieldText(int value) { return FormatWString(L"%02d", value); }

// 3725000 ms is 3725 s: 1 hour, then 125 s left, which give 2 minutes and 5 seconds.
CDurationFields SplitDurationMs(std::int64_t ms) {
  const std::int64_t seconds = ms / 1000;
  CDurationFields f;
  f.hours = static_cast<int>(ms / 3600000);
  f.minutes = static_cast<int>(seconds % 3600 / 60);
  f.seconds = static_cast<int>(seconds % 3600 % 60);
  return f;
}

std::int64_t DurationMsOf(const std::wstring& hours, const std::wstring& minutes, const std::wstring& seconds) {
  // Wider than the fields' two digits need, so a pasted long number cannot
  // overflow either.
  return static_cast<std::int64_t>(DurationFieldValue(hours)) * 3600000 +
         static_cast<std::int64_t>(DurationFieldValue(minutes)) * 60000 +
         static_cast<std::int64_t>(DurationFieldValue(seconds)) * 1000;
}

CDurationFields StepDurationFields(const std::wstring& hours, const std::wstring& minutes,
                                   const std::wstring& seconds, int delta) {
  std::int64_t total = static_cast<std::int64_t>(DurationFieldValue(hours)) * 3600 +
                       static_cast<std::int64_t>(DurationFieldValue(minutes)) * 60 + DurationFieldValue(seconds) +
                       delta;
  // Stepping the total carries between fields: 01:00:00 less one second is 3599, which splits into
  // 00:59:59.
  total = std::clamp<std::int64_t>(total, 0, kDurationSpinMaxSeconds);
  CDurationFields f;
  f.hours = static_cast<int>(total / 3600);
  f.minutes = static_cast<int>(total % 3600 / 60);
  f.seconds = static_cast<int>(total % 60);
  return f;
}

CDurationTextChange FilterDurationText(const std::wstring& text, const std::wstring& lastAccepted, int limit) {
  if (text.find_first_of(L".,-") != std::wstring::npos) return {lastAccepted, lastAccepted};
  if (DurationFieldValue(text) <= limit) return {text, text};
  return {L"01", L"01"};
}
