#pragma once
// The shell's windows on the offscreen back-end: the program's resources with
// this folder's fixtures in front and the program's global skins.
#include <pugixml.hpp>

#include "platform/kit/ui_def.h"
#include "tests/support/offscreen_kit_fixture.h"

class ShellTest : public OffscreenKitTest {
 protected:
  explicit ShellTest(const wchar_t* appName)
      : OffscreenKitTest(appName, {{"resources"}, {"tests/ui/shell/fixtures"}}) {}
  void SetUp() override {
    OffscreenKitTest::SetUp();
    if (HasFatalFailure()) return;
    pugi::xml_document skins;
    ASSERT_TRUE(app_->LoadXmlDocument(skins, L"UIDEFGLOBAL:global_skin"));
    ASSERT_TRUE(SOUI::SUiDef::getSingleton().Init(skins.child("uidef")));
  }
};
