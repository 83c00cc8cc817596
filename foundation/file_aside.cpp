/*
 * Both functions pick a free name beside the file, move or copy the file to it, then flush the
 * folder so that the new name lasts. An error from the move or the copy gives an empty path.
 */
#include "foundation/file_aside.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/file_io.h"
#include "foundation/text_format.h"

namespace {

// A name beside `path` that is not taken yet.
std::filesystem::path AsidePath(const std::wstring& path, const std::wstring& why) {
  const std::wstring base = path + L"." + why + L"-" + GetLocalTimeText(L"%.4d%.2d%.2d-%.2d%.2d%.2d");
  std::error_code ec;
  std::filesystem::path to = ToFsPath(base);
  // is_symlink catches a dangling link, which exists() follows and reports as absent.
  for (int n = 2; std::filesystem::exists(to, ec) || std::filesystem::is_symlink(to, ec); ++n)
    to = ToFsPath(base + FormatWString(L"-%d", n));
  return to;
}

}  // namespace

std::wstring MoveFileAside(const std::wstring& path, const std::wstring& why) {
  const std::filesystem::path to = AsidePath(path, why);
  std::error_code ec;
  std::filesystem::rename(ToFsPath(path), to, ec);
  if (ec) return {};
  SyncFolderOf(to);
  return FromFsPath(to);
}

std::wstring CopyFileAside(const std::wstring& path, const std::wstring& why) {
  const std::filesystem::path to = AsidePath(path, why);
  std::error_code ec;
  // With copy_options::none an existing target is an error, so a name taken since AsidePath looked
  // is not overwritten.
  if (!std::filesystem::copy_file(ToFsPath(path), to, std::filesystem::copy_options::none, ec) || ec) return {};
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  // A copy that may not have reached the disk is removed and not reported as kept.
  if (!synced) {
    std::filesystem::remove(to, ec);
    return {};
  }
  SyncFolderOf(to);
  return FromFsPath(to);
}
