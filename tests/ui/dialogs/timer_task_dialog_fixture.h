#pragma once
// The scheduled-task editor on the program's layout, skins, styles and
// English texts, over the settings dialogs' main-window stand-in, with the
// real hub in a temporary home (its task manager saving to a real task file)
// and the local clock in the test's hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/timer_task_action.h"
#include "foundation/app_paths.h"
#include "tests/app/fake_clock.h"
#include "tests/ui/dialogs/settings_dialog_fixture.h"
#include "ui/controls/control_registration.h"
#include "ui/controls/date_time_picker_ex.h"
#include "ui/controls/smclistview_ex.h"
#include "ui/dialogs/dlg_option_timer_task.h"

namespace timertasktest {

constexpr const wchar_t* kLayout = L"LAYOUT:dlg_option_timerTask";

// A message box the editor showed.
struct Tip {
  std::wstring title;
  std::vector<std::wstring> lines;
  std::wstring ok, cancel;  // empty: the button is hidden
};

class TimerTaskEditorTest : public settingstest::SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    SOUI::RegisterEarlyControls(app_->GetObjectFactoryMgr());
    // The program's global texts too (the message boxes' title).
    ASSERT_NO_FATAL_FAILURE(InstallTranslation(L"en", L"LANGGLOBAL"));
    ASSERT_TRUE(Tasks().LoadTasks(GetTimerTaskXmlPath()));
  }

  CTimertaskManager& Tasks() { return hub_->m_timerTaskMgr; }
  CFileOtptionTimertask& Defaults() { return hub_->m_files.timerTaskDefaults; }

  // Opens the editor as the main window's task button does; `act` runs
  // inside it. An editor that `act` left open is closed with its close
  // button. The end code.
  INT_PTR Open(const std::function<void(SOUI::SDlgOptionTimerTask&)>& act) {
    driver_->WhenShown(kLayout, [&](SOUI::SHostWnd* host) {
      auto* dlg = dynamic_cast<SOUI::SDlgOptionTimerTask*>(host);
      ASSERT_NE(dlg, nullptr);
      act(*dlg);
      const auto& open = CMgrDlgRecall::GetInstance()->ModalWindows();
      if (std::find(open.begin(), open.end(), dlg) != open.end()) driver_->Click(L"btn_close");
    });
    return SOUI::SDlgOptionTimerTask::Show(owner_->m_hWnd);
  }

  // The next message box is read into `tips` and closed with its OK button.
  void AnswerNextTip() {
    driver_->WhenShown(L"LAYOUT:dlg_myTip", [this](SOUI::SHostWnd* dlg) {
      Tip tip;
      tip.title = dlg->FindChildByName(L"title_name")->GetWindowText().c_str();
      for (SOUI::SWindow* line : dlg->FindChildByName(L"wnd_tip")->Children())
        tip.lines.push_back(line->GetWindowText().c_str());
      SOUI::SWindow* ok = dlg->FindChildByName(L"btn_ok");
      SOUI::SWindow* no = dlg->FindChildByName(L"btn_no");
      if (ok->IsVisible()) tip.ok = ok->GetWindowText().c_str();
      if (no->IsVisible()) tip.cancel = no->GetWindowText().c_str();
      tips.push_back(tip);
      driver_->Click(ok);
    });
  }

  SOUI::SDateTimePickerEx* Picker() { return static_cast<SOUI::SDateTimePickerEx*>(driver_->Find(L"dtp_start")); }
  SOUI::SMCListViewEx* List() { return static_cast<SOUI::SMCListViewEx*>(driver_->Find(L"lv_task")); }
  // Replaces a field's text as the user does: select all, then type.
  void Retype(const wchar_t* name, const wchar_t* text) {
    auto* edit = static_cast<SOUI::SEdit*>(driver_->Find(name));
    ASSERT_NE(edit, nullptr) << name;
    driver_->Click(edit);
    edit->SelectAll();
    if (*text) driver_->TypeText(name, text);
    else driver_->KeyPress(VK_DELETE);
  }
  void SetDuration(const wchar_t* h, const wchar_t* m, const wchar_t* s) {
    Retype(L"edit_duration_hour", h);
    Retype(L"edit_duration_minute", m);
    Retype(L"edit_duration_second", s);
  }
  // Picks the mode combo's item (0 once, 1 every day) as a click in its list does.
  void ChooseMode(int item) {
    auto* combo = static_cast<SOUI::SComboBox*>(driver_->Find(L"cbb_mode"));
    ASSERT_NE(combo, nullptr);
    combo->SetCurSel(item);
  }
  // Fills the fields and presses "创建".
  void Create(const std::wstring& name, const SYSTEMTIME& start, const wchar_t* h, const wchar_t* m,
              const wchar_t* s) {
    Retype(L"edit_name", name.c_str());
    Picker()->SetTime(start);
    SetDuration(h, m, s);
    driver_->Click(L"btn_ok");
  }
  // A row's cell text in the editor's list.
  std::wstring Cell(int row, const wchar_t* name) {
    SOUI::SItemPanel* p = List() ? List()->GetItemPanel(row) : nullptr;
    SOUI::SWindow* w = p ? p->FindChildByName(name) : nullptr;
    return w ? std::wstring(w->GetWindowText().c_str()) : L"<none>";
  }
  std::vector<std::wstring> TaskNames() {
    std::vector<std::wstring> names;
    for (int i = 0; i < Tasks().GetTaskCount(); ++i) names.push_back(Tasks().GetTaskAt(i).name);
    return names;
  }
  // Stores a task as if it had been made earlier.
  bool Store(const std::wstring& name, CTimerDate window) {
    CTimertaskInfo info;
    info.name = name;
    info.window = window;
    return Tasks().AddTask(&window, &info);
  }

  testapp::FakeClock clock_{testapp::At(2024, 5, 6, 10, 0, 0)};
  std::vector<Tip> tips;
};

}  // namespace timertasktest
