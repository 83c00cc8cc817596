// The settings dialog's frame and general page: what the page shows of the
// hub's settings, what its controls change in them and on disk, and how it
// looks at the usual display scales.
#include "ui/dialogs/dlg_option_more.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/autorun.h"
#include "foundation/text_codec.h"
#include "platform/desktop/file_open_dialog.h"
#include "platform/kit/render_target.h"
#include "platform/kit/scheckbox.h"
#include "platform/kit/sprogress.h"
#include "platform/os/launcher.h"
#include "platform/os/window_messages.h"
#include "tests/ui/dialogs/settings_dialog_fixture.h"
#include "ui/controls/ctrl_edit_ex.h"
#include "ui/dialogs/output_folder.h"
#include "ui/dialogs/split_interval.h"

namespace {

using namespace settingstest;
using SOUI::SDlgOptionMore;
namespace fs = std::filesystem;

// Checks the split-length and output-folder rules first as plain functions and then through the
// open settings dialog. The dialog tests prepare Record() and More(), act on the controls inside
// Open's callback, and compare the control, the setting and the ini file. Launcher and folder
// chooser are replaced by recorded or scripted ones that must be taken out again after each test.
// The last tests cover the dialog's exchange with the main window and its layout at three scales.
std::wstring W(const fs::path& path) { return Utf8ToUnicodeStr(path.string()); }

TEST(SplitInterval, TypedTextBecomesMillisecondsWithinItsLimits) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* shown;
    std::int64_t ms;
    // False where the result is the shortest interval or a value cut down to the maximum; true for
    // the other rows, including 99999 typed exactly and a refused text that was replaced.
    bool remember;
  };
  // The text is in minutes, and one minute is 60000 ms: 2.5 gives 150000. The maximum, 99999
  // minutes, is 5999940000 ms and needs more than 32 bits.
  const Case cases[] = {
      {L"", L"0.1", 6000, false},          {L"0.5", L"0.5", 30000, true},
      {L"0.05", L"0.1", 6000, false},      {L"0.1", L"0.1", 6000, false},
      {L"100000", L"99999", 5999940000, false}, {L"99999", L"99999", 5999940000, true},
      {L"2.5", L"2.5", 150000, true},      {L"5.", L"5.", 300000, true},
      // a second point, a sign or a comma: the last accepted text comes back
      {L"1.2.3", L"7", 420000, true},      {L"-5", L"7", 420000, true},
      {L"5,5", L"7", 420000, true},
      // no number at all is the shortest interval
      {L".", L"0.1", 6000, false},         {L"abc", L"0.1", 6000, false},
  };
  for (const Case& c : cases) {
    // The second argument is the last accepted text. Refused input falls back to it, here 7
    // minutes or 420000 ms.
    const CSplitTextChange change = ParseSplitText(c.typed, L"7");
    EXPECT_EQ(change.shown, c.shown) << c.typed;
    EXPECT_EQ(change.splitMs, c.ms) << c.typed;
    EXPECT_EQ(change.remember, c.remember) << c.typed;
  }
  // What the page opens with.
  EXPECT_EQ(SplitMsText(ClampStoredSplitMs(6000000000)), L"99999.00");
  // A negative stored length goes to the maximum, not to zero.
  EXPECT_EQ(SplitMsText(ClampStoredSplitMs(-1)), L"99999.00");
  // A stored zero is kept, although typed text cannot go below 0.1.
  EXPECT_EQ(SplitMsText(ClampStoredSplitMs(0)), L"0.00");
  EXPECT_EQ(SplitMsText(ClampStoredSplitMs(90000)), L"1.50");
}

