#pragma once
#include <string>

// The last component of `path` (after its last '/'), with or without its
// extension; a '.' before the last '/' belongs to a folder and cuts nothing.
std::wstring GetFileNameOfPath(const std::wstring& path, bool withExt);
