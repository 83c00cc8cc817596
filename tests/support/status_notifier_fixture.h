#pragma once
// A fixture for the tray's tests on a private session bus: the bus comes
// before the base fixture's set-up and goes after its tear-down, so that
// what the base starts (a kit application, GTK) finds it; the panel's
// watcher comes when the test starts it. Without dbus-daemon the test fails
// under CI (scripts/setup installs it) and is skipped elsewhere.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/audio_server.h"  // RunningUnderCi
#include "tests/support/status_notifier_watcher.h"

namespace testsupport {

template <class Base = ::testing::Test>
class StatusNotifierTest : public Base {
 protected:
  using Base::Base;

  void SetUp() override {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    const bool there = daemon != nullptr;
    g_free(daemon);
    if (!there) {
      if (RunningUnderCi()) FAIL() << "dbus-daemon is not installed (scripts/setup)";
      GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup)";
    }
    bus_ = std::make_unique<PrivateSessionBus>();
    ASSERT_TRUE(bus_->ok()) << bus_->why();
    Base::SetUp();
  }
  void TearDown() override {
    Base::TearDown();
    watcher_.reset();
    PumpMainContextUntil([] { return true; });  // what the watcher's leaving started
    bus_.reset();
  }

  // The panel's watcher, with a host or none until SetHost; false when it
  // could not take the watcher's name.
  bool StartWatcher(bool host = true) {
    watcher_ = std::make_unique<FakeStatusNotifierWatcher>(*bus_, host);
    return watcher_->ok();
  }

  std::unique_ptr<PrivateSessionBus> bus_;
  std::unique_ptr<FakeStatusNotifierWatcher> watcher_;
};

}  // namespace testsupport
