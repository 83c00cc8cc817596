#pragma once
// The part, caption, timer-window and message-box tests: the window bases'
// fixture with the layouts of fixtures/h5i and the controls registered.
#include "tests/ui/controls/dlg_base_fixture.h"
#include "ui/controls/ctrl_part.h"
#include "ui/controls/timer_wnd.h"

class PartsTest : public DlgBaseTest {
 protected:
  void SetUp() override {
    DlgBaseTest::SetUp();
    auto* res = new SOUI::SResProviderFiles;
    ASSERT_TRUE(res->Init(RECORDER_SOURCE_DIR "/tests/ui/controls/fixtures/h5i"));
    app_->AddResProvider(res);
    res->Release();
    auto& factories = app_->GetObjectFactoryMgr();
    factories.RegisterWindowClass<SOUI::SCtrlPart>();
    factories.RegisterWindowClass<SOUI::SCaptionEx>();
    factories.RegisterWindowClass<SOUI::STimerWnd>();
  }
};
