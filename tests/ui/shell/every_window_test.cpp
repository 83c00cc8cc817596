// Every window and menu of the program, opened as a user opens them, on the
// offscreen back-end with the program's language packs: no Chinese text is
// drawn, nor shown as a window title, a tool tip or the tray icon's tip.
//
// With RECORDER_SCREENSHOTS set to a folder the walk also runs without the
// packs (the Chinese interface) and at scales 150 and 200 on a 1920x1080
// screen, and saves a picture of each window there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/bll_main.h"
#include "app/language_packs.h"
#include "app/translator.h"
#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "foundation/text_codec.h"
#include "platform/desktop/tray_icon.h"
#include "platform/kit/host_backend.h"
#include "platform/kit/render_target.h"
#include "platform/kit/sbutton.h"
#include "platform/kit/scombobox.h"
#include "platform/kit/sedit.h"
#include "platform/kit/shostdialog.h"
#include "platform/kit/sscrollview.h"
#include "platform/kit/smenu.h"
#include "platform/kit/stabctrl.h"
#include "platform/kit/win_api.h"
#include "platform/os/launcher.h"
#include "platform/os/utf8_text.h"
#include "tests/app/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"
#include "tests/ui/shell/fake_sound_system.h"
#include "tests/ui/shell/program_ui_fixture.h"
#include "ui/controls/date_time_picker_ex.h"
#include "ui/controls/tab_ctrl_ex.h"
#include "ui/controls/mgr_dlg_recall.h"
#include "ui/controls/smclistview_ex.h"
#include "ui/dialogs/dlg_filelist.h"
#include "ui/dialogs/dlg_pitch_setting.h"
#include "ui/dialogs/dlg_tip_close.h"
#include "ui/shell/dlg_flow.h"
#include "ui/shell/dlg_main.h"
#include "ui/shell/shell_notify_icon.h"
#include "ui/shell/startup_language.h"

namespace {

using namespace SOUI;

// Han characters, CJK punctuation and full-width forms.
bool HasChinese(std::wstring_view text) {
  for (wchar_t c : text)
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFFEF))
      return true;
  return false;
}

// A test sets the switches it wants (checkFit_, checkKeys_, area_) and calls Walk, which brings up
// the program and hands each window to Look. Look and its helpers add what they find to the fault
// lists instead of failing on the spot, so one run reports every fault it met; the test judges the
// lists afterwards.
class EveryWindowTest : public ProgramUiTest {
 protected:
  void SetUp() override {
    ProgramUiTest::SetUp();
    // Without the variable shots_ stays empty, and that alone turns off both the saving of
    // pictures and the extra walks at the end of the last test.
    if (const char* dir = std::getenv("RECORDER_SCREENSHOTS")) shots_ = dir;
  }
  void TearDown() override {
    // The observer and the scale belong to the back-end and not to this object, so they are put
    // back for the next test. This comes before the base class's teardown because Backend()
    // reaches the back-end through app_.
    SetTextDrawnObserver(nullptr);
    Backend()->SetDpiScale(100);
    ProgramUiTest::TearDown();
  }
  // The cast is unchecked: it relies on the fixture having made the application on the offscreen
  // back-end.
  OffscreenBackend* Backend() { return static_cast<OffscreenBackend*>(app_->GetBackend()); }

