#pragma once
// An offscreen kit application set up as start-up sets up the program's: its
// control classes and control names, its resources with "uidef:xml_init",
// the kit's system skins and the global UI definitions.
#include <gtest/gtest.h>

#include <memory>

#include "platform/kit/kit_test_driver.h"
#include "platform/kit/named_id.h"
#include "platform/kit/sapplication.h"
#include "ui/controls/control_registration.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/global_ui_defs.h"
#include "ui/shell/shell_notify_icon.h"

class ProgramUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(L"RuviVezEZIrozo");
    SOUI::RegisterEarlyControls(app_->GetObjectFactoryMgr());
    SOUI::RegisterLateControls(app_->GetObjectFactoryMgr(), SOUI::TplSObjectFactory<SOUI::SShellNotifyIcon>());
    auto* res = new SOUI::SResProviderFiles;
    ASSERT_TRUE(res->Init(RECORDER_SOURCE_DIR "/resources"));
    ASSERT_TRUE(app_->LoadSystemNamedResource(res));
    app_->AddResProvider(res, L"uidef:xml_init");
    res->Release();
    RegisterCtrlNames();
    ASSERT_TRUE(SOUI::CGlobalUiDefLoader().Load());
    driver_ = std::make_unique<SOUI::SKitTestDriver>();
  }
  void TearDown() override {
    driver_.reset();
    app_.reset();
    SOUI::SNamedID::Clear();
  }

  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::SKitTestDriver> driver_;
};
