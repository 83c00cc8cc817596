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
    auto* res = new SOUI::SResProviderFiles;
    ASSERT_TRUE(res->Init(RECORDER_SOURCE_DIR "/tests/ui/controls/fixtures/dlg_base"));
    app_->AddResProvider(res);
    res->Release();
    pugi::xml_document theme;
    ASSERT_TRUE(app_->LoadXmlDocument(theme, L"UIDEFGLOBAL:global_theme_style"));
    ASSERT_EQ(SOUI::ApplyThemeStyle(theme.document_element(), nullptr), 0);
  }
  SOUI::OffscreenBackend* Backend() { return static_cast<SOUI::OffscreenBackend*>(app_->GetBackend()); }
};
