/*
 * Adds comparison without case, trimming, slicing, searching, printf-style formatting and UTF-8
 * conversion to a wide string. Case changes and trims work in place and return the string itself,
 * so calls can be chained. The searches turn npos into -1.
 */
#include "platform/kit/sstring.h"

#include "platform/os/utf8_text.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace SOUI {

int SStringW::CompareNoCase(const wchar_t* s) const {
  if (!s) s = L"";
  const wchar_t* a = c_str();
  // The terminator takes part in the comparison, so "ab" sorts before "abc"; equal strings end at
  // the shared zero.
  for (;; ++a, ++s) {
    wint_t ca = std::towlower(*a), cb = std::towlower(*s);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

SStringW& SStringW::MakeLower() {
  for (auto& c : *this) c = static_cast<wchar_t>(std::towlower(c));
  return *this;
}

SStringW& SStringW::MakeUpper() {
  for (auto& c : *this) c = static_cast<wchar_t>(std::towupper(c));
  return *this;
}

SStringW& SStringW::TrimLeft() {
  size_t i = 0;
  while (i < size() && std::iswspace((*this)[i])) ++i;
  erase(0, i);
  return *this;
}

SStringW& SStringW::TrimRight() {
  size_t n = size();
  while (n > 0 && std::iswspace((*this)[n - 1])) --n;
  erase(n);
  return *this;
}

SStringW& SStringW::Trim() { return TrimRight().TrimLeft(); }

SStringW SStringW::Right(int n) const {
  if (n <= 0) return SStringW();
  if (static_cast<size_t>(n) >= size()) return *this;
  return substr(size() - n);
}

// A negative count takes the rest: Mid(2, 3) of "abcdef" is "cde" and Mid(2, -1) is "cdef". A
// start at or past the end gives an empty string, before substr could throw.
SStringW SStringW::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (static_cast<size_t>(first) >= size()) return SStringW();
  return substr(first, count < 0 ? npos : static_cast<size_t>(count));
}

int SStringW::Find(const wchar_t* s, int start) const {
  size_t pos = find(s ? s : L"", start < 0 ? 0 : start);
  return pos == npos ? -1 : static_cast<int>(pos);
}

int SStringW::Find(wchar_t c, int start) const {
  size_t pos = find(c, start < 0 ? 0 : start);
  return pos == npos ? -1 : static_cast<int>(pos);
}

int SStringW::ReverseFind(wchar_t c) const {
  size_t pos = rfind(c);
  return pos == npos ? -1 : static_cast<int>(pos);
}

int SStringW::Replace(const wchar_t* from, const wchar_t* to) {
  std::wstring f = from ? from : L"", t = to ? to : L"";
  // An empty pattern matches at any position, so the loop below might not end.
  if (f.empty()) return 0;
  int count = 0;
  // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" stops at
  // "aabaa" with a count of 2.
  for (size_t pos = find(f); pos != npos; pos = find(f, pos + t.size())) {
    replace(pos, f.size(), t);
    ++count;
  }
  return count;
}

SStringW SStringW::FormatV(const wchar_t* fmt, va_list args) {
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list copy;
    // vswprintf uses up its argument list, so each attempt needs a fresh copy.
    va_copy(copy, args);
    int n = std::vswprintf(buf.data(), buf.size(), fmt, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) return SStringW(buf.data(), n);
    // vswprintf reports a short buffer and a conversion error alike as negative, without the size
    // needed. The buffer therefore grows fourfold from 256, and after a failure at 2^26 characters
    // the result is empty.
    if (buf.size() > (1u << 24)) return SStringW();
    buf.resize(buf.size() * 4);
  }
}

// The result is built in a separate string before the assignment, so arguments may point into this
// string's own text.
void SStringW::Format(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  *this = FormatV(fmt, args);
  va_end(args);
}

void SStringW::AppendFormat(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  append(FormatV(fmt, args));
  va_end(args);
}

std::string SStringW::ToUtf8() const { return WideToUtf8Lenient(*this); }

SStringW SStringW::FromUtf8(const char* s) {
  if (!s) return SStringW();
  return SStringW(Utf8ToWideLenient(s));
}

}  // namespace SOUI
