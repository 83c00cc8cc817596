// Programs the launcher starts on a display get the display's launch
// context: a start-up notification id, so the desktop hands them the focus.
#include "platform/desktop/launch_context.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/os/launcher.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"

namespace {

namespace fs = std::filesystem;

TEST(LaunchContextGui, StartedProgramsCarryTheDisplaysStartupNotification) {
  REQUIRE_TEST_DISPLAY();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  testsupport::TempDir dir;
  const fs::path out = dir.path() / "startup-id";
  InstallDisplayLaunchContext();
  DesktopLauncher launcher;
  std::string error;
  ASSERT_TRUE(launcher.Spawn("/bin/sh",
                             {"-c", "printf %s \"$DESKTOP_STARTUP_ID\" > '" + out.string() + ".part'; mv '" +
                                        out.string() + ".part' '" + out.string() + "'"},
                             &error))
      << error;
  for (int i = 0; i < 2400 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const std::string id = testsupport::ReadFileBytes(out);
  // GDK's X11 ids end in the time of the event that asked for the launch.
  EXPECT_NE(id.find("_TIME"), std::string::npos) << id;
  SetLaunchContextFactory(nullptr);
  launcher.Shutdown();
}

}  // namespace
