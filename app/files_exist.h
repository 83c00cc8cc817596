#pragma once
// Whether many files exist, answered quickly: a list of a hundred thousand
// recordings is checked each time it is read.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Paths given as a folder and a name in it, as the recorded-file list keeps
// them: folder + name is the path.
class IFolderFiles {
 public:
  virtual ~IFolderFiles() = default;
  virtual size_t Count() const = 0;
  // The folders, by number: up to and with the path's last '/', or empty.
  virtual size_t FolderCount() const = 0;
  virtual std::string_view Folder(size_t folder) const = 0;
  // The folder number and the NUL-ended name of path `index`.
  virtual uint32_t FolderOf(size_t index) const = 0;
  virtual const char* Name(size_t index) const = 0;
};

// For each path: whether it names an existing file or folder (as stat()
// finds it). A folder that holds many of them is read once instead of
// asking for each file (recordings share a folder or a few); the others are
// asked one by one, by a few threads when there are many.
std::vector<char> FilesExist(const IFolderFiles& files);
// The same for NUL-ended UTF-8 paths.
std::vector<char> FilesExist(std::span<const char* const> paths);
