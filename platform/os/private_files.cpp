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

namespace {

// `folder` itself, opened; through a link only where the link is the user's
// own. The checks and the change go through this one descriptor, so nothing
// swapped in under the name meanwhile is what is changed. -1 for what is no
// folder of the user's.
int OpenOwnFolder(const std::filesystem::path& folder, struct stat* st) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat link {};
    if (::lstat(folder.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid != ::geteuid()) return -1;
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
  }
  if (::fstat(fd, st) != 0 || !S_ISDIR(st->st_mode) || st->st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool IsPrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  const int fd = OpenOwnFolder(folder, &st);
  if (fd < 0) return false;
  ::close(fd);
  return (st.st_mode & 07777) == 0700;
}

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  if (!CreatePrivateFolders(folder)) return false;
  struct stat st {};
  const int fd = OpenOwnFolder(folder, &st);
  if (fd < 0) return false;
  const bool ok = (st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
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
  if (!EnsurePrivateFolder(folder)) return false;
  bool ok = true;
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