TEST(OutputFolder, ProductFolderComesAndGoesAndTheFolderStaysAbsolute) {
  struct Case {
    const wchar_t* dir;
    const wchar_t* added;
    const wchar_t* removed;
  };
  // Adding does not look for a sub-folder that is already there, so it can double it. Removing
  // takes off one level together with the slash before it, except at the root, where the slash has
  // to stay to keep the path absolute. A path without the sub-folder comes back unchanged,
  // trailing slash included.
  const Case cases[] = {
      {L"/home/u/rec", L"/home/u/rec/Quillmark Voice Recorder/", L"/home/u/rec"},
      {L"/home/u/rec/", L"/home/u/rec/Quillmark Voice Recorder/", L"/home/u/rec/"},
      {L"/home/u/rec/Quillmark Voice Recorder/", L"/home/u/rec/Quillmark Voice Recorder/Quillmark Voice Recorder/",
       L"/home/u/rec"},
      {L"/Quillmark Voice Recorder/", L"/Quillmark Voice Recorder/Quillmark Voice Recorder/", L"/"},
      {L"/", L"/Quillmark Voice Recorder/", L"/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddProductFolder(c.dir), c.added) << c.dir;
    EXPECT_EQ(RemoveProductFolder(c.dir), c.removed) << c.dir;
  }
  // The round trip is exact for a folder without a trailing slash; one with a slash would come
  // back without it.
  EXPECT_EQ(RemoveProductFolder(AddProductFolder(L"/home/u/rec")), L"/home/u/rec");
  // A chosen folder, with and without the program's sub-folder.
  EXPECT_EQ(ChosenOutputFolder(L"/", true), L"/Quillmark Voice Recorder/");
  // Doubled slashes inside the chosen folder are reduced to one.
  EXPECT_EQ(ChosenOutputFolder(L"/data//rec", true), L"/data/rec/Quillmark Voice Recorder/");
  EXPECT_EQ(ChosenOutputFolder(L"/data/rec", false), L"/data/rec");
}

TEST(OutputFolder, OnlyAFolderThatCanBeWrittenIsPrepared) {
  testsupport::TempDir dir;
  // Neither level exists yet, so both have to be created.
  EXPECT_TRUE(PrepareOutputFolder(W(dir / "a" / "b")));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  EXPECT_TRUE(fs::is_empty(dir / "a" / "b"));  // the probe file is gone
  // Folders cannot be created under /proc, whatever rights the test runs with.
  EXPECT_FALSE(PrepareOutputFolder(L"/proc/no-such-folder/rec"));
  EXPECT_FALSE(PrepareOutputFolder(L"relative/rec"));
  EXPECT_FALSE(PrepareOutputFolder(L""));
}

class SettingsGeneralTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    // The loopback and the output entry share the id "spk". The number of entries matters: the
    // test of Show expects all three to be handed back.
    SetDevices({{DEV_TYPE_MIC, L"mic1", L"Microphone"}, {DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)"},
                {DEV_TYPE_OUTPUT, L"spk", L"Speakers", 0, 2}});
    SetLauncher(&launcher_);
  }
  void TearDown() override {
    // The launcher is a member of this fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    SetLauncher(nullptr);
    // A script may capture locals of the test body by reference, and these are gone by now.
    SetFileChooserScript(nullptr);
    SettingsDialogTest::TearDown();
  }
  RecordingLauncher launcher_;
};

TEST_F(SettingsGeneralTest, OpensOnTheStoredSettings) {
  Record().splitMs = 6000000000;  // beyond 99999 minutes
  Record().splitOn = true;
  Record().id3Title = L"Talk";
  Record().id3Year = L"2020";
  More().autoOpen = 0;
  More().showFlowDesktop = 1;
  More().showFlowRecording = 0;
  More().newFolder = 1;
  const std::wstring folder = Record().outputDir;
  INT_PTR code = Open([&](SDlgOptionMore&) {
    EXPECT_EQ(driver_->GetText(L"edit_duration"), L"99999.00");
    EXPECT_TRUE(driver_->IsChecked(L"check_split"));
    EXPECT_FALSE(driver_->IsChecked(L"check_autoOpen"));
    EXPECT_TRUE(driver_->IsChecked(L"check_showFlowDesktop"));
    EXPECT_FALSE(driver_->IsChecked(L"check_showFlowRecording"));
    EXPECT_TRUE(driver_->IsChecked(L"check_newDir"));
    EXPECT_EQ(driver_->GetText(L"edit_path"), folder);
    EXPECT_EQ(driver_->Find(L"edit_path")->GetToolTipText(), folder);
    EXPECT_EQ(driver_->GetText(L"edit_title"), L"Talk");
    EXPECT_EQ(driver_->Find(L"edit_year")->GetToolTipText(), L"2020");
    EXPECT_TRUE(driver_->Find(L"edit_path")->IsFocused());
  });
  EXPECT_EQ(code, ID_DLG_CLOSE);
  // The stored length itself was cut to the maximum, not only its display, although nothing was
  // typed.
  EXPECT_EQ(Record().splitMs, kMaxSplitMs);
}

