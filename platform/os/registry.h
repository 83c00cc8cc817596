#pragma once
// The registry, kept in a file: $XDG_CONFIG_HOME/RIRirurOdadudez/registry.json
// (else ~/.config/...). Keys live under the roots HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER; key paths use '\' and compare case-insensitively, as do
// value names. The 32-bit and 64-bit views are one store here: the view
// flags are accepted and a "Wow6432Node" part of a path is ignored.
//
// A damaged store file is never rewritten: every call then fails with
// ERROR_BADDB, so nothing in it is lost.
#include <cstdint>
#include <filesystem>

#include "platform/os/win_types.h"

struct HKEY__;
using HKEY = HKEY__*;
using LONG = std::int32_t;
using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002, KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008, KEY_NOTIFY = 0x0010,
  KEY_WOW64_64KEY = 0x0100, KEY_WOW64_32KEY = 0x0200,
  KEY_READ = 0x20019, KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F,
};
enum : DWORD {
  REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7, REG_QWORD = 11,
};
enum : LONG {
  ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5, ERROR_INVALID_HANDLE = 6,
  ERROR_INVALID_PARAMETER = 87, ERROR_MORE_DATA = 234, ERROR_BADDB = 1009,
};

// Opens an existing key. Access with KEY_SET_VALUE needs a writable store
// (ERROR_ACCESS_DENIED otherwise); a missing key is ERROR_FILE_NOT_FOUND.
LONG RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens a key, creating it and its parents when missing (read and write).
LONG RegCreateKeyExW(HKEY root, const wchar_t* subKey, REGSAM access, HKEY* result);
// Type and data of a value. Text types are wchar_t data with their zero
// terminators (a multi-string ends with two); REG_DWORD is 4 and REG_QWORD 8
// bytes in host order. With no buffer only type and size are given; a buffer
// too small gives ERROR_MORE_DATA and the size needed. A missing value is
// ERROR_FILE_NOT_FOUND.
LONG RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, const wchar_t* name);
LONG RegCloseKey(HKEY key);

std::filesystem::path GetRegistryStorePath();
