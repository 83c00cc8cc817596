#pragma once
// An offscreen kit application set up as start-up sets up the program's: its
// control classes and control names, its resources with "uidef:xml_init",
// the kit's system skins and the global UI definitions.
#include "platform/kit/named_id.h"
#include "tests/support/offscreen_kit_fixture.h"
#include "ui/controls/control_registration.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/global_ui_defs.h"
#include "ui/shell/shell_notify_icon.h"

class ProgramUiTest : public OffscreenKitTest {
 protected:
  // The resources come with the kit's system skins, so they are added here.
  ProgramUiTest() : OffscreenKitTest(L"RuviVezEZIrozo", {}) {}
  void SetUp() override {
    OffscreenKitTest::SetUp();
    SOUI::RegisterEarlyControls(app_->GetObjectFactoryMgr());
    SOUI::RegisterLateControls(app_->GetObjectFactoryMgr(), SOUI::TplSObjectFactory<SOUI::SShellNotifyIcon>());
    auto* res = new SOUI::SResProviderFiles;
    ASSERT_TRUE(res->Init(RECORDER_SOURCE_DIR "/resources"));
    ASSERT_TRUE(app_->LoadSystemNamedResource(res));
    app_->AddResProvider(res, L"uidef:xml_init");
    res->Release();
    RegisterCtrlNames();
    ASSERT_TRUE(SOUI::CGlobalUiDefLoader().Load());
  }
  void TearDown() override {
    OffscreenKitTest::TearDown();
    SOUI::SNamedID::Clear();
  }
};
