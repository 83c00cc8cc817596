/*
 * Turns printf-style formats, the clock and random bytes into wide strings, and trims or rewrites
 * such strings. FormatWString hands its arguments to FormatV, which retries with larger buffers;
 * GetLocalTimeText goes the same way after splitting the clock into seven ints. MakeRandomString
 * draws its choices from RandomWord. No state is kept between calls.
 */
#include "foundation/text_format.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <cwchar>
#include <random>
#include <vector>

namespace {

// vswprintf answers -1 both for a too small buffer and for a bad format, so
// the buffer grows up to a bound and a format that never fits gives "".
std::wstring FormatV(const wchar_t* format, va_list args) {
  if (!format) return L"";
  constexpr size_t kLimit = size_t{1} << 20;
  std::vector<wchar_t> buffer(256);
  // The sizes tried are 256, 1024, 4096 and so on up to 1048576, so the longest text that can come
  // back has 1048575 characters.
  while (buffer.size() <= kLimit) {
    va_list copy;
    // vswprintf uses up the list it is given, so each try needs its own copy of args.
    va_copy(copy, args);
    int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 4);
  }
  return L"";
}

// Repeats getrandom until the whole word is filled: a short read adds to got, and an interrupted
// call is tried again. Another error takes the word from std::random_device instead.
uint32_t RandomWord() {
  uint32_t value = 0;
  unsigned char* p = reinterpret_cast<unsigned char*>(&value);
  size_t got = 0;
  while (got < sizeof(value)) {
    ssize_t n = getrandom(p + got, sizeof(value) - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR) return static_cast<uint32_t>(std::random_device{}());
  }
  return value;
}

}  // namespace

std::wstring FormatWString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatV(format, args);
  va_end(args);
  return text;
}

std::wstring GetLocalTimeText(const wchar_t* format) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return FormatWString(format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

std::wstring MakeRandomString() {
  std::wstring text;
  text.reserve(32);
  for (int i = 0; i < 32; ++i) {
    // The kind is drawn before the character, so a given digit turns up about once in 30 and a
    // given letter about once in 78.
    switch (RandomWord() % 3) {
      case 0: text += static_cast<wchar_t>(L'A' + RandomWord() % 26); break;
      case 1: text += static_cast<wchar_t>(L'a' + RandomWord() % 26); break;
      default: text += static_cast<wchar_t>(L'0' + RandomWord() % 10); break;
    }
  }
  return text;
}

std::wstring TrimChars(const std::wstring& text, const std::wstring& set) {
  size_t first = text.find_first_not_of(set);
  if (first == std::wstring::npos) return L"";
  size_t last = text.find_last_not_of(set);
  return text.substr(first, last - first + 1);
}

std::wstring TrimWhitespace(const std::wstring& text) {
  std::wstring out = TrimChars(text, L" ");
  out = TrimChars(out, L"\t");
  out = TrimChars(out, L"\r");
  return TrimChars(out, L"\n");
}

std::wstring WidePrintfFormat(const std::wstring& format) {
  std::wstring out;
  out.reserve(format.size() + 8);
  for (size_t i = 0; i < format.size(); ++i) {
    out += format[i];
    if (format[i] != L'%') continue;
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      out += format[++i];
      continue;
    }
    // Flags, width and precision, then the conversion.
    size_t j = i + 1;
    while (j < format.size() && std::wcschr(L"-+ #0123456789.*", format[j])) ++j;
    out.append(format, i + 1, j - i - 1);
    // Stepping back to j - 1 lets the loop copy the conversion itself: "%-5s" gets "-5", then "l",
    // then "s" on the next round, which gives "%-5ls".
    i = j - 1;
    if (j < format.size() && format[j] == L's') out += L'l';
  }
  return out;
}