  // Draws the window as it shows now and keeps what it shows that is
  // Chinese: drawn texts, its title and its elements' tool tips.
  void Look(SHostWnd* host, const std::string& what) {
    // A fatal assertion leaves only the function it stands in. Look returns here, but its caller
    // goes on to the next window.
    ASSERT_NE(host, nullptr) << what;
    host->UpdateLayoutNow();
    // A set, so a text drawn many times in one window gives one fault line.
    std::set<std::wstring> shown;
    // The observer holds a reference to the local set and must be removed before this function
    // returns; it is needed only while Snapshot draws.
    SetTextDrawnObserver([&](std::wstring_view text) { shown.emplace(text); });
    SAutoRefPtr<SBitmap> picture;
    picture.Attach(host->Snapshot());
    SetTextDrawnObserver(nullptr);
    // A title and a tool tip are not part of the snapshot's drawing, so the observer cannot report
    // them and they are added by hand.
    shown.insert(std::wstring(host->GetWindowText().c_str()));
    std::vector<SWindow*> todo{host->GetRoot()};
    while (!todo.empty()) {
      SWindow* w = todo.back();
      todo.pop_back();
      // The children are pushed only after this test, so a hidden element drops out together with
      // everything below it.
      if (!w->IsVisible(TRUE)) continue;
      shown.insert(std::wstring(w->GetToolTipText().c_str()));
      for (SWindow* c : w->Children()) todo.push_back(c);
    }
    for (const std::wstring& text : shown)
      if (m_english && HasChinese(text)) faults_.push_back(what + ": \"" + WideToUtf8Lenient(text) + "\"");
    if (checkFit_) CheckFit(host, what);
    // The second member of insert's result is true only for a layout name not met before, so a
    // window looked at in several states, as "main" and "main-flac", has its keys checked once.
    // With checkKeys_ off nothing is inserted.
    if (checkKeys_ && keysChecked_.insert(host->GetLayoutName().c_str()).second) CheckKeys(host, what);
    ++looked_;
    if (!shots_.empty() && picture) {
      // The usual screen is left out of the name: "main-en-100.png" on 1920x1080, but
      // "main-zh-150-1366x768.png" on the smaller one. Without the language, scale and screen in
      // the name, later walks would overwrite the pictures of earlier ones.
      std::string file = what + "-" + (m_english ? "en" : "zh") + "-" + std::to_string(scale_);
      if (area_ != CRect(0, 0, 1920, 1080)) file += "-" + std::to_string(area_.Width()) + "x" + std::to_string(area_.Height());
      file += ".png";
      picture->SavePng((std::filesystem::path(shots_) / file).string());
    }
  }
  // A window of the program (not a pop-up of the kit's) lies on the work
  // area, with every button it shows wholly inside it.
  void CheckFit(SHostWnd* host, const std::string& what) {
    if (!host->KeepsOnScreen()) return;
    const CRect window = host->GetWindowRect();
    std::ostringstream where;
    where << what << " at " << scale_ << " on " << area_.right << "x" << area_.bottom << ": ";
    // The intersection equals the window only if no part sticks out. A window from 1800 to 2000 on
    // a screen 1920 wide is cut to 1800 to 1920, differs, and is reported.
    if ((window & area_) != window)
      fitFaults_.push_back(where.str() + "window " + std::to_string(window.Width()) + "x" +
                           std::to_string(window.Height()) + " at " + std::to_string(window.left) + "," +
                           std::to_string(window.top));
    std::vector<SWindow*> todo{host->GetRoot()};
    while (!todo.empty()) {
      SWindow* w = todo.back();
      todo.pop_back();
      // A scroll view is left out with all its content, since what it holds may rightly lie
      // outside the visible part until it is scrolled.
      if (!w->IsVisible(TRUE) || dynamic_cast<SScrollView*>(w)) continue;
      // Children are queued before the button test below, which skips everything that is not a
      // button; the other way round, buttons inside plain containers would not be reached.
      for (SWindow* c : w->Children()) todo.push_back(c);
      if (!dynamic_cast<SButton*>(w) || w->GetWindowRect().IsRectEmpty()) continue;
      const CRect rc = w->GetWindowRect();
      // Buttons are measured against the window's client area, not the screen. Together with the
      // check of the window against the work area this shows that a button is on the screen.
      if ((rc & host->GetClientRect()) != rc)
        fitFaults_.push_back(where.str() + "button \"" + WideToUtf8Lenient(w->GetWindowText().c_str()) + "\" " +
                             WideToUtf8Lenient(w->GetName().c_str()) + " cut");
    }
  }
  // The keys in a window of the program, as the user meets them: one with
  // fields opens with the keyboard in its first one; Tab walks its stops,
  // each of which shows that it has the focus; from each stop Escape closes
  // a dialog or the list.
  void CheckKeys(SHostWnd* host, const std::string& what) {
    if (host->IsToolWindow() || host->GetWindowText().IsEmpty()) return;  // a drop-down, a menu, a tip
    auto* dialog = dynamic_cast<SHostDialog*>(host);
    // Only these windows are expected to close on Escape; for the main window the focus marks are
    // checked and the Escape part is left out.
    const bool closes = dialog || dynamic_cast<SDlgFilelist*>(host);
    // A press of a closing button is counted, not acted on: the window stays.
    struct Counter {
      int presses = 0;
      bool Count(EventArgs*) { return ++presses, true; }
    } cancels;
    // Kept in a variable because the same subscriber has to be handed to unsubscribeEvent at the
    // end. It points to the local counter.
    const Subscriber counting(&Counter::Count, &cancels);
    std::vector<SWindow*> cancelButtons;
    for (const wchar_t* name : {L"btn_close", L"btn_no"})
      if (SWindow* w = host->FindChildByName(name)) cancelButtons.push_back(w);
    for (SWindow* w : cancelButtons) w->GetEventSet()->subscribeEvent(EventCmd::EventID, counting);

    // The Tab stops in their order, from the window's first one.
    std::vector<SWindow*> stops;
    // The element with the focus is noted before the focus is dropped, for the comparison with the
    // first field below. Dropping it lets the Tab walk start at the beginning and not after that
    // element.
    SWindow* const opened = host->GetFocus();
    if (opened) opened->KillFocus();
    // Keys go straight to the window as messages. In the key-up's 0xC0000001 the two top bits say
    // that the key was down and is now released, and the low word is a repeat count of 1.
    auto press = [&](UINT vk) {
      ::SendMessage(host->m_hWnd, WM_KEYDOWN, vk, 1);
      ::SendMessage(host->m_hWnd, WM_KEYUP, vk, 0xC0000001u);
    };
    // The walk ends when Tab comes back to a known stop: A, B, C, A gives three stops. It also
    // ends when nothing has the focus, and the limit of 100 stops a walk that does neither.
    for (int i = 0; i < 100; ++i) {
      press(VK_TAB);
      SWindow* focus = host->GetFocus();
      if (!focus || std::find(stops.begin(), stops.end(), focus) != stops.end()) break;
      stops.push_back(focus);
    }
    const std::string where = what + " (" + WideToUtf8Lenient(host->GetLayoutName().c_str()) + ")";
    auto name = [](SWindow* w) {
      return WideToUtf8Lenient(w->GetName().IsEmpty() ? w->GetWindowText().c_str() : w->GetName().c_str());
    };
    // A dialog opens with the keyboard on a stop, one with fields on its
    // first field or on a stop before it (the settings' page list).
    auto isField = [](SWindow* w) {
      // A read-only edit can be a Tab stop but takes no input, so it does not count as a field.
      auto* edit = dynamic_cast<SEdit*>(w);
      return edit && !edit->IsReadOnly();
    };
    const auto firstField = std::find_if(stops.begin(), stops.end(), isField);
    const auto openedAt = std::find(stops.begin(), stops.end(), opened);
    // With stops {list, name, ok} and "name" as the first field, opening on "list" or "name"
    // passes and opening on "ok" is a fault. Without a field firstField is the end, so any stop
    // will do. Opening on nothing, or on an element outside the Tab order, makes openedAt the end
    // and is a fault. A dialog without stops is not judged.
    if (dialog && !stops.empty() && (openedAt == stops.end() || openedAt > firstField))
      keyFaults_.push_back(where + ": opens with the keyboard on " + (opened ? name(opened) : "nothing") +
                           (firstField != stops.end() ? ", not its first field " + name(*firstField) : ""));
    for (SWindow* stop : stops) {
      stop->SetFocus();
      host->UpdateLayoutNow();
      // Only the part of the stop inside the client area is compared, so a change elsewhere in the
      // window does not pass for a focus mark.
      const CRect rc = stop->GetWindowRect() & host->GetClientRect();
      SAutoRefPtr<SBitmap> focused, unfocused;
      focused.Attach(host->Snapshot());
      stop->KillFocus();
      unfocused.Attach(host->Snapshot());
      // The focus goes back to the stop after the second picture, because the Escape below has to
      // come from it.
      stop->SetFocus();
      bool marked = false;
      // One differing pixel is enough, and both loops end at the first.
      for (int y = rc.top; y < rc.bottom && !marked; ++y)
        for (int x = rc.left; x < rc.right && !marked; ++x) marked = focused->PixelAt(x, y) != unfocused->PixelAt(x, y);
      if (!marked) keyFaults_.push_back(where + ": " + name(stop) + " shows no focus mark");
      if (!closes) continue;
      // The count is taken anew for each stop, so a press caused from an earlier stop cannot stand
      // in for this one.
      const int before = cancels.presses;
      press(VK_ESCAPE);
      if (dialog && dialog->IsEnding()) break;  // closed for real: nothing more to look at
      // Escape has worked if it pressed one of the counted buttons or hid the window; it is a
      // fault only when neither happened.
      if (cancels.presses == before && host->IsWindowVisible())
        keyFaults_.push_back(where + ": Escape on " + name(stop) + " does not close it");
    }
    // The counter dies with this function, so the subscription must go first. It also gives the
    // closing buttons back their own work for the rest of the walk.
    for (SWindow* w : cancelButtons) w->GetEventSet()->unsubscribeEvent(EventCmd::EventID, counting);
  }
  void LookAtDropDown(SComboBase* combo, const std::string& what) {
    ASSERT_NE(combo, nullptr) << what;
    driver_->Click(combo);
    ASSERT_TRUE(combo->IsDroppedDown()) << what << " items " << combo->GetCount() << " disabled " << combo->IsDisabled(TRUE)
                                        << " rect " << combo->GetWindowRect().left << "," << combo->GetWindowRect().top << " "
                                        << combo->GetWindowRect().Width() << "x" << combo->GetWindowRect().Height();
    // If the drop-down is not a host window the cast gives null, which Look reports under this
    // name.
    Look(dynamic_cast<SHostWnd*>(combo->GetDropDownWnd()), what);
    combo->CloseUp();
    driver_->Pump();
  }
  // Looks at the popup menu that `open` shows, then closes it.
  void LookAtMenu(const std::string& what, const std::function<void()>& open) {
    // The flag is shared with the callback and not a local captured by reference, because the
    // callback would outlive this function if the menu were never shown.
    auto seen = std::make_shared<bool>(false);
    driver_->WhenShown(L"", [this, seen, what](SHostWnd* popup) {
      *seen = true;
      Look(popup, what);
      SMenu::EndMenu(0);
    });
    open();
    driver_->Pump();
    EXPECT_TRUE(*seen) << what;
  }
  // Looks at the modal window of `layout` that `open` runs; `inside` acts in it first.
  void LookAtModal(const wchar_t* layout, const std::string& what, const std::function<void()>& open,
                   const std::function<void(SHostWnd*)>& inside = nullptr) {
    auto seen = std::make_shared<bool>(false);
    // The callback has to be in place before open() runs: a modal dialog keeps open() from
    // returning until EndDialog is called, and that call is made in here.
    driver_->WhenShown(layout, [this, seen, what, inside](SHostWnd* host) {
      *seen = true;
      Look(host, what);
      if (inside) inside(host);
      // `inside` may already have closed the dialog, so the handle is checked before EndDialog. A
      // window that is not an SHostDialog is left open.
      if (auto* dlg = dynamic_cast<SHostDialog*>(host); dlg && IsWindow(dlg->m_hWnd)) dlg->EndDialog(ID_DLG_CLOSE);
    });
    open();
    driver_->Pump();
    EXPECT_TRUE(*seen) << what;
  }
  SComboBox* Combo(SHostWnd* host, const wchar_t* name) { return host->FindChildByName2<SComboBox>(name); }
  // Selects by item data, not by position or text, so it works in both languages. A null combo or
  // a value that is not in the list changes nothing.
  void Choose(SComboBox* combo, LPARAM data) {
    for (int i = 0; combo && i < combo->GetCount(); ++i)
      if (combo->GetItemData(i) == data) combo->SetCurSel(i);
  }

