#pragma once
// Checked reads of numbers from a settings file. A settings file can be edited
// by hand, so a value that is not a number at all (wrong type) answers none,
// and the caller keeps its default; a number is read by the C library's rules
// (leading blanks skipped, trailing text ignored) in the C locale.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/ini_file.h"

// Saturates at the 64-bit range.
std::optional<std::int64_t> ReadIniInt64(const CFileIni& ini, const std::wstring& key);
// Saturates at the 32-bit range, as _wtoi does.
std::optional<int> ReadIniInt(const CFileIni& ini, const std::wstring& key);
// Finite values only.
std::optional<double> ReadIniDouble(const CFileIni& ini, const std::wstring& key);

// The number when it lies in [low, high], else `def`.
int ReadIniIntIn(const CFileIni& ini, const std::wstring& key, int def, int low, int high);
double ReadIniDoubleIn(const CFileIni& ini, const std::wstring& key, double def, double low,
                       double high);
