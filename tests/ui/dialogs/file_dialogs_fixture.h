#pragma once
// The recorded-file list's item dialogs: the dialogs' application with the
// program's global UI definitions, the English language pack installed
// (so the texts shown prove their translations) and the program's edit box.
#include <cstdlib>
#include <string>

#include <pugixml.hpp>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/host_backend.h"

#include "platform/kit/translator.h"
#include "platform/kit/ui_def.h"
#include "tests/ui/dialogs/ui_dialogs_fixture.h"
#include "ui/controls/ctrl_edit_ex.h"
#include "ui/controls/global_ui_defs.h"

class FileDialogsTest : public UiDialogsTest {
 protected:
  void SetUp() override {
    UiDialogsTest::SetUp();
    ASSERT_TRUE(SOUI::CGlobalUiDefLoader().Load());
    ASSERT_NO_FATAL_FAILURE(InstallTranslation(L"lang:en"));
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::SCtrlEditEx>();
  }

  // Windows made while it lives come up at `scale`, their layouts read in
  // dp as the program reads them.
  class AtScale {
   public:
    AtScale(FileDialogsTest* test, int scale) : m_backend(static_cast<SOUI::OffscreenBackend*>(test->app_->GetBackend())) {
      SOUI::attr::SetDefaultUnit(SOUI::LayoutUnit::dp);
      m_backend->SetDpiScale(scale);
    }
    ~AtScale() {
      m_backend->SetDpiScale(100);
      SOUI::attr::SetDefaultUnit(SOUI::LayoutUnit::px);
    }

   private:
    SOUI::OffscreenBackend* m_backend;
  };
  // Where screenshots go: RECORDER_SCREENSHOT_DIR when it is set (for a
  // look), else the test's temporary folder.
  static std::string ScreenshotPath(const std::string& name) {
    const char* dir = std::getenv("RECORDER_SCREENSHOT_DIR");
    return (dir ? std::string(dir) : ::testing::TempDir()) + "/" + name + ".png";
  }
};
