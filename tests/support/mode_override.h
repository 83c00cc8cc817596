#pragma once
// Root writes into any folder: without its right to override file modes
// (taken from this thread's effective set, and so from the threads it starts
// meanwhile), root is held to a folder's read-only mode like any user. Its
// own files stay readable, as they are root's. Nothing changes for a user
// without those rights.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

class WithoutModeOverride {
 public:
  WithoutModeOverride() {
    if (syscall(SYS_capget, &m_header, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~(CapBit(CAP_DAC_OVERRIDE) | CapBit(CAP_DAC_READ_SEARCH) | CapBit(CAP_FOWNER));
    active_ = syscall(SYS_capset, &m_header, lowered) == 0;
  }
  ~WithoutModeOverride() {
    if (active_) {
      EXPECT_EQ(syscall(SYS_capset, &m_header, saved_), 0);
    }
  }
  WithoutModeOverride(const WithoutModeOverride&) = delete;
  WithoutModeOverride& operator=(const WithoutModeOverride&) = delete;

 private:
  static __u32 CapBit(int cap) { return __u32{1} << cap; }
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool active_ = false;
};

}  // namespace testsupport
