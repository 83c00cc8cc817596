// The exit reminder on the offscreen back-end: what each way of ending it
// returns, and what the main window then stores in config-more.ini.
#include "ui/dialogs/dlg_tip_close.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "platform/kit/translator.h"
#include "platform/kit/ui_def.h"
#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialogs/ui_dialogs_fixture.h"

using namespace SOUI;

namespace {

constexpr const wchar_t* kLayout = L"LAYOUT:dlg_tipClose";

// The two settings the reminder works on. showCloseTip is 1 while the question is still asked and
// 0 once the answer is remembered; closeHide is 1 for minimising and 0 for exiting.
struct Switches {
  int showCloseTip;
  int closeHide;
};

class DlgTipCloseTest : public UiDialogsTest {
 protected:
  void SetUp() override {
    UiDialogsTest::SetUp();
    // env_ is a member and so already in place here, which makes this the isolated program-data
    // folder and not the user's own.
    std::filesystem::create_directories(UnicodeToUtf8Str(GetProgramDataDir()));
    pugi::xml_document styles;
    ASSERT_TRUE(app_->LoadXmlDocument(styles, L"UIDEFGLOBAL:global_style"));
    // The global styles have to be loaded before a reminder is created: its remember box takes its
    // place from one of them.
    ASSERT_TRUE(SUiDef::getSingleton().Init(styles.child("uidef")));
  }

  // Opens the reminder as the main window does (remember off, the choice
  // from the settings), runs `act` inside it, stores the answer like the
  // main window and saves the settings file. The end code.
  INT_PTR Ask(const std::function<void(SDlgTipClose&)>& act) {
    CFileMoreSetting settings;
    SDlgTipClose dlg;
    // The choice is loaded before the window exists, and it is stored after the window has ended,
    // because StoreChoice needs the end code to decide whether the answer counts.
    dlg.LoadChoice(settings);
    const INT_PTR code = RunModal(dlg, kLayout, [&] { act(dlg); });
    dlg.StoreChoice(code, settings);
    return code;
  }
  static Switches Stored() {
    // A fresh object, so the result shows what reached the file and not what an earlier object
    // still held in memory.
    CFileMoreSetting settings;  // read back from the file
    return {settings.showCloseTip, settings.closeHide};
  }
  static void Store(Switches s) {
    CFileMoreSetting settings;
    settings.showCloseTip = s.showCloseTip;
    settings.closeHide = s.closeHide;
  }
  bool Checked(const wchar_t* name) const {
    SWindow* w = driver_->Find(name);
    // A control that is not found counts as unchecked, so a test that expects true also proves
    // that the control exists.
    return w && w->IsChecked();
  }
  // The message is posted, not sent, so the dialog's own loop handles it after the callback has
  // returned.
  static void PressAltF4(SDlgTipClose& dlg) { ::PostMessage(dlg.m_hWnd, WM_CLOSE, 0, 0); }

