// On Wayland alone no program may grab keys for the whole session: the main
// window's buttons advertise no key there, and nothing is tried or said.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/bll_main.h"
#include "audio/output_recorder.h"
#include "platform/desktop/hot_keys.h"
#include "platform/os/window_messages.h"
#include "tests/support/fake_audio_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wayland_compositor.h"
#include "tests/ui/shell/view_main_display_fixture.h"
#include "ui/shell/view_main.h"

namespace {

using namespace SOUI;

// Runs the main window's fixture against a Weston compositor of its own instead of the offscreen
// kit or an X server.
class HotKeysWaylandGui : public ViewMainDisplayTest {
 protected:
  void SetUp() override {
    REQUIRE_WESTON(weston_);
    // Must come before the base set-up, so that the display opened from there on is this
    // compositor's.
    weston_.UseInThisProcess();
    ViewMainDisplayTest::SetUp();
  }

  // As a member it outlives TearDown: gtest destroys the fixture object only after that has run.
  testsupport::WestonCompositor weston_;
};

TEST_F(HotKeysWaylandGui, TheButtonsAdvertiseNoKeyWhereNoneCanBeGrabbed) {
  ASSERT_EQ(GlobalHotKeySupport(), HotKeySupport::NotOnThisDesktop);
  ASSERT_NO_FATAL_FAILURE(OpenView());
  CFileMoreSetting& more = hub_->m_files.moreSetting;
  // With no stored keys the empty refused list below would prove nothing.
  ASSERT_FALSE(more.hotKeys.empty());
  m_view->RegisterHotKeys(more.hotKeys, true);
  EXPECT_TRUE(m_view->GetRefusedHotKeys().empty());  // nothing was tried
  EXPECT_EQ(HotKeyError(), "");                      // nor said

  COutputRecorder& rec = hub_->m_recorder;
  // Idle, recording and paused in turn, since the captions are set anew for each state; paused
  // keeps the recording bit as well.
  for (int state : {0, int(REC_STATE_RECORDING), int(REC_STATE_RECORDING | REC_STATE_PAUSED)}) {
    rec.state = state;
    m_view->UpdateRecordState(rec, more);
    const std::wstring text = m_view->FindChildByName(L"txt_state")->GetWindowText().c_str();
    EXPECT_EQ(text.find(L"Ctrl"), std::wstring::npos) << state;
    EXPECT_EQ(std::wstring(m_view->FindChildByName(L"txt_end")->GetWindowText().c_str()).find(L"Ctrl"),
              std::wstring::npos);
  }
  // Only the state field was set and no recording was started, so the hub's recorder is put back
  // to idle before tear-down.
  rec.state = 0;
}

}  // namespace
