#pragma once
// The recorded-file list's item dialogs: the dialogs' application with the
// program's global UI definitions, the English language pack installed
// (so the texts shown prove their translations) and the program's edit box.
#include <pugixml.hpp>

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
    pugi::xml_document lang;
    ASSERT_TRUE(app_->LoadXmlDocument(lang, L"lang:en"));
    SOUI::STranslator* en = nullptr;
    ASSERT_TRUE(app_->GetTranslator().CreateTranslator(&en));
    ASSERT_TRUE(en->Load(lang.child("language")));
    app_->GetTranslator().InstallTranslator(en);
    en->Release();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::SCtrlEditEx>();
  }
};