TEST_F(SettingsGeneralTest, EveryCheckBoxChangesItsSettingAndWritesTheOutputFile) {
  struct Case {
    const wchar_t* box;
    // A function instead of a pointer to the field, because splitOn is compared as a truth value
    // and the others as numbers against 0.
    std::function<bool()> setting;
  };
  const Case cases[] = {
      {L"check_split", [&] { return Record().splitOn; }},
      {L"check_showFlowRecording", [&] { return More().showFlowRecording != 0; }},
      {L"check_showFlowDesktop", [&] { return More().showFlowDesktop != 0; }},
      {L"check_autoOpen", [&] { return More().autoOpen != 0; }},
      {L"check_newDir", [&] { return More().newFolder != 0; }},
  };
  for (const Case& c : cases) {
    Open([&](SDlgOptionMore&) {
      const bool before = c.setting();
      EXPECT_EQ(driver_->IsChecked(c.box), before) << c.box;
      // The output file only changes when a box is clicked: the split length
      // marks when that happened.
      Record().splitMs = 123000;
      ASSERT_TRUE(Click(c.box));
      EXPECT_EQ(c.setting(), !before) << c.box;
      EXPECT_EQ(IniValue("config-output.ini", L"output_split_time"), L"123000") << c.box;
      // Only the first row's click changes this value; for the other boxes it has to follow the
      // unchanged split switch.
      EXPECT_EQ(IniValue("config-output.ini", L"output_open_split"), Record().splitOn ? L"1" : L"0") << c.box;
      // The second click brings the setting back, so the next row starts from the same state.
      ASSERT_TRUE(Click(c.box));
      EXPECT_EQ(c.setting(), before) << c.box;
    });
  }
}

TEST_F(SettingsGeneralTest, SwitchesActAtOnce) {
  const std::wstring autostart = GetAutoStartEntryPath();
  More().newFolder = 1;
  More().showFlowDesktop = 1;
  // The path has to agree with newFolder = 1. The first click then takes off the sub-folder and
  // its trailing slash, and the second puts both back.
  Record().outputDir = W(env_.home() / "rec" / "Quillmark Voice Recorder") + L"/";
  Open([&](SDlgOptionMore&) {
    // Start with the session: the autostart entry comes and goes.
    ASSERT_TRUE(Click(L"check_autoOpen"));
    // The first click has to create the entry, so the test depends on autoOpen being off at the
    // start.
    EXPECT_TRUE(fs::exists(ToFsPath(autostart)));
    ASSERT_TRUE(Click(L"check_autoOpen"));
    EXPECT_FALSE(fs::exists(ToFsPath(autostart)));
    // The program's sub-folder.
    ASSERT_TRUE(Click(L"check_newDir"));
    EXPECT_EQ(Record().outputDir, W(env_.home() / "rec"));
    EXPECT_EQ(driver_->GetText(L"edit_path"), W(env_.home() / "rec"));
    ASSERT_TRUE(Click(L"check_newDir"));
    EXPECT_EQ(Record().outputDir, W(env_.home() / "rec" / "Quillmark Voice Recorder") + L"/");
    EXPECT_EQ(IniValue("config-output.ini", L"output_dir"), Record().outputDir);
    // The floating ball.
    ASSERT_TRUE(Click(L"check_showFlowDesktop"));
    ASSERT_TRUE(Click(L"check_showFlowDesktop"));
    // showFlowDesktop starts at 1, so the first click hides the ball and the second shows it.
    EXPECT_EQ(m_view.ballCommands, (std::vector<int>{SW_HIDE, SW_SHOW}));
  });
}

TEST_F(SettingsGeneralTest, UntickingTheSubFolderAtTheRootKeepsTheRoot) {
  More().newFolder = 1;
  Record().outputDir = L"/Quillmark Voice Recorder/";
  Open([&](SDlgOptionMore&) {
    ASSERT_TRUE(Click(L"check_newDir"));
    EXPECT_EQ(Record().outputDir, L"/");
  });
}

TEST_F(SettingsGeneralTest, ClosingWritesBothSettingsFiles) {
  struct Case {
    const char* how;
    std::function<void()> close;
    INT_PTR code;
  };
  const Case cases[] = {
      {"button", [&] { driver_->Click(L"btn_close"); }, ID_DLG_CLOSE},
      {"Esc", [&] { driver_->KeyPress(VK_ESCAPE); }, ID_DLG_CLOSE},
      {"WM_CLOSE", [&] { driver_->TopHost()->SendMessage(WM_CLOSE); }, ID_DLG_CLOSE},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Title and number differ in each round, so values left in the files by an earlier close
    // cannot satisfy the checks.
    const std::wstring title = L"Title " + std::to_wstring(++n);
    INT_PTR code = Open([&](SDlgOptionMore&) {
      Retype(L"edit_title", title.c_str());
      // Set in memory only, without a control, so the value can reach the file only through a
      // write of the whole settings.
      More().closeHide = n;
      c.close();
    });
    EXPECT_EQ(code, c.code) << c.how;
    EXPECT_EQ(IniValue("config-output.ini", L"output_id3_title"), title) << c.how;
    EXPECT_EQ(IniValue("config-more.ini", L"common_close_hide"), std::to_wstring(n)) << c.how;
  }
}

