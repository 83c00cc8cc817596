#pragma once
// A private Wayland compositor for tests: weston on its headless back-end,
// drawing with pixman so that its screenshooter can read the screen back.
// It lives in a runtime folder of its own and ends with the object.
//
//   WestonCompositor weston;
//   REQUIRE_WESTON(weston);                     // skips, or fails under CI
//   env = weston.Environment(false);            // for a child on Wayland alone
//   std::filesystem::path png = weston.Screenshot();
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/audio_server.h"  // RunningUnderCi
#include "tests/support/temp_dir.h"

namespace testsupport {

class WestonCompositor {
 public:
  WestonCompositor();
  ~WestonCompositor();
  WestonCompositor(const WestonCompositor&) = delete;
  WestonCompositor& operator=(const WestonCompositor&) = delete;

  bool installed() const { return installed_; }
  bool running() const;
  // This process's environment ("NAME=value" each) on the compositor: its
  // socket and runtime folder, no GDK_BACKEND, and without DISPLAY unless
  // `keepX11` (a session with XWayland beside Wayland).
  std::vector<std::string> Environment(bool keepX11) const;
  // Points this process's own environment at the compositor, on Wayland alone.
  void UseInThisProcess() const;
  // The screen as a PNG file, or an empty path when it could not be read.
  std::filesystem::path Screenshot() const;

 private:
  TempDir dir_;
  bool installed_ = false;
  pid_t pid_ = 0;
};

}  // namespace testsupport

#define REQUIRE_WESTON(weston)                                                                    \
  do {                                                                                            \
    if (!(weston).installed()) {                                                                  \
      if (::testsupport::RunningUnderCi()) FAIL() << "weston is not installed (scripts/setup)";   \
      GTEST_SKIP() << "weston is not installed";                                                  \
    }                                                                                             \
    ASSERT_TRUE((weston).running()) << "weston did not start";                                    \
  } while (0)
