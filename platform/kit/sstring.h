/*
 * Puts an int-based, null-tolerant interface on top of std::wstring, which holds all the
 * characters. The pointer constructors, Compare and the pointer operands of + read null as an
 * empty string. MakeLower, Trim and their like return a reference, while Left, Mid and Right hand
 * back new strings.
 */
#pragma once
// The kit's wide string: a std::wstring with the methods the program's code
// calls on it. It converts to `const wchar_t*` so that it can be passed where
// a C string is expected.
#include <cstdarg>
#include <string>

namespace SOUI {

class SStringW : public std::wstring {
 public:
  SStringW() = default;
  SStringW(const wchar_t* s) : std::wstring(s ? s : L"") {}
  // A null pointer or a negative length gives an empty string; otherwise s must hold len
  // characters, since copying does not stop at a terminator.
  SStringW(const wchar_t* s, int len) : std::wstring(s ? s : L"", s && len >= 0 ? len : 0) {}
  SStringW(const std::wstring& s) : std::wstring(s) {}
  SStringW(std::wstring&& s) : std::wstring(std::move(s)) {}
  SStringW(wchar_t c, int count) : std::wstring(count > 0 ? count : 0, c) {}

  // The pointer belongs to the string and holds only until the string is changed or destroyed.
  operator const wchar_t*() const { return c_str(); }

  int GetLength() const { return static_cast<int>(size()); }
  bool IsEmpty() const { return empty(); }
  void Empty() { clear(); }
  wchar_t GetAt(int i) const { return (*this)[i]; }

  int Compare(const wchar_t* s) const { return std::wstring::compare(s ? s : L""); }
  int CompareNoCase(const wchar_t* s) const;
  bool EqualsNoCase(const wchar_t* s) const { return CompareNoCase(s) == 0; }

  SStringW& MakeLower();
  SStringW& MakeUpper();
  SStringW& Trim();
  SStringW& TrimLeft();
  SStringW& TrimRight();

  // A negative n counts as 0, and an n past the end gives the whole string.
  SStringW Left(int n) const { return substr(0, n < 0 ? 0 : n); }
  SStringW Right(int n) const;
  SStringW Mid(int first, int count = -1) const;
  int Find(const wchar_t* s, int start = 0) const;
  int Find(wchar_t c, int start = 0) const;
  int ReverseFind(wchar_t c) const;
  int Replace(const wchar_t* from, const wchar_t* to);

  void Format(const wchar_t* fmt, ...);
  void AppendFormat(const wchar_t* fmt, ...);
  static SStringW FormatV(const wchar_t* fmt, va_list args);

  // UTF-8 at library boundaries.
  std::string ToUtf8() const;
  static SStringW FromUtf8(const char* s);
  static SStringW FromUtf8(const std::string& s) { return FromUtf8(s.c_str()); }
};

using SStringT = SStringW;

// The cast to the base picks the library's own +; without it this overload would call itself.
inline SStringW operator+(const SStringW& a, const wchar_t* b) { return SStringW(static_cast<const std::wstring&>(a) + (b ? b : L"")); }
inline SStringW operator+(const SStringW& a, const SStringW& b) { return SStringW(static_cast<const std::wstring&>(a) + static_cast<const std::wstring&>(b)); }
inline SStringW operator+(const wchar_t* a, const SStringW& b) { return SStringW(std::wstring(a ? a : L"") + static_cast<const std::wstring&>(b)); }
inline SStringW operator+(const SStringW& a, wchar_t b) { return SStringW(static_cast<const std::wstring&>(a) + b); }

}  // namespace SOUI
