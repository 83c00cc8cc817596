#pragma once
// The window bases' tests: the program's resources, this folder's fixtures
// and the dialog-base layouts of fixtures/dlg_base, with the global theme
// styles applied as start-up does.
#include <pugixml.hpp>

#include "tests/ui/controls/ui_fixture.h"
#include "ui/controls/theme_style.h"

class DlgBaseTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    AddResources("tests/ui/controls/fixtures/dlg_base");
    pugi::xml_document theme;
    ASSERT_TRUE(app_->LoadXmlDocument(theme, L"UIDEFGLOBAL:global_theme_style"));
    ASSERT_EQ(SOUI::ApplyThemeStyle(theme.document_element(), nullptr), 0);
  }
};
