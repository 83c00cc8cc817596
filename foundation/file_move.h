#pragma once
// Moving a file without ever replacing another one.
#include <string>

// Moves `from` to `to` (same volume). Fails with EEXIST when anything exists
// at `to`, also when it appears between a check and the move: the kernel's
// no-replace rename is used, else a hard link and unlink of the old name.
// 0 on success, else the errno of the failure.
int MoveFileNoReplace(const std::wstring& from, const std::wstring& to);
