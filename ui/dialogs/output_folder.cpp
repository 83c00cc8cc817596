/*
 * Computes output folder names with or without the program's sub-folder, and tests whether a
 * folder can be written to. The naming functions work on the text alone; only PrepareOutputFolder
 * touches the disk.
 */
#include "ui/dialogs/output_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "app/file_output_argument.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"

namespace fs = std::filesystem;

namespace {

std::wstring WithTrailingSlash(std::wstring dir) {
  // An empty folder becomes "/".
  if (dir.empty() || dir.back() != L'/') dir += L'/';
  return dir;
}

}  // namespace

std::wstring AddProductFolder(const std::wstring& dir) {
  return WithTrailingSlash(dir) + kProductFolderName + L"/";
}

std::wstring RemoveProductFolder(const std::wstring& dir) {
  fs::path path = ToFsPath(dir).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();  // "/rec/x/" names "x" too
  // Compares the whole component, so a folder that merely contains the name is returned unchanged.
  if (path.filename() != ToFsPath(kProductFolderName)) return dir;
  // parent_path keeps the root, so the folder stays absolute.
  return FromFsPath(path.parent_path());
}

std::wstring ChosenOutputFolder(const std::wstring& chosen, bool addProductFolder) {
  if (!addProductFolder) return chosen;
  return WithTrailingSlash(FromFsPath((ToFsPath(chosen) / ToFsPath(kProductFolderName)).lexically_normal()));
}

bool PrepareOutputFolder(const std::wstring& dir) {
  if (dir.empty() || !ToFsPath(dir).is_absolute() || !CreateDirectoryPath(dir)) return false;
  // Permissions alone do not tell (read-only mounts, ACLs): try a file.
  const std::string probe = ToFsPath(WithTrailingSlash(dir) + L".write-test-XXXXXX").string();
  std::string name = probe;
  // mkstemp replaces the X's in the buffer and creates a new file, so name then holds exactly the
  // file to unlink and no existing file is opened.
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  unlink(name.c_str());
  return true;
}
