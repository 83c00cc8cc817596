#include "foundation/file_move.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/text_codec.h"

int MoveFileNoReplace(const std::wstring& from, const std::wstring& to) {
  const std::string src = UnicodeToUtf8Str(from);
  const std::string dst = UnicodeToUtf8Str(to);
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  // File systems without the no-replace flag: link() refuses an existing
  // target just the same, and the old name goes only once the new one holds.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  if (link(src.c_str(), dst.c_str()) != 0) return errno;
  if (unlink(src.c_str()) != 0) {
    const int unlinkErr = errno;
    unlink(dst.c_str());  // both names lead to the same file: nothing is lost
    return unlinkErr;
  }
  return 0;
}
