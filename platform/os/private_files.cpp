#include "platform/os/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A new level, 0700 also where the umask would take more away.
bool MakeLevel(const std::filesystem::path& level) {
  if (::mkdir(level.c_str(), 0700) == 0) return ::chmod(level.c_str(), 0700) == 0;
  return errno == EEXIST;
}

}  // namespace

bool CreatePrivateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::filesystem::path level;
  for (const auto& part : folder) {
    level /= part;
    if (part == level.root_path() || part.empty()) continue;
    struct stat st {};
    if (::stat(level.c_str(), &st) == 0) continue;
    if (errno != ENOENT || !MakeLevel(level)) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  if (!CreatePrivateFolders(folder)) return false;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

namespace {

// One entry, not followed when it is a link.
bool MakeEntryPrivate(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // gone meanwhile
  if (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return true;
  return ::chmod(path.c_str(), st.st_mode & 07700) == 0;
}

}  // namespace

bool MakeTreePrivate(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  bool ok = (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), st.st_mode & 07700) == 0;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) ok = MakeEntryPrivate(it->path()) && ok;
  return ok && !ec;
}

int OpenPrivateFile(const std::filesystem::path& path, int flags) {
  // Emptied only once it is known to be the user's own file.
  const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  if (ok && (st.st_mode & 07777) != 0600) ok = ::fchmod(fd, 0600) == 0;
  if (ok && (flags & O_TRUNC)) ok = ::ftruncate(fd, 0) == 0;
  if (ok && !(flags & O_NONBLOCK)) ok = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!ok) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}
