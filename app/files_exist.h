#pragma once
// Whether many files exist, answered quickly: a list of a hundred thousand
// recordings is checked each time it is read.
#include <span>
#include <vector>

// For each NUL-ended UTF-8 path: whether it names an existing file or folder
// (as stat() finds it). The paths are grouped by folder: a folder that holds
// many of them is read once instead of asking for each file (recordings share
// a folder or a few); the others are asked one by one, by a few threads when
// there are many.
std::vector<char> FilesExist(std::span<const char* const> paths);
