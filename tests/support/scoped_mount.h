#pragma once
// A small tmpfs mounted in a temporary folder for the life of the object, for
// tests of full and read-only file systems. Mounting needs root (CI runs the
// tests as root); where it is refused, ok() is false and why() says so.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

class ScopedTmpfs {
 public:
  ScopedTmpfs(uint64_t bytes, bool readOnly = false);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace testsupport
