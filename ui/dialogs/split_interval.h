#pragma once
// The split interval of the general settings page: minutes as the user types
// them in the edit, milliseconds in the settings record.
#include <cstdint>
#include <string>

inline constexpr std::int64_t kMinSplitMs = 6000;           // 0.1 minutes
inline constexpr std::int64_t kMaxSplitMs = 5999940000;     // 99999 minutes

// What one change of the edit's text leads to.
struct CSplitTextChange {
  std::wstring shown;       // the edit's text afterwards
  std::int64_t splitMs = 0;  // the record's split length afterwards
  bool remember = false;    // `shown` becomes the last accepted text
};

// The text typed into the edit, and the last text it accepted. Empty text,
// or text that holds no number, is the shortest interval; text with a
// second point, a minus sign or a comma falls back to the last accepted
// text; values are kept within 0.1 .. 99999 minutes.
CSplitTextChange ParseSplitText(const std::wstring& text, const std::wstring& lastAccepted);

// The record's length as the edit shows it when the page opens ("%.2f"
// minutes), with lengths outside 0 .. 99999 minutes taken as 99999.
std::int64_t ClampStoredSplitMs(std::int64_t ms);
std::wstring SplitMsText(std::int64_t ms);

// A default year is digits only: no point, comma or minus sign.
bool IsYearTextAccepted(const std::wstring& text);
