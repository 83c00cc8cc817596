#pragma once
// Whole-file reads (ReadWholeFile, the platform's own) and atomic whole-file
// writes.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/os/descriptor_io.h"

// Replaces the file's contents with `bytes` so that readers see either the
// old or the new file, never a part: the bytes go to a temporary file in the
// same folder, are flushed to disk, and the temporary file is renamed over the
// target. An existing file keeps its permissions; a symbolic link is followed.
// False (and the target untouched) on any failure. The rename itself is made
// durable too (the folder is flushed), so after a power cut the file is the
// old one or the new one.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes what a ReplaceFileAtomically cut short (the process killed before
// its rename) left in `folder`: the temporary files "<name>.XXXXXX" of the
// given file names. The number removed.
int RemoveStrayReplacementFiles(const std::filesystem::path& folder, std::initializer_list<std::string_view> names);

// Flushes the folder holding `path` to disk, which makes a file created,
// renamed or removed in it durable. False when it could not be flushed.
bool SyncFolderOf(const std::filesystem::path& path);

// Wide paths of the program to file-system paths (UTF-8 bytes) and back.
// A text that cannot be converted gives an empty path.
std::filesystem::path ToFsPath(std::wstring_view path);
std::wstring FromFsPath(const std::filesystem::path& path);