  void Walk(int scale, bool english);
  void WalkMainWindow(SDlgMain& main);
  void WalkSettings(SDlgMain& main);
  void WalkTasks(SDlgMain& main);
  void WalkFileList(SDlgMain& main);
  void WalkSmallDialogs(SDlgMain& main);

  std::string shots_;
  int scale_ = 100;
  // Walk gives this to the back-end as the only screen, CheckFit measures against it, and Look
  // puts it in picture names; set it before Walk.
  CRect area_{0, 0, 1920, 1080};
  bool checkFit_ = false;
  std::vector<std::string> fitFaults_;
  bool checkKeys_ = false;
  std::set<std::wstring> keysChecked_;
  std::vector<std::string> keyFaults_;
  bool m_english = true;
  int looked_ = 0;
  std::vector<std::string> faults_;
  testapp::FakeClock clock_{testapp::At(2026, 12, 16, 10, 0, 0)};
};

// Runs the whole program once in one language at one scale. Screen, scale, sound system and
// language are set up before the first window is created, and they are declared outside the
// window's block so that they outlive it.
void EveryWindowTest::Walk(int scale, bool english) {
  scale_ = scale;
  m_english = english;
  Backend()->SetScreens({area_});
  Backend()->SetDpiScale(scale);
  testsupport::IsolatedEnvironment env;
  std::shared_ptr<FakeAudioBackend> sound = MakeSoundSystem();
  ScopedBackend scopedSound{sound};
  std::unique_ptr<CKitLanguageHost> language;
  if (english) {
    language = std::make_unique<CKitLanguageHost>(*app_, GetAppTranslatorMgr());
    ASSERT_TRUE(LoadLanguagePacks(*language, L"en", L"lang", L"en", L"LANGGLOBAL"));
  }
  CBllMain* hub = CBllMain::GetInstance();
  // The output folder lies in the isolated environment, so the files the walk writes do not touch
  // the user's own recordings.
  const auto recordings = env.root().path() / "recordings";
  std::filesystem::create_directories(recordings);
  hub->m_files.outputArgument.args.outputDir = Utf8ToUnicodeStr(recordings.string() + "/");
  {
    auto main = std::make_unique<SDlgMain>();
    ASSERT_TRUE(main->Create(nullptr, 0, 0, 0, 0));
    main->SendMessage(WM_INITDIALOG);
    main->PlaceOnScreen();
    main->ShowWindow(SW_SHOW);
    driver_->Pump();
    WalkMainWindow(*main);
    WalkSettings(*main);
    WalkTasks(*main);
    WalkFileList(*main);
    WalkSmallDialogs(*main);
    // The window is destroyed with the recorder idle, and before the hub that it was shown from.
    hub->m_recorder.state = 0;
    main.reset();
  }
  // The hub is a singleton, and a test may call Walk several times; destroying it keeps tasks and
  // files from one walk out of the next, which expects an empty list and exactly one task.
  CBllMain::DestroyInstance();
  // The translator is shared by the whole process. Left in English, it would spoil a following
  // walk in Chinese.
  if (english) GetAppTranslatorMgr().SetLanguage(L"");
}

