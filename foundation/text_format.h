#pragma once
// Wide-text formatting, local time text, random names and trimming.
//
// Wide printf formats on Linux: "%ls" for a wide string, "%s" for a narrow one
// (a narrow argument is read in the C library's locale, so keep it ASCII
// unless the program runs in a UTF-8 locale).
#include <string>

// printf-style formatting into a text of any length; "" when the format fails.
std::wstring FormatWString(const wchar_t* format, ...);

// A format written for Windows' wide printf (a translated text, say), where
// "%s" is a wide string, as this platform's: "%s" becomes "%ls" ("%%s" stays).
std::wstring WidePrintfFormat(const std::wstring& format);

// The current local time through `format`, which receives year, month, day,
// hour, minute, second and millisecond as ints in this order, e.g.
// L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d".
std::wstring GetLocalTimeText(const wchar_t* format);

// 32 characters, each an upper-case letter, a lower-case letter or a digit,
// from the kernel's random source.
std::wstring MakeRandomString();

// Removes every leading and trailing character that is in `set`.
std::wstring TrimChars(const std::wstring& text, const std::wstring& set);

// Trims blanks, then tabs, then carriage returns, then line feeds, each a pass
// of its own: a blank hidden behind a tab at an end stays.
std::wstring TrimWhitespace(const std::wstring& text);
