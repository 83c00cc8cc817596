/*
 * Mounts a tmpfs of the given size over the object's own temporary folder and detaches it again on
 * destruction; a refused mount leaves mounted_ false and the system's reason in why_.
 */
#include "tests/support/scoped_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

ScopedTmpfs::ScopedTmpfs(uint64_t bytes, bool readOnly) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
  }
}

ScopedTmpfs::~ScopedTmpfs() {
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

}  // namespace testsupport