TEST_F(SettingsGeneralTest, SplitEditTakesWhatTheUserTypes) {
  Record().splitMs = 0;
  Open([&](SDlgOptionMore&) {
    EXPECT_EQ(driver_->GetText(L"edit_duration"), L"0.00");
    // Empty text is replaced at once by the shortest interval, 0.1 minutes or 6000 ms.
    Retype(L"edit_duration", L"");
    EXPECT_EQ(driver_->GetText(L"edit_duration"), L"0.1");
    EXPECT_EQ(Record().splitMs, 6000);
    Retype(L"edit_duration", L"2.5");
    EXPECT_EQ(Record().splitMs, 150000);
    Retype(L"edit_duration", L"100000");
    EXPECT_EQ(driver_->GetText(L"edit_duration"), L"99999");
    EXPECT_EQ(Record().splitMs, kMaxSplitMs);
    // A second point or a sign is refused by the edit itself.
    Retype(L"edit_duration", L"1.2.3");
    // Typing goes key by key, so only the second point is dropped and 1.23 remains, which is 73800
    // ms. ParseSplitText given "1.2.3" as a whole goes back to the last accepted text instead.
    EXPECT_EQ(driver_->GetText(L"edit_duration"), L"1.23");
    EXPECT_EQ(Record().splitMs, 73800);
    // Whatever reaches the edit otherwise: the last accepted text.
    static_cast<SOUI::SEdit*>(driver_->Find(L"edit_duration"))->SetWindowText(L"3-4");
    EXPECT_EQ(driver_->GetText(L"edit_duration"), L"1.23");
    EXPECT_EQ(Record().splitMs, 73800);
  });
}

TEST_F(SettingsGeneralTest, TagEditsFillTheDefaultTags) {
  Record().id3Year = L"2020";
  Open([&](SDlgOptionMore&) {
    // The pointers lead into the live settings, so each comparison sees what the edit has just
    // stored.
    const std::pair<const wchar_t*, std::wstring*> edits[] = {
        {L"edit_title", &Record().id3Title}, {L"edit_artist", &Record().id3Artist},
        {L"edit_album", &Record().id3Album}, {L"edit_genre", &Record().id3Genre},
    };
    for (auto [name, field] : edits) {
      Retype(name, L"Köln 2");
      EXPECT_EQ(*field, L"Köln 2") << name;
      EXPECT_EQ(driver_->Find(name)->GetToolTipText(), L"Köln 2") << name;
    }
    // A refused year text gives back the stored year, even as the first edit.
    auto* year = static_cast<SOUI::SEdit*>(driver_->Find(L"edit_year"));
    // Sets the whole text in one step, unlike Retype, so the stored year has to come from the
    // handling of the changed text.
    year->SetWindowText(L"2020.");
    EXPECT_EQ(Record().id3Year, L"2020");
    EXPECT_EQ(driver_->GetText(L"edit_year"), L"2020");
    Retype(L"edit_year", L"1999");
    EXPECT_EQ(Record().id3Year, L"1999");
    year->SetWindowText(L"19-99");
    // The year to return to is the one accepted last, 1999, and no longer the 2020 the dialog
    // opened with.
    EXPECT_EQ(Record().id3Year, L"1999");
    // The cue text of an empty tag.
    Retype(L"edit_genre", L"");
    EXPECT_EQ(static_cast<SOUI::SEdit*>(driver_->Find(L"edit_genre"))->GetCueText(), L"None");
  });
}

