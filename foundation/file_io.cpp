/*
 * Writes files by way of a temporary file and a rename, clears away temporaries that an
 * interrupted write left, flushes folders and converts paths. The flush of the new bytes must come
 * before the rename, or a power cut could leave the final name on a file whose contents never
 * reached the disk.
 */
#include "foundation/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/text_codec.h"

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path target = path;
  std::error_code ec;
  // A rename over a link would replace the link itself, so the file it leads to becomes the target
  // and the temporary file is made in that file's folder.
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    target = resolved;
  }

  // mkostemp creates its file for the owner alone, so the mode is set explicitly; 0644 applies
  // when there is no old file to copy it from.
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = target.string() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // The descriptor is closed even after a failed step, and an error from close counts as a failed
  // write.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  if (ok) SyncFolderOf(target);
  return ok;
}

namespace {

// The six characters mkostemp puts in place of "XXXXXX".
bool IsTempSuffix(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

int RemoveStrayReplacementFiles(const std::filesystem::path& folder, std::initializer_list<std::string_view> names) {
  int removed = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (std::string_view stem : names) {
      // The 7 is the dot and the six characters: for "a.ini" a match such as "a.ini.k3Xq9B" has 5
      // + 7 = 12.
      if (name.size() != stem.size() + 7 || !name.starts_with(stem) || name[stem.size()] != '.' ||
          !IsTempSuffix(std::string_view(name).substr(stem.size() + 1)))
        continue;
      // Kept apart from ec, which would end the loop: a file that cannot be removed is passed
      // over.
      std::error_code removeError;
      if (it->is_regular_file(removeError) && std::filesystem::remove(it->path(), removeError)) ++removed;
    }
  }
  // SyncFolderOf strips the last component, so the "." makes it flush `folder` and not its parent.
  if (removed > 0) SyncFolderOf(folder / ".");
  return removed;
}

bool SyncFolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  // A bare file name has no parent part; it lies in the working directory.
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::filesystem::path ToFsPath(std::wstring_view path) {
  return std::filesystem::path(UnicodeToUtf8Str(path));
}

std::wstring FromFsPath(const std::filesystem::path& path) {
  return Utf8ToUnicodeStr(path.native());
}
