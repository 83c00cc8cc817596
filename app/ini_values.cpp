/*
 * Turns the text of a settings key into a number. The integer readers are layered: the 64-bit one
 * parses, the 32-bit one narrows its result, and the range check sits on top. Doubles have their
 * own parser and range check.
 */
#include "app/ini_values.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>

namespace {

locale_t CLocale() {
  // Created once and kept for the process, so a user locale with a decimal comma cannot change how
  // "0.5" reads.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::optional<std::int64_t> ReadIniInt64(const CFileIni& ini, const std::wstring& key) {
  const std::wstring text = ini.ReadString(key, L"");
  if (text.empty()) return std::nullopt;
  const wchar_t* begin = text.c_str();
  wchar_t* end = nullptr;
  const long long value = wcstoll_l(begin, &end, 10, CLocale());
  if (end == begin) return std::nullopt;  // no digits: not a number
  return static_cast<std::int64_t>(value);  // wcstoll saturates on overflow
}

std::optional<int> ReadIniInt(const CFileIni& ini, const std::wstring& key) {
  const auto value = ReadIniInt64(ini, key);
  if (!value) return std::nullopt;
  // Clamped before the cast: 3000000000 gives 2147483647, not a negative number.
  if (*value > INT_MAX) return INT_MAX;
  if (*value < INT_MIN) return INT_MIN;
  return static_cast<int>(*value);
}

std::optional<double> ReadIniDouble(const CFileIni& ini, const std::wstring& key) {
  const std::wstring text = ini.ReadString(key, L"");
  if (text.empty()) return std::nullopt;
  const wchar_t* begin = text.c_str();
  wchar_t* end = nullptr;
  const double value = wcstod_l(begin, &end, CLocale());
  // The parser accepts "inf" and "nan" and turns 1e999 into infinity.
  if (end == begin || !std::isfinite(value)) return std::nullopt;
  return value;
}

int ReadIniIntIn(const CFileIni& ini, const std::wstring& key, int def, int low, int high) {
  const auto value = ReadIniInt(ini, key);
  // With range 0 to 100 and `def` 50, a stored 150 gives 50, not 100.
  return value && *value >= low && *value <= high ? *value : def;
}

double ReadIniDoubleIn(const CFileIni& ini, const std::wstring& key, double def, double low,
                       double high) {
  const auto value = ReadIniDouble(ini, key);
  return value && *value >= low && *value <= high ? *value : def;
}