TEST_F(SettingsGeneralTest, ChosenFolderMustBeWritable) {
  testsupport::TempDir chosen;
  // One answer for each click on btn_select, used in this order: first a folder that cannot be
  // created, then a good one. The script takes the front entry, so the chooser must not open more
  // often than there are answers.
  std::vector<std::wstring> answers = {L"/proc/no-such-folder", W(chosen.path())};
  FILEOPENDIALOGOPTIONS options = 0;
  std::vector<std::wstring> shownFirst;
  SetFileChooserScript([&](const FileChooserRequest& request, std::vector<std::wstring>* paths) {
    options = request.options;
    shownFirst.push_back(request.folder);
    paths->push_back(answers.front());
    answers.erase(answers.begin());
    return S_OK;
  });
  More().newFolder = 1;
  Record().outputDir = W(env_.home()) + L"/";
  const std::wstring before = Record().outputDir;
  Open([&](SDlgOptionMore&) {
    const auto lines = TipDuring([&] { Click(L"btn_select"); });
    EXPECT_EQ(lines, std::vector<std::wstring>{
                         L"The chosen folder cannot be created or written to, please choose another output folder"});
    // The refusal must come before the setting is changed.
    EXPECT_EQ(Record().outputDir, before);
    EXPECT_TRUE(options & FOS_PICKFOLDERS);
    EXPECT_TRUE(options & FOS_FORCEFILESYSTEM);
    ASSERT_TRUE(Click(L"btn_select"));
    // With newFolder = 1 the sub-folder is added to the choice, and the next checks expect it to
    // be shown and to exist on disk at once.
    EXPECT_EQ(Record().outputDir, W(chosen.path() / "Quillmark Voice Recorder") + L"/");
    EXPECT_EQ(driver_->GetText(L"edit_path"), Record().outputDir);
    EXPECT_TRUE(fs::is_directory(chosen.path() / "Quillmark Voice Recorder"));
  });
  // The chooser opened on the output folder each time.
  EXPECT_EQ(shownFirst, (std::vector<std::wstring>{before, before}));
}

TEST_F(SettingsGeneralTest, OpenFolderCreatesItOrSaysItCannot) {
  Record().outputDir = W(env_.home() / "new" / "rec") + L"/";
  Open([&](SDlgOptionMore&) {
    ASSERT_TRUE(Click(L"btn_open"));
    EXPECT_TRUE(fs::is_directory(env_.home() / "new" / "rec"));
    const auto calls = launcher_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "open-path");
    // Path comparison goes by component, and a trailing slash counts as an empty last one, so the
    // expected path needs the slash too.
    EXPECT_EQ(fs::path(calls[0].target), env_.home() / "new" / "rec/");
    // Changed behind the open dialog: the button has to use the setting as it is at the click.
    Record().outputDir = L"/proc/no-such-folder/";
    const auto lines = TipDuring([&] { Click(L"btn_open"); });
    EXPECT_EQ(lines, std::vector<std::wstring>{L"The folder does not exist, please choose another output folder"});
    // Still the one call from before, so the failed attempt launched nothing.
    EXPECT_EQ(launcher_.Calls().size(), 1u);
  });
}

TEST_F(SettingsGeneralTest, ShowKeepsTheDialogInItsSlotAndHandsTheDevicesBack) {
  // The main window's side of the device list.
  struct ListTaker : IMessageTarget {
    LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM) override {
      // The message carries the list in wParam, and TakeDeviceList fetches it from there. Only the
      // size is kept for the check after the dialog.
      if (msg == WM_DEVICE_LIST) sizes.push_back(static_cast<int>(TakeDeviceList(wParam)->size()));
      return 0;
    }
    std::vector<int> sizes;
  } main;
  m_view.hwnd = CreateMessageWindow(&main);
  HWND whileOpen = nullptr;
  // Show returns only after the dialog has closed, so the steps for the open dialog must be
  // registered before the call.
  driver_->WhenShown(kLayout, [&](SOUI::SHostWnd* host) {
    // The slot holds the address of a window handle, not the handle itself. It is null again after
    // closing, so the handle is copied out while the dialog is open.
    const HWND* slot = m_view.slots[ModalSlot::Settings];
    whileOpen = slot ? *slot : nullptr;
    EXPECT_EQ(whileOpen, host->m_hWnd);
    // Watching is off while the dialog is open and on again after it has closed.
    EXPECT_EQ(m_view.watchDevices, 0);
    driver_->Click(L"btn_close");
  });
  EXPECT_EQ(SDlgOptionMore::Show(owner_->m_hWnd), ID_DLG_CLOSE);
  EXPECT_NE(whileOpen, nullptr);
  EXPECT_EQ(m_view.slots[ModalSlot::Settings], nullptr);
  EXPECT_EQ(m_view.watchDevices, 1);
  driver_->Pump();
  EXPECT_EQ(main.sizes, std::vector<int>{3});
  // The window refers to the local object main, so it has to go before the test body ends.
  DestroyMessageWindow(m_view.hwnd);
}

