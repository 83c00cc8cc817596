#pragma once
// The length of a new scheduled task as the task editor shows it: three
// edits of at most two digits for hours, minutes and seconds, and two spin
// buttons that move the whole length by a second.
#include <cstdint>
#include <string>

inline constexpr int kDurationHourLimit = 23;
inline constexpr int kDurationMinuteLimit = 59;  // minutes and seconds
inline constexpr int kDurationSpinMaxSeconds = 86400;
// The length a new task gets while none is stored.
inline constexpr int kDefaultTaskDurationMs = 600000;

struct CDurationFields {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

// A field's text as a number by the C library's rules (leading blanks and a
// sign taken, trailing text ignored); no number at all is 0.
int DurationFieldValue(const std::wstring& text);
// "%02d".
std::wstring DurationFieldText(int value);

// Whole hours, then the minutes and seconds of what is left of the hour.
CDurationFields SplitDurationMs(std::int64_t ms);
std::int64_t DurationMsOf(const std::wstring& hours, const std::wstring& minutes, const std::wstring& seconds);

// One spin step (+1 or -1 second) on the fields' texts, kept within
// 0 .. 24:00:00.
CDurationFields StepDurationFields(const std::wstring& hours, const std::wstring& minutes,
                                   const std::wstring& seconds, int delta);

// What one change of a field's text leads to.
struct CDurationTextChange {
  std::wstring shown;     // the edit's text afterwards
  std::wstring accepted;  // the field's last accepted text afterwards
};

// A text holding ".", "," or "-" gives the last accepted text back; a value
// up to `limit` (an empty text too) is accepted as it stands; a larger one
// becomes "01".
CDurationTextChange FilterDurationText(const std::wstring& text, const std::wstring& lastAccepted, int limit);
