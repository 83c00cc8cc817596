#pragma once
// A stored file of the program that cannot be used (damaged, of another
// layout) is kept for the user under a new name beside it,
// "<path>.<why>-<YYYYMMDD-HHMMSS>" ("-2", "-3" and so on when that is taken),
// so that nothing of it is lost when the program starts afresh.
#include <string>

// Renames the file aside; its bytes stay as they were. The new path, or
// empty when it could not be moved.
std::wstring MoveFileAside(const std::wstring& path, const std::wstring& why);
// Copies the file aside and flushes the copy to disk; the original stays. The
// copy's path, or empty when it could not be made.
std::wstring CopyFileAside(const std::wstring& path, const std::wstring& why);