// Every control of the dialog lies inside its page and the dialog, texts fit
// their controls, at 100, 150 and 200 percent; the screenshots are kept.
TEST_F(SettingsGeneralTest, LayoutHoldsAtEveryScale) {
  SOUI::attr::SetDefaultUnit(SOUI::LayoutUnit::dp);
  const wchar_t* controls[] = {
      L"edit_path", L"btn_select", L"btn_open", L"check_newDir", L"check_split", L"edit_duration",
      L"win_setting_timesave_tip", L"check_showFlowDesktop", L"check_showFlowRecording", L"check_autoOpen",
      L"cbx_speaker", L"cbx_mic", L"prog_test_speaker", L"prog_test_micro", L"btn_test_speaker",
      L"btn_test_micro", L"check_microNs", L"check_microAgc", L"check_SpeakerAgc", L"hk_startMain",
      L"hk_startRecord", L"hk_pauseRecord", L"hk_showFlow", L"win_hot_tip3", L"edit_title", L"edit_year",
      L"win_id3_tip_genre", L"win_speak_tip", L"win_micro_tip",
  };
  for (int scale : {100, 150, 200}) {
    // Set before the dialog opens, so that its window is created at this scale.
    Backend()->SetDpiScale(scale);
    Open([&](SDlgOptionMore&) {
      SOUI::SHostWnd* host = driver_->TopHost();
      const SOUI::CRect dialog = host->GetRoot()->GetWindowRect();
      // The width is 544 at 100 percent, so 816 at 150 and 1088 at 200.
      EXPECT_EQ(dialog.Width(), 544 * scale / 100) << scale;
      auto* tab = dynamic_cast<SOUI::STabCtrlEx*>(driver_->Find(L"tab_main"));
      ASSERT_NE(tab, nullptr);
      for (int page = 0; page < tab->GetItemCount(); ++page) {
        tab->Select(page, true);
        // The layout of the newly selected page is brought up to date before the picture is taken.
        host->UpdateLayoutNow();
        driver_->Screenshot(host, ::testing::TempDir() + "/settings_" + std::to_string(scale) + "_" +
                                      std::to_string(page) + ".png");
      }
      for (const wchar_t* name : controls) {
        SOUI::SWindow* w = driver_->Find(name);
        ASSERT_NE(w, nullptr) << name;
        // Scrolling moves the control, so its rectangle may only be read afterwards.
        ScrollTo(w);
        const SOUI::CRect rc = w->GetWindowRect();
        const SOUI::CRect view = tab->GetScrollView()->GetWindowRect();
        EXPECT_FALSE(rc.IsRectEmpty()) << name << " " << scale;
        EXPECT_GE(rc.left, view.left) << name << " " << scale;
        // The margin grows with the scale: 16 pixels at 100 percent, 24 at 150, 32 at 200.
        EXPECT_LE(rc.right, view.right - 16 * scale / 100) << name << " " << scale;  // clear of the scroll bar
        for (SOUI::SWindow* up = w->GetParent(); up && up != tab; up = up->GetParent()) {
          SOUI::CRect outer = up->GetWindowRect();
          if (up == tab->GetScrollView()) break;  // the view scrolls over its pages
          // The union of two rectangles equals the outer one only if the inner one lies wholly
          // inside. A control ending at 110 in a parent ending at 100 would widen it to 110.
          EXPECT_EQ(outer | rc, outer) << name << " in its parent at " << scale;
        }
        if (w == driver_->Find(L"edit_path")) continue;  // a long folder scrolls in its edit
        // Measured with the control's own font and scale, so that the width can be compared with
        // its rectangle.
        const SOUI::CSize text = SOUI::MeasureTextSize(w->GetFont(), w->GetScale(), w->GetWindowText().c_str());
        // A check box's text stands beside its box.
        const int box = dynamic_cast<SOUI::SCheckBox*>(w) ? 14 * scale / 100 + 4 : 0;
        // The box takes 14 scaled pixels and a gap of 4, so 18 at 100 percent and 25 at 150; the
        // text has to fit into the rest.
        EXPECT_LE(text.cx + box, rc.Width()) << name << " " << scale;
        EXPECT_LE(text.cy, rc.Height()) << name << " " << scale;
      }
    });
  }
}

}  // namespace
