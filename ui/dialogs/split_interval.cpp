/*
 * Converts split lengths between the minutes shown in an edit and stored milliseconds.
 * ParseSplitText picks the text that counts, reads its leading number and then bounds it. Only a
 * text with a number in range comes back marked to be remembered, and that text is what a later
 * call expects as lastAccepted.
 */
#include "ui/dialogs/split_interval.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <optional>

#include "foundation/text_format.h"

namespace {

// The longest leading decimal number of the text, as wcstod reads it in the
// C locale; none when it starts with no number or the number is not finite.
std::optional<double> LeadingNumber(const std::wstring& text) {
  size_t begin = 0;
  while (begin < text.size() && std::iswspace(text[begin])) ++begin;
  std::string narrow;
  for (size_t i = begin; i < text.size() && text[i] < 0x80; ++i) narrow += static_cast<char>(text[i]);
  double value = 0;
  const char* first = narrow.data();
  // from_chars accepts a minus sign but no leading plus, so the plus is stepped over.
  if (!narrow.empty() && narrow[0] == '+') ++first;
  const auto [end, ec] = std::from_chars(first, narrow.data() + narrow.size(), value);
  if (ec != std::errc() || end == first || !std::isfinite(value)) return std::nullopt;
  return value;
}

CSplitTextChange Shortest() { return {L"0.1", kMinSplitMs, false}; }

}  // namespace

CSplitTextChange ParseSplitText(const std::wstring& typed, const std::wstring& lastAccepted) {
  if (typed.empty()) return Shortest();
  std::wstring text = typed;
  if (text.find(L'.') != text.rfind(L'.') || text.find_first_of(L"-,") != std::wstring::npos) text = lastAccepted;
  const std::optional<double> value = LeadingNumber(text);
  if (!value) return Shortest();
  if (static_cast<float>(*value) <= 0.1f) return Shortest();
  if (*value > 99999.0) return {L"99999", kMaxSplitMs, false};
  // "1.5" gives 1.5 * 60000 = 90000 ms; a fraction of a millisecond is cut off.
  return {text, static_cast<std::int64_t>(*value * 60000.0), true};
}

// A negative length becomes the longest one, not the shortest.
std::int64_t ClampStoredSplitMs(std::int64_t ms) { return ms < 0 || ms > kMaxSplitMs ? kMaxSplitMs : ms; }

std::wstring SplitMsText(std::int64_t ms) { return FormatWString(L"%.2f", static_cast<double>(ms) / 60000.0); }

bool IsYearTextAccepted(const std::wstring& text) { return text.find_first_of(L".,-") == std::wstring::npos; }