void EveryWindowTest::WalkMainWindow(SDlgMain& main) {
  CBllMain* hub = CBllMain::GetInstance();
  Look(&main, "main");
  const std::vector<TrayIconState> icons = TrayIcons();
  // A fatal check, because icons[0] is used right after it. The icon's tip belongs to no window,
  // so Look does not see it and it is tested here.
  ASSERT_EQ(icons.size(), 1u);
  if (m_english && HasChinese(icons[0].tip)) faults_.push_back("tray tip: \"" + WideToUtf8Lenient(icons[0].tip) + "\"");
  LookAtMenu("menu-tray", [&] { ClickTrayIcon(icons[0].hwnd, icons[0].id, WM_RBUTTONDOWN); });
  LookAtMenu("menu-main", [&] { driver_->Click(driver_->Find(&main, L"btn_menu")); });

  LookAtDropDown(Combo(&main, L"type_cb"), "main-formats");
  LookAtDropDown(Combo(&main, L"hz_cb"), "main-rates");
  // The quality list is opened once under FLAC and once under MP3, so that the choices of both
  // formats are looked at.
  Choose(Combo(&main, L"type_cb"), FILE_TYPE_FLAC);
  Look(&main, "main-flac");
  LookAtDropDown(Combo(&main, L"quality_cb"), "main-flac-qualities");
  Choose(Combo(&main, L"type_cb"), FILE_TYPE_MP3);
  LookAtDropDown(Combo(&main, L"quality_cb"), "main-qualities");

  // Recording and paused, as the hub shows them.
  COutputRecorder& recorder = hub->m_recorder;
  recorder.settings = hub->m_files.outputArgument.args;
  // 3725000 ms is 1 hour, 2 minutes and 5 seconds (3600000 + 120000 + 5000), so each part of the
  // time shown is other than zero.
  recorder.elapsedMs = 3725000;
  // Paused is a flag on top of recording, not a state of its own: the first value is recording
  // alone, the second has both bits and is named "paused". No recording runs; only the recorder's
  // fields are set.
  for (int state : {int{REC_STATE_RECORDING}, REC_STATE_RECORDING | REC_STATE_PAUSED}) {
    recorder.state = state;
    main.UpdateRecordState(recorder, hub->m_files.moreSetting);
    const std::string what = state & REC_STATE_PAUSED ? "paused" : "recording";
    Look(&main, "main-" + what);
    Look(main.GetFlowDlg(), "ball-" + what);
  }
  // Back to idle, and told to the window as well, so that the ball and its menu below are seen in
  // their resting state.
  recorder.state = 0;
  recorder.elapsedMs = 0;
  main.UpdateRecordState(recorder, hub->m_files.moreSetting);

  Look(main.GetFlowDlg(), "ball");
  LookAtMenu("menu-ball", [&] { main.GetFlowDlg()->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(20, 20)); });
}

