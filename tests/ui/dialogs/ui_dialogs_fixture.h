#pragma once
// An offscreen kit application on the program's own resources, with the
// global theme styles applied and the program's controls that the dialogs'
// layouts use registered, and a shown owner window known to the modal-window
// manager, as the main window is at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <pugixml.hpp>

#include "tests/support/offscreen_kit_fixture.h"
#include "ui/controls/dlg_base.h"
#include "ui/controls/mgr_dlg_recall.h"
#include "ui/controls/slider_bar_ex.h"
#include "ui/controls/theme_style.h"

class UiDialogsTest : public OffscreenKitTest {
 protected:
  UiDialogsTest() : OffscreenKitTest(L"UiDialogsTestHost", {{"resources"}}) {}
  void SetUp() override {
    OffscreenKitTest::SetUp();
    if (HasFatalFailure()) return;
    pugi::xml_document theme;
    ASSERT_TRUE(app_->LoadXmlDocument(theme, L"UIDEFGLOBAL:global_theme_style"));
    ASSERT_EQ(SOUI::ApplyThemeStyle(theme.document_element(), nullptr), 0);
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::SSliderBarEx>();
    owner_ = std::make_unique<SOUI::SHostWnd>(nullptr);
    ASSERT_TRUE(owner_->Create(nullptr, 100, 100, 600, 400));
    owner_->ShowWindow(SW_SHOW);
    CMgrDlgRecall::GetInstance()->AddOwner(owner_->m_hWnd);
  }
  void TearDown() override {
    EXPECT_TRUE(CMgrDlgRecall::GetInstance()->ModalWindows().empty());
    if (owner_) owner_->DestroyWindow();
    owner_.reset();
    OffscreenKitTest::TearDown();
  }
  // Runs `dialog` modally over the owner; `act` runs inside its loop. A
  // dialog that `act` left open is ended with -1, so a fault cannot hang.
  INT_PTR RunModal(SOUI::SDlgBase& dialog, const wchar_t* layout, std::function<void()> act) {
    driver_->WhenShown(layout, [&, act](SOUI::SHostWnd*) {
      act();
      driver_->Post([&dialog] {
        const auto& open = CMgrDlgRecall::GetInstance()->ModalWindows();
        if (std::find(open.begin(), open.end(), &dialog) != open.end()) {
          ADD_FAILURE() << "the dialog is still open";
          dialog.EndDialog(-1);
        }
      });
    });
    return dialog.DoModal(owner_->m_hWnd);
  }

  std::unique_ptr<SOUI::SHostWnd> owner_;
};
