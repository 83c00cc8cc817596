#pragma once
// An X display for tests that open real windows or grab keys.
//
// REQUIRE_TEST_DISPLAY() at the top of a test (whose suite name ends in
// "Gui") makes sure DISPLAY names an X server: the one given (scripts/test
// starts a private Xvfb), or else a private Xvfb started for this test
// process and ended with it. Without either, the test fails with a clear
// message under CI (CI=true) and is skipped otherwise.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "tests/support/audio_server.h"  // RunningUnderCi

namespace testsupport {

// The display name in use, or "" when none can be had.
std::string EnsureTestDisplay();

// An X server of the test's own with one screen of the given size, for a
// program started on it: up from the constructor, ended by the destructor
// (and with this process). `without` names an extension it does not offer
// (as a remote display offers no shared memory), or is empty.
class PrivateXServer {
 public:
  PrivateXServer(int width, int height, const std::string& without = {});
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  // ":N", or "" when Xvfb could not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace testsupport

#define REQUIRE_TEST_DISPLAY()                                                               \
  do {                                                                                       \
    if (::testsupport::EnsureTestDisplay().empty()) {                                        \
      if (::testsupport::RunningUnderCi()) {                                                 \
        FAIL() << "no X display for this test: install Xvfb (scripts/setup) or set DISPLAY"; \
      } else {                                                                               \
        GTEST_SKIP() << "no X display (no DISPLAY and no Xvfb)";                             \
      }                                                                                      \
    }                                                                                        \
  } while (0)
