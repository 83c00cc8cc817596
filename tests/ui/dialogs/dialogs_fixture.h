#pragma once
// An offscreen kit application on the program's resources with its global
// skins and styles, the English language pack installed, the program's edit
// box registered, and a stand-in for the recorded-file list window that the
// dialogs run modally over.
#include <gtest/gtest.h>

#include <memory>

#include <pugixml.hpp>

#include "platform/kit/kit_test_driver.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/translator.h"
#include "platform/kit/ui_def.h"
#include "ui/controls/ctrl_edit_ex.h"
#include "ui/controls/theme_style.h"

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(L"UiDialogsTestHost");
    for (const char* dir : {RECORDER_SOURCE_DIR "/resources", RECORDER_SOURCE_DIR "/tests/ui/dialogs/fixtures"}) {
      auto* res = new SOUI::SResProviderFiles;
      ASSERT_TRUE(res->Init(dir));
      app_->AddResProvider(res);
      res->Release();
    }
    pugi::xml_document skins;
    ASSERT_TRUE(app_->LoadXmlDocument(skins, L"UIDEFGLOBAL:global_skin"));
    ASSERT_TRUE(SOUI::SUiDef::getSingleton().Init(skins.child("uidef")));
    pugi::xml_document theme;
    ASSERT_TRUE(app_->LoadXmlDocument(theme, L"UIDEFGLOBAL:global_theme_style"));
    ASSERT_EQ(SOUI::ApplyThemeStyle(theme.document_element(), nullptr), 0);
    pugi::xml_document lang;
    ASSERT_TRUE(app_->LoadXmlDocument(lang, L"lang:en"));
    SOUI::STranslator* en = nullptr;
    ASSERT_TRUE(app_->GetTranslator().CreateTranslator(&en));
    ASSERT_TRUE(en->Load(lang.child("language")));
    app_->GetTranslator().InstallTranslator(en);
    en->Release();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::SCtrlEditEx>();
    driver_ = std::make_unique<SOUI::SKitTestDriver>();
    ASSERT_TRUE(list_.Create(nullptr));
    list_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    list_.DestroyWindow();
    driver_.reset();
    app_.reset();
  }

  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::SKitTestDriver> driver_;
  SOUI::SHostWnd list_{L"LAYOUT:list_stand_in"};
};