void EveryWindowTest::WalkSettings(SDlgMain& main) {
  LookAtModal(
      L"LAYOUT:dlg_option_more", "settings", [&] { driver_->Click(driver_->Find(&main, L"btn_set")); },
      [&](SHostWnd* dlg) {
        auto* tabs = dlg->FindChildByName2<STabCtrlEx>(L"tab_main");
        ASSERT_NE(tabs, nullptr);
        // Starts at 1 because LookAtModal has already looked at the dialog as it opened, under the
        // name "settings".
        for (int page = 1; page < tabs->GetItemCount(); ++page) {
          tabs->Select(page);
          Look(dlg, "settings-" + std::to_string(page));
          // The combos are sought in the selected page only, since a drop-down can be clicked open
          // only while its page shows. A page without them is passed over.
          for (const wchar_t* combo : {L"cbx_speaker", L"cbx_mic"})
            if (SWindow* w = tabs->GetItem(page)->FindChildByName(combo))
              LookAtDropDown(dynamic_cast<SComboBase*>(w), "settings-" + WideToUtf8Lenient(combo));
        }
      });
}

void EveryWindowTest::WalkTasks(SDlgMain& main) {
  LookAtModal(
      L"LAYOUT:dlg_option_timerTask", "tasks", [&] { driver_->Click(driver_->Find(&main, L"btn_renwu")); },
      [&](SHostWnd* dlg) {
        LookAtDropDown(Combo(dlg, L"cbb_mode"), "tasks-modes");
        LookAtDropDown(Combo(dlg, L"type_cb"), "tasks-formats");
        auto* picker = dlg->FindChildByName2<SDateTimePickerEx>(L"dtp_start");
        ASSERT_NE(picker, nullptr);
        // The drop button is given as a rectangle of the picker and not as an element, so it is
        // clicked by position.
        driver_->ClickAt(dlg, picker->GetDropButtonRect().CenterPoint());
        ASSERT_TRUE(picker->IsDroppedDown());
        Look(dynamic_cast<SHostWnd*>(picker->GetDropDown()), "tasks-calendar");
        // The calendar has to be closed before the walk goes on to the other elements of the
        // dialog.
        driver_->KeyPress(VK_ESCAPE);

        // A refused task, then one in the list with its remove question.
        SEdit* name = dlg->FindChildByName2<SEdit>(L"edit_name");
        ASSERT_NE(name, nullptr);
        // The name the dialog proposes is kept, because the empty name is there only to provoke
        // the refusal; with it put back, the same button adds the task.
        const SStringW defaultName = name->GetWindowText();
        name->SetWindowText(L"");
        LookAtModal(L"LAYOUT:dlg_myTip", "tip-task-name", [&] { driver_->Click(driver_->Find(dlg, L"btn_ok")); });
        name->SetWindowText(defaultName);
        driver_->Click(driver_->Find(dlg, L"btn_ok"));
        // Exactly one: the refused attempt must have added nothing. The row used below depends on
        // it.
        ASSERT_EQ(CBllMain::GetInstance()->m_timerTaskMgr.GetTaskCount(), 1);
        Look(dlg, "tasks-listed");
        auto* tasks = dlg->FindChildByName2<SMCListViewEx>(L"lv_task");
        ASSERT_NE(tasks, nullptr);
        SItemPanel* row = tasks->GetItemPanel(0);
        ASSERT_NE(row, nullptr);
        SWindow* remove = row->FindChildByName(L"btn_remove");
        ASSERT_NE(remove, nullptr);
        // The question is closed by LookAtModal and not answered with its own buttons.
        LookAtModal(L"LAYOUT:dlg_myTip", "tip-task-remove",
                    [&] { driver_->ClickAt(dlg, remove->GetWindowRect().CenterPoint()); });
        // The error log that its editor, which runs in a terminal, cannot open.
        RecordingLauncher launcher;
        launcher.SetSucceed(false);
        launcher.SetTerminalApplication("Vim");
        SetLauncher(&launcher);
        LookAtModal(L"LAYOUT:dlg_myTip", "tip-error-log", [&] { driver_->Click(driver_->Find(dlg, L"link_log")); });
        // The launcher is a local object, so it has to be taken out of use before this function
        // ends.
        SetLauncher(nullptr);
      });
}

