#pragma once
// Text and file helpers of the conversion engine. Wide strings are the
// program's text; FFmpeg takes UTF-8. The system's OEM code page is UTF-8
// here (reading falls back to Windows-1252 for bytes that are not UTF-8).
#include <cstdint>
#include <string>
#include <vector>

// The text after the last "." when that dot lies in the file name (after the
// last "/" or "\"); otherwise empty. Case is kept.
std::wstring GetPathExtension(const std::wstring& path);

std::wstring MCUtf8ToWide(const std::string& text);
std::wstring MCOemToWide(const std::string& text);
std::string MCWideToUtf8(const std::wstring& text);
std::string MCWideToOem(const std::wstring& text);

// The size of the file in bytes; 0 when it cannot be opened.
int64_t MCGetFileSize(const std::wstring& path);

// Splits at every character of `separators`: empty separators give an empty
// result; two separators in a row give an empty part; the rest after the last
// separator is always appended (also when empty).
std::vector<std::wstring> MCSplitText(const std::wstring& text, const std::wstring& separators);
