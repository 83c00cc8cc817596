#pragma once
// Path and volume helpers.
#include <cstdint>
#include <optional>
#include <string>

// The product's folder name as it appears inside paths.
inline constexpr wchar_t kProductFolderName[] = L"Quillmark Voice Recorder/";

// Turns every back-slash into the path separator "/" (in place).
void NormalizePathSlashes(std::wstring& path);

// The running program's full file name; false when it cannot be read.
bool GetModulePath(std::wstring& path);

// Start of the last occurrence of kProductFolderName in `path` (exact,
// case-sensitive), or -1.
int32_t FindProductFolderInPath(const std::wstring& path);

// Free bytes of the volume holding `path` (all free blocks, not only those
// open to this user), taken from the path or, when it does not exist yet, its
// nearest existing parent. std::nullopt when it cannot be told: an unknown
// amount, never to be read as a full disk.
std::optional<uint64_t> GetDiskFreeSpaceOfPath(const std::wstring& path);