  // Built before SetUp runs and destroyed after TearDown, so the whole life of a test falls inside
  // the isolated environment.
  testsupport::IsolatedEnvironment env_;
};

// In this table ID_DLG_CLOSE is the code that leaves the settings alone; ID_DLG_OK, ID_DLG_NO and
// ID_DLG_RECALLED all store the current choice.
TEST_F(DlgTipCloseTest, EachWayOfEndingGivesItsCodeAndStoresTheAnswerUnlessCancelled) {
  struct Case {
    const char* what;
    Switches before;
    std::function<void(SDlgTipClose&)> act;
    INT_PTR code;
    Switches after;
  };
  auto click = [this](std::initializer_list<const wchar_t*> names) {
    // The names are copied into a vector because the array behind an initializer_list ends with
    // the calling expression, while this function runs much later.
    return [this, names = std::vector<const wchar_t*>(names)](SDlgTipClose&) {
      for (const wchar_t* n : names) EXPECT_TRUE(driver_->Click(n)) << n;
    };
  };
  // Where the settings must be kept, the case first changes both the choice and the remember box,
  // so an answer stored by mistake would show. "Minimise and remember" goes from {1, 0} to {0, 1}:
  // the question is off and closeHide is on.
  const Case cases[] = {
      {"defaults, OK: exit, ask again", {1, 0}, click({L"btn_ok"}), ID_DLG_OK, {1, 0}},
      {"minimise and remember", {1, 0}, click({L"original_folder", L"chk_auto", L"btn_ok"}), ID_DLG_OK, {0, 1}},
      {"minimise, ask again", {1, 0}, click({L"original_folder", L"btn_ok"}), ID_DLG_OK, {1, 1}},
      {"exit and remember", {1, 1}, click({L"custom_folder", L"chk_auto", L"btn_ok"}), ID_DLG_OK, {0, 0}},
      {"remember ticked twice is off", {1, 0}, click({L"chk_auto", L"chk_auto", L"btn_ok"}), ID_DLG_OK, {1, 0}},
      {"cancel keeps everything", {1, 0}, click({L"original_folder", L"chk_auto", L"btn_cacel"}), ID_DLG_CLOSE,
       {1, 0}},
      {"the caption's close keeps everything", {1, 1}, click({L"custom_folder", L"chk_auto", L"btn_close"}),
       ID_DLG_CLOSE, {1, 1}},
      {"Alt+F4 takes the current choice", {1, 0},
       [this](SDlgTipClose& d) {
         EXPECT_TRUE(driver_->Click(L"original_folder"));
         EXPECT_TRUE(driver_->Click(L"chk_auto"));
         PressAltF4(d);
       },
       ID_DLG_NO, {0, 1}},
      {"Escape keeps everything", {1, 1},
       [this](SDlgTipClose&) {
         EXPECT_TRUE(driver_->Click(L"custom_folder"));
         EXPECT_TRUE(driver_->Click(L"chk_auto"));
         driver_->KeyPress(VK_ESCAPE);
       },
       ID_DLG_CLOSE, {1, 1}},
      {"Enter is OK with the current choice", {1, 1},
       [this](SDlgTipClose&) {
         EXPECT_TRUE(driver_->Click(L"custom_folder"));
         EXPECT_TRUE(driver_->Click(L"chk_auto"));
         driver_->KeyPress(VK_RETURN);
       },
       ID_DLG_OK, {0, 0}},
      {"Enter on Cancel keeps everything", {1, 0},
       [this](SDlgTipClose& d) {
         // With the focus on Cancel, Enter presses that button; in the case above the same key
         // confirms as OK.
         d.FindChildByName(L"btn_cacel")->SetFocus();
         driver_->KeyPress(VK_RETURN);
       },
       ID_DLG_CLOSE, {1, 0}},
      {"recalled at shut-down takes the current choice", {1, 0},
       [this](SDlgTipClose& d) {
         // Only the remember box is ticked, so the preselected exit stays: {1, 0} becomes {0, 0}.
         EXPECT_TRUE(driver_->Click(L"chk_auto"));
         d.Recall();
       },
       ID_DLG_RECALLED, {0, 0}},
  };
  for (const Case& c : cases) {
    // Resets the file for each case, as the previous one may have changed both switches.
    Store(c.before);
    EXPECT_EQ(Ask(c.act), c.code) << c.what;
    const Switches s = Stored();
    EXPECT_EQ(s.showCloseTip, c.after.showCloseTip) << c.what;
    EXPECT_EQ(s.closeHide, c.after.closeHide) << c.what;
  }
}

TEST_F(DlgTipCloseTest, ThePreselectedChoiceFollowsTheCloseHideSwitch) {
  for (int closeHide : {0, 1}) {
    Store({1, closeHide});
    // Remember starts as true, the opposite of what is expected, so a callback that never runs
    // cannot pass.
    bool exitChecked = false, minimiseChecked = false, rememberChecked = true;
    Ask([&](SDlgTipClose&) {
      exitChecked = Checked(L"custom_folder");
      minimiseChecked = Checked(L"original_folder");
      rememberChecked = Checked(L"chk_auto");
      driver_->Click(L"btn_ok");
    });
    EXPECT_EQ(exitChecked, closeHide == 0) << closeHide;
    EXPECT_EQ(minimiseChecked, closeHide == 1) << closeHide;
    EXPECT_FALSE(rememberChecked) << closeHide;
    EXPECT_EQ(Stored().closeHide, closeHide) << "OK without a change keeps the choice";
  }
}

TEST_F(DlgTipCloseTest, MinimisingWithoutRememberingPreselectsMinimiseNextTime) {
  // Remember stays off, so this answer sets closeHide to 1 but leaves the question switched on;
  // the second run must read that 1 back.
  Ask([&](SDlgTipClose&) {
    driver_->Click(L"original_folder");
    driver_->Click(L"btn_ok");
  });
  bool minimiseChecked = false;
  Ask([&](SDlgTipClose&) {
    minimiseChecked = Checked(L"original_folder") && !Checked(L"custom_folder");
    driver_->Click(L"btn_cacel");
  });
  EXPECT_TRUE(minimiseChecked);
}

TEST_F(DlgTipCloseTest, OverAMinimisedMainWindowItOpensInTheMiddleOfThePrimaryScreen) {
  // The primary screen has odd sides so that the rounding is pinned down, and a second screen to
  // its right would pull the centre away if both were counted.
  static_cast<OffscreenBackend*>(app_->GetBackend())
      ->SetScreens({CRect(0, 0, 1601, 901), CRect(1601, 0, 3521, 1080)});
  for (bool minimised : {false, true}) {
    owner_->ShowWindow(minimised ? SW_MINIMIZE : SW_SHOWNORMAL);
    CRect rc;
    Ask([&](SDlgTipClose& d) {
      rc = d.GetWindowRect();
      driver_->Click(L"btn_cacel");
    });
    EXPECT_EQ(rc.Size(), CSize(340, 224)) << minimised;
    if (minimised) {
      // Half the screen less half the 340 by 224 dialog, in whole numbers: 800 - 170 = 630 and 450
      // - 112 = 338.
      EXPECT_EQ(rc.TopLeft(), CPoint(1601 / 2 - 170, 901 / 2 - 112));
    } else {
      // Over a window that is not minimised the dialog must be somewhere else; the exact place is
      // not checked here.
      EXPECT_NE(rc.TopLeft(), CPoint(1601 / 2 - 170, 901 / 2 - 112));
    }
  }
}

TEST_F(DlgTipCloseTest, TheRememberBoxTakesItsPlaceFromTheGlobalStyle) {
  CRect rc;
  Ask([&](SDlgTipClose& d) {
    // A missing box gives an empty rectangle, which fails the comparison below instead of crashing
    // inside the modal run.
    rc = d.m_pChkAuto ? d.m_pChkAuto->GetWindowRect() : CRect();
    driver_->Click(L"btn_cacel");
  });
  pugi::xml_node cls = SStylePoolMgr::GetStyle(L"os_cls_close_chk");
  ASSERT_TRUE(cls);
  EXPECT_EQ(rc, CRect(41, 117, 301, 141));  // inside the root's 1 px border
}

TEST_F(DlgTipCloseTest, ItsTextsHaveEnglishTranslations) {
  // Both packs are installed before the dialog is created. The wrapper is needed because an ASSERT
  // that fails in the helper returns from the helper only.
  for (const wchar_t* type : {L"lang", L"LANGGLOBAL"})
    ASSERT_NO_FATAL_FAILURE(InstallTranslation(L"en", type, /*select=*/true));
  SDlgTipClose dlg;
  // Created without a modal run, since the texts can be read from the controls directly; the test
  // therefore has to destroy the window itself.
  ASSERT_TRUE(dlg.Create(owner_->m_hWnd));
  const std::pair<const wchar_t*, const wchar_t*> texts[] = {
      {L"original_folder", L"Minimize"}, {L"custom_folder", L"Exit"},
      {L"chk_auto", L"Remember my choice"},          {L"btn_cacel", L"Cancel"},
      {L"btn_ok", L"OK"},
  };
  for (const auto& [name, english] : texts) {
    SWindow* w = dlg.FindChildByName(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(w->GetWindowText(), english) << name;
  }
  EXPECT_EQ(SApplication::tr(L"关闭", L"text"), L"Close");  // the close button's tip
  EXPECT_EQ(SApplication::tr(L"退出提醒", L"text"), L"Exit");  // the title
  dlg.DestroyWindow();
  // The packs sit in the application's translator, so they are taken out again once the dialog is
  // gone.
  app_->GetTranslator().UninstallAll();
}

}  // namespace
