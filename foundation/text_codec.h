#pragma once
// Conversions between wide text (std::wstring, UTF-32 here) and byte texts.
//
// UTF-8 is decoded and encoded strictly: an invalid sequence (stray or
// missing continuation byte, overlong form, surrogate, beyond U+10FFFF) makes
// the conversion fail. The system's "ANSI" and "OEM" code pages are UTF-8;
// when reading ANSI text, a byte that is not part of a valid UTF-8 sequence
// is taken as Windows-1252, so legacy 8-bit text is kept instead of lost.
//
// Every conversion stops at the first zero character of its input. The
// out-parameter forms return false and leave the output unchanged on failure;
// the forms returning a new string return "" on failure.
#include <exception>
#include <string>
#include <string_view>

bool Utf8ToUnicode(std::string_view utf8, std::wstring& out);
std::wstring Utf8ToUnicodeStr(std::string_view utf8);
// The same for UTF-8 bytes carried in a string object (embedded zeros end it).
std::wstring Utf8BytesToUnicodeStr(const std::string& bytes);

bool AnsiToUnicode(std::string_view ansi, std::wstring& out);
std::wstring AnsiToUnicodeStr(std::string_view ansi);

bool UnicodeToUtf8(std::wstring_view text, std::string& out);
std::string UnicodeToUtf8Str(std::wstring_view text);

bool UnicodeToOem(std::wstring_view text, std::string& out);
std::string UnicodeToOemStr(std::wstring_view text);

// ANSI bytes to UTF-8 bytes (through wide text); "" on failure.
std::string AnsiToUtf8(std::string_view ansi);

// The exception's message, read as ANSI text.
std::wstring ExceptionTextW(const std::exception& e);
