#pragma once
// The part, caption, timer-window and message-box tests: the window bases'
// fixture with the layouts of fixtures/parts and the controls registered.
#include "tests/ui/controls/dlg_base_fixture.h"
#include "ui/controls/ctrl_part.h"
#include "ui/controls/timer_wnd.h"

class PartsTest : public DlgBaseTest {
 protected:
  void SetUp() override {
    DlgBaseTest::SetUp();
    AddResources("tests/ui/controls/fixtures/parts");
    auto& factories = app_->GetObjectFactoryMgr();
    factories.RegisterWindowClass<SOUI::SCtrlPart>();
    factories.RegisterWindowClass<SOUI::SCaptionEx>();
    factories.RegisterWindowClass<SOUI::STimerWnd>();
  }
};