void EveryWindowTest::WalkFileList(SDlgMain& main) {
  CBllMain* hub = CBllMain::GetInstance();
  main.ShowFileListDlg();
  SDlgFilelist* list = main.GetFileListDlg();
  // It opens once the stored list is read.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The list is read while messages are pumped, so the wait must keep pumping; sleeping alone
  // would not let the window appear. The limit of 60 seconds turns a list that never opens into a
  // failure instead of a hang.
  while (!list->IsWindowVisible() && std::chrono::steady_clock::now() < limit) {
    driver_->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(list->IsWindowVisible());
  Look(list, "files-empty");
  const std::filesystem::path wav =
      std::filesystem::path(UnicodeToUtf8Str(hub->m_files.outputArgument.args.outputDir)) / "take.wav";
  // The file is written before its path is added, so the entry stands for a real recording that
  // the dialogs below can work on.
  testsupport::WriteSilentWav(wav);
  ASSERT_TRUE(hub->m_adapterFileList.AddFile(Utf8ToUnicodeStr(wav.string())));
  main.ShowFileListDlg();
  Look(list, "files");
  LookAtModal(
      L"LAYOUT:dlg_option_renameFile", "rename", [&] { driver_->Click(driver_->Find(list, L"btn_rename")); },
      [&](SHostWnd* dlg) {
        // A colon is not allowed in a Windows file name, so the dialog refuses this one and stays
        // open to be looked at again.
        driver_->TypeText(L"edit_filename", L"a:b");
        driver_->Click(driver_->Find(dlg, L"btn_ok"));
        Look(dlg, "rename-refused");
      });
  LookAtModal(L"LAYOUT:dlg_option_listitemRemove", "remove",
              [&] { driver_->Click(driver_->Find(list, L"btn_remove")); });
  LookAtModal(L"LAYOUT:dlg_option_id3", "tags", [&] { driver_->Click(driver_->Find(list, L"btn_id3")); });
  // The list is not modal, so nothing has closed it yet; it is hidden here before the small
  // dialogs are shown.
  list->ShowWindow(SW_HIDE);
}

void EveryWindowTest::WalkSmallDialogs(SDlgMain& main) {
  CBllMain* hub = CBllMain::GetInstance();
  // These dialogs are run directly instead of through the buttons that lead to them. DoModal
  // returns once the callback in LookAtModal has ended the dialog, and only then does the local
  // object go.
  LookAtModal(L"LAYOUT:dlg_pitch_setting", "pitch", [&] {
    SDlgPitchSetting pitch(L"LAYOUT:dlg_pitch_setting", &hub->m_files.outputArgument.args);
    pitch.DoModal(main.m_hWnd);
  });
  LookAtModal(L"LAYOUT:dlg_tipClose", "exit-reminder", [&] {
    SDlgTipClose reminder;
    reminder.DoModal(main.m_hWnd);
  });
  // A recording that failed.
  LookAtModal(L"LAYOUT:dlg_myTip", "tip-recording-failed", [&] {
    // Stands in for the message of a finished recording: the result is made with new and passed as
    // an LPARAM, and nothing here deletes it after the call.
    auto* info = new IOutputCall::COutputCallInfo;
    info->event = IOutputCall::OUTPUT_EVENT_FINISHED;
    info->result = IOutputCall::OUTPUT_RESULT_FAIL;
    info->text = RecordErrorText(-1);
    main.OnOutputResult(reinterpret_cast<LPARAM>(info));
  });
}

// Joins the faults one to a line. The tests stream it into an expectation, so it is evaluated only
// when that fails.
std::string Listed(const std::vector<std::string>& lines) {
  std::ostringstream os;
  for (const std::string& line : lines) os << line << "\n";
  return os.str();
}

TEST_F(EveryWindowTest, TheMainWindowFitsAFullHdScreenBesideTheBallAtEachScale) {
  const CRect screen(0, 0, 1920, 1080);
  Backend()->SetScreens({screen});
  testsupport::IsolatedEnvironment env;
  std::shared_ptr<FakeAudioBackend> sound = MakeSoundSystem();
  ScopedBackend scopedSound{sound};
  CKitLanguageHost language(*app_, GetAppTranslatorMgr());
  ASSERT_TRUE(LoadLanguagePacks(language, L"en", L"lang", L"en", L"LANGGLOBAL"));
  // Window and hub are made afresh for each scale, after the scale is set, so the window is laid
  // out and placed at that scale from the start.
  for (int scale : {100, 150, 200}) {
    Backend()->SetDpiScale(scale);
    auto main = std::make_unique<SDlgMain>();
    ASSERT_TRUE(main->Create(nullptr, 0, 0, 0, 0));
    main->SendMessage(WM_INITDIALOG);
    main->PlaceOnScreen();
    main->ShowWindow(SW_SHOW);
    driver_->Pump();
    const CRect window = main->GetWindowRect();
    const CRect ball = main->GetFlowDlg()->GetWindowRect();
    CRect inside, overlap;
    EXPECT_EQ(main->GetScale(), scale);
    // IntersectRect is false when the rectangles do not meet, and `inside` equals the window only
    // when all of it is on the screen. The ball below is checked the other way: there any common
    // area is a failure.
    EXPECT_TRUE(inside.IntersectRect(window, screen) && inside == window)
        << scale << ": " << window.left << "," << window.top << " " << window.Width() << "x" << window.Height();
    EXPECT_FALSE(overlap.IntersectRect(window, ball)) << scale;
    main.reset();
    CBllMain::DestroyInstance();
  }
  GetAppTranslatorMgr().SetLanguage(L"");
}

// At 200 % on a 1920x1080 screen and at 150 % on a 1366x768 one, in both
// languages, every window lies on the screen with all its buttons.
TEST_F(EveryWindowTest, EveryWindowFitsTheScreenWithItsButtonsAtHighScales) {
  checkFit_ = true;
  const struct {
    CRect screen;
    int scale;
  } cases[] = {{CRect(0, 0, 1920, 1080), 200}, {CRect(0, 0, 1366, 768), 150}};
  for (const auto& c : cases)
    for (bool english : {true, false}) {
      // The screen is set before the call because Walk passes area_ to the back-end; the two cases
      // in two languages make four walks.
      area_ = c.screen;
      Walk(c.scale, english);
    }
  EXPECT_TRUE(fitFaults_.empty()) << Listed(fitFaults_);
}

// In every window of the program the keys work as on any desktop: the
// first field has the keyboard, every Tab stop shows its mark, Escape closes.
TEST_F(EveryWindowTest, EveryTabStopShowsItsMarkAndEscapeClosesTheWindowFromIt) {
  checkKeys_ = true;
  Walk(100, true);
  EXPECT_GT(keysChecked_.size(), 10u);
  EXPECT_TRUE(keyFaults_.empty()) << Listed(keyFaults_);
}

TEST_F(EveryWindowTest, TheEnglishInterfaceDrawsNoChineseText) {
  Walk(100, true);
  // An empty fault list proves little if the walk broke off early, so a least number of windows
  // looked at is asked for too.
  EXPECT_GT(looked_, 30);
  EXPECT_TRUE(faults_.empty()) << Listed(faults_);
  if (shots_.empty()) return;
  // Two languages at three scales make six walks; English at 100 has been done above, which leaves
  // five. They run for their pictures, after the expectations of this test have been judged.
  for (bool english : {true, false})
    for (int scale : {100, 150, 200})
      if (english != true || scale != 100) Walk(scale, english);
}

}  // namespace
