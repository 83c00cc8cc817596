// The recorded-file list window on the offscreen back-end, made as the main
// view makes it, over a real store in an isolated program-data folder and
// real files in a temporary folder; the launcher records what would start.
#include "ui/dialogs/dlg_filelist.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/app_paths.h"
#include "foundation/registry_ex.h"
#include "foundation/text_codec.h"
#include "platform/kit/win_api.h"
#include "platform/os/launcher.h"
#include "platform/os/registry.h"
#include "platform/vendor/account_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"
#include "tests/ui/dialogs/file_dialogs_fixture.h"
#include "ui/dialogs/audio_editor_launch.h"

namespace {

using namespace SOUI;
namespace fs = std::filesystem;
using testsupport::IsolatedEnvironment;
using testsupport::WriteSilentWav;

std::wstring W(const fs::path& path) { return Utf8ToUnicodeStr(path.string()); }

// The main window as the list sees it.
class ViewStandIn : public IViewMain {
 public:
  explicit ViewStandIn(HWND hwnd) : m_hwnd(hwnd) {}
  HWND GetMainHwnd() override { return m_hwnd; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int) override {}
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override {}

 private:
  HWND m_hwnd;
};

class FileListTest : public FileDialogsTest {
 protected:
  void SetUp() override {
    FileDialogsTest::SetUp();
    fs::create_directories(ToFs(GetProgramDataDir()));
    folder_ = env_.home() / "my recordings";
    fs::create_directories(folder_);
    m_store = std::make_unique<CRecordFileList>();
    data_.SetStore(m_store.get());
    SetLauncher(&launcher_);
    m_view = std::make_unique<ViewStandIn>(owner_->m_hWnd);
    // As the main view makes it: on the desktop, initialised, owned, hidden.
    m_list = std::make_unique<SDlgFilelist>(&data_);
    ASSERT_TRUE(m_list->Create(GetDesktopWindow()));
    m_list->SendMessage(WM_INITDIALOG);
    m_list->SetViewMain(m_view.get());
    m_list->ShowWindow(SW_HIDE);
  }
  void TearDown() override {
    m_list.reset();
    SetLauncher(nullptr);
    data_.SetStore(nullptr);
    m_store.reset();
    FileDialogsTest::TearDown();
  }
  static fs::path ToFs(const std::wstring& path) { return fs::path(UnicodeToUtf8Str(path)); }

  // A real recording of `bytes` bytes in the folder, added as a finished one is.
  fs::path Record(const std::string& name, uint32_t bytes = 16044) {
    const fs::path path = folder_ / name;
    WriteSilentWav(path, bytes - 44);
    EXPECT_TRUE(data_.AddFile(W(path))) << name;
    return path;
  }
  void Show() {
    m_list->ShowList();
    Paint();
  }
  void Paint() {
    SAutoRefPtr<SBitmap> bmp;
    bmp.Attach(m_list->Snapshot());
  }
  int Page() { return static_cast<STabCtrl*>(m_list->FindChildByName(L"tab_main"))->GetCurSel(); }
  SWindow* Cell(int row, const wchar_t* name) {
    SItemPanel* panel = m_list->GetListView()->GetItemPanel(row);
    return panel ? panel->FindChildByName(name) : nullptr;
  }
  std::wstring Text(int row, const wchar_t* name) {
    SWindow* w = Cell(row, name);
    return w ? std::wstring(w->GetWindowText().c_str()) : L"<none>";
  }
  void ClickRow(int row, const wchar_t* button) {
    SWindow* b = Cell(row, button);
    ASSERT_NE(b, nullptr) << row;
    ASSERT_TRUE(driver_->ClickAt(m_list.get(), b->GetWindowRect().CenterPoint()));
    Paint();
  }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (const auto& r : m_store->All()) names.push_back(r.fileName);
    return names;
  }
  // The lines of the next message box, closed with its OK button.
  void AnswerTip(std::vector<std::wstring>* lines) {
    driver_->WhenShown(L"LAYOUT:dlg_myTip", [this, lines](SHostWnd* dlg) {
      for (SWindow* line : dlg->FindChildByName(L"wnd_tip")->Children()) lines->push_back(line->GetWindowText().c_str());
      driver_->Click(dlg->FindChildByName(L"btn_ok"));
    });
  }

  IsolatedEnvironment env_;
  fs::path folder_;
  std::unique_ptr<CRecordFileList> m_store;
  ::CAdpaterFilelist data_;
  RecordingLauncher launcher_;
  std::unique_ptr<ViewStandIn> m_view;
  std::unique_ptr<SDlgFilelist> m_list;
};

TEST_F(FileListTest, RowsShowTheStoreNewestFirstAndTheEmptyPageWithoutRecords) {
  Show();
  EXPECT_TRUE(m_list->IsWindowVisible());
  EXPECT_EQ(Page(), 0);
  EXPECT_EQ(driver_->GetText(L"go_record"), L"Record");

  Record("first.wav", 500);
  Record("second.wav", 1572864);
  Record("third.wav", 1023);
  // A file that is no media is not listed.
  std::ofstream(folder_ / "notes.mp3") << "no audio";
  EXPECT_FALSE(data_.AddFile(W(folder_ / "notes.mp3")));
  Show();
  EXPECT_EQ(Page(), 1);
  struct Row {
    const wchar_t* name;
    const wchar_t* size;
  };
  const Row rows[] = {{L"third.wav", L"1023.00B"}, {L"second.wav", L"1.50MB"}, {L"first.wav", L"500.00B"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Text(i, L"filename"), rows[i].name) << i;
    EXPECT_EQ(Cell(i, L"filename")->GetToolTipText(), rows[i].name) << i;
    EXPECT_EQ(Text(i, L"filesize"), rows[i].size) << i;
    EXPECT_TRUE(Cell(i, L"filesize")->GetWindowRect().IsRectEmpty()) << i;
    EXPECT_EQ(Text(i, L"filedata").size(), 19u) << i;  // YYYY-MM-DD-hh-mm-ss
  }
  EXPECT_EQ(Text(0, L"filetime"), L"00:00:00");
  EXPECT_EQ(Text(1, L"filetime"), L"00:01:38");  // 1.5 MiB of 8 kHz 16-bit mono
  // The rows reached the database at once.
  EXPECT_EQ(CRecordFileList().Count(), 3u);
}

// A list window made before its list is read (as the main view makes it
// after its first picture) shows no rows and does not wait; once the list is
// taken over it shows every stored row, and a recording that ended meanwhile
// at the front, once.
TEST_F(FileListTest, AWindowMadeBeforeTheListIsReadShowsItWholeOnceItIs) {
  Record("first.wav");
  Record("second.wav");
  Record("third.wav");
  const fs::path late = folder_ / "late.wav";
  WriteSilentWav(late, 16000);
  CRecordFileList unread;
  ::CAdpaterFilelist data;
  data.SetStore(&unread);
  SDlgFilelist window(&data);
  ASSERT_TRUE(window.Create(GetDesktopWindow()));
  window.SendMessage(WM_INITDIALOG);
  window.SetViewMain(m_view.get());
  ASSERT_FALSE(unread.IsLoaded());
  EXPECT_EQ(window.GetListView()->GetAdapter()->GetCount(), 0);
  EXPECT_EQ(static_cast<STabCtrl*>(window.FindChildByName(L"tab_main"))->GetCurSel(), 0);
  EXPECT_FALSE(unread.IsLoaded()) << "the window waited for the list";
  // A recording ends before the list is taken over; it enters the list then.
  unread.WhenLoaded([&] { EXPECT_TRUE(data.AddFile(W(late))); });
  unread.WhenLoaded([&] { EXPECT_TRUE(unread.Find(W(late)) >= 0); });

  // The hub's turn once the read has ended.
  unread.FinishLoad();
  data.Refresh();
  EXPECT_EQ(window.GetListView()->GetAdapter()->GetCount(), 4);
  EXPECT_EQ(static_cast<STabCtrl*>(window.FindChildByName(L"tab_main"))->GetCurSel(), 1);
  std::vector<std::wstring> names;
  for (const auto& r : unread.All()) names.push_back(r.fileName);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"late.wav", L"third.wav", L"second.wav", L"first.wav"}));
  window.DestroyWindow();
}

TEST_F(FileListTest, DurationsAreRoundedToTheNearestSecond) {
  // 8 kHz 16-bit mono: 16,000 bytes a second.
  const struct {
    const char* name;
    uint32_t dataBytes;
    const wchar_t* shown;
  } cases[] = {{"a.wav", 79840, L"00:00:05"},   // 4.99 s
               {"b.wav", 159680, L"00:00:10"},  // 9.98 s, a ten-second take
               {"c.wav", 70400, L"00:00:04"},   // 4.4 s
               {"d.wav", 6400, L"00:00:00"}};   // 0.4 s
  for (const auto& c : cases) {
    WriteSilentWav(folder_ / c.name, c.dataBytes);
    ASSERT_TRUE(data_.AddFile(W(folder_ / c.name))) << c.name;
    EXPECT_EQ(m_store->All().front().duration, c.shown) << c.name;
  }
}

TEST_F(FileListTest, TheListTakesTheKeysWhenItIsShown) {
  for (int i = 0; i < 30; ++i) Record("take" + std::to_string(i) + ".wav");
  Show();
  SListView* rows = m_list->GetListView();
  ASSERT_TRUE(rows->IsFocused());
  // No click first: End goes to the last (oldest) take, Home back to the newest.
  driver_->KeyPress(VK_END);
  EXPECT_EQ(rows->GetSel(), 29);
  driver_->KeyPress(VK_HOME);
  EXPECT_EQ(rows->GetSel(), 0);
  driver_->KeyPress(VK_DOWN);
  EXPECT_EQ(rows->GetSel(), 1);
}

TEST_F(FileListTest, MissingFilesLeaveTheListOnShowAndOnAnyRowButton) {
  const fs::path a = Record("a.wav"), b = Record("b.wav"), c = Record("c.wav");
  fs::remove(c);
  Show();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"b.wav", L"a.wav"}));

  // Gone while the list is open: the row's button says so, and every
  // missing record leaves.
  fs::remove(a);
  fs::remove(b);
  std::vector<std::wstring> lines;
  AnswerTip(&lines);
  ClickRow(0, L"btn_play");
  EXPECT_EQ(lines, std::vector<std::wstring>{L"File: " + W(b) + L" does not exist"});
  EXPECT_TRUE(Names().empty());
  EXPECT_TRUE(launcher_.Calls().empty());
  EXPECT_EQ(Page(), 0);
  EXPECT_EQ(CRecordFileList().Count(), 0u);
}

TEST_F(FileListTest, PlayAndShowInFolderHandTheLauncherThePathAsItStands) {
  const fs::path odd = Record("a, b 'c'; $(x).wav");
  Show();
  ClickRow(0, L"btn_play");
  ClickRow(0, L"btn_folder");
  const auto calls = launcher_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "open-path");
  EXPECT_EQ(calls[0].target, odd.string());
  EXPECT_EQ(calls[1].kind, "show-in-folder");
  EXPECT_EQ(calls[1].target, odd.string());

  // A record whose file is no recording (the database is outside input) is
  // neither opened nor deleted; show-in-folder is harmless and goes on.
  const fs::path script = folder_ / "tool.desktop";
  std::ofstream(script) << "[Desktop Entry]";
  m_store->Insert(0, CRecordFileInfo{L"song.mp3", W(script), L"00:00:05", L"1.00KB", L"x"});
  data_.Refresh();
  Paint();
  EXPECT_EQ(Text(0, L"filename"), L"tool.desktop");
  std::vector<std::wstring> lines;
  AnswerTip(&lines);
  ClickRow(0, L"btn_play");
  EXPECT_EQ(launcher_.Calls().size(), 2u);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"The file cannot be opened", L"This file is not a recording.", W(script)}));
  driver_->WhenShown(L"LAYOUT:dlg_option_listitemRemove", [this](SHostWnd*) {
    driver_->Click(L"chk_auto");
    driver_->Click(L"btn_ok");
  });
  ClickRow(0, L"btn_remove");
  EXPECT_TRUE(fs::exists(script));
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"a, b 'c'; $(x).wav"});
}

// An action that the desktop cannot do is told with its cause (in the
// English pack's words here) and the system's own, never left without a word.
TEST_F(FileListTest, PlayFolderAndEditorThatDoNotOpenTellTheUserWhy) {
  Record("a.wav");
  Show();
  launcher_.SetSucceed(false);
  struct Case {
    const wchar_t* button;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"btn_play", {L"The file cannot be opened", L"No program is set to open this kind of file.", L"refused by the test"}},
      {L"btn_folder", {L"The file cannot be shown in its folder", L"No program to open folders (a file manager) is installed.",
                      L"refused by the test"}},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> lines;
    AnswerTip(&lines);
    ClickRow(0, c.button);
    EXPECT_EQ(lines, c.lines) << UnicodeToUtf8Str(c.button);
  }

  // An editor that is installed but does not start.
  const fs::path editor = env_.home() / "editor";
  std::ofstream(editor) << "#!/bin/sh\n";
  fs::permissions(editor, fs::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAudioEditorAppPathsKey, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const std::wstring value = W(editor);
  ASSERT_EQ(RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  std::vector<std::wstring> lines;
  AnswerTip(&lines);
  ClickRow(0, L"btn_edit");
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"The audio editor cannot be opened", L"The audio editor is installed but does not start.",
                                              L"refused by the test"}));
}

TEST_F(FileListTest, TheAudioEditorStartsWhereItIsRegisteredElseItsSecurePageOpens) {
  Record("a.wav");
  Show();
  // Not installed and no site address: nothing opens, and the user is told why.
  std::vector<std::wstring> lines;
  AnswerTip(&lines);
  ClickRow(0, L"btn_edit");
  EXPECT_TRUE(launcher_.Calls().empty());
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"The audio editor cannot be opened",
                                              L"The audio editor is not installed, and no address is set for its web page."}));

  // Installed: its uninstall entry names the program.
  const fs::path editor = env_.home() / "audio editor";
  std::ofstream(editor) << "#!/bin/sh\n";
  fs::permissions(editor, fs::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAudioEditorUninstallKey, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const std::wstring value = W(editor);
  ASSERT_EQ(RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ClickRow(0, L"btn_edit");
  ASSERT_EQ(launcher_.Calls().size(), 1u);
  EXPECT_EQ(launcher_.Calls()[0].kind, "spawn");
  EXPECT_EQ(launcher_.Calls()[0].target, editor.string());
  EXPECT_TRUE(launcher_.Calls()[0].args.empty());

  // A value that is no executable falls through to the page of the site.
  fs::permissions(editor, fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(fs::path(GetOnlineSettingsPath())) << "[Web]\nSiteUrl=https://www.example.test\n";
  ReleaseAccountServices();
  ClickRow(0, L"btn_edit");
  RegCloseKey(key);
  ReleaseAccountServices();
  ASSERT_EQ(launcher_.Calls().size(), 2u);
  EXPECT_EQ(launcher_.Calls()[1].kind, "open-uri");
  EXPECT_EQ(launcher_.Calls()[1].target, "https://www.example.test/audioeditor");
}

// A recording that ends while a row's dialog is open enters the list at the
// front; the dialog's answer still goes to the row that was clicked.
TEST_F(FileListTest, ARowsDialogActsOnItsOwnRecordAfterARecordingEndedMeanwhile) {
  const fs::path a = Record("a.wav"), b = Record("b.wav");
  Show();
  driver_->WhenShown(L"LAYOUT:dlg_option_listitemRemove", [this](SHostWnd*) {
    Record("new.wav");
    driver_->Click(L"chk_auto");
    driver_->Click(L"btn_ok");
  });
  ClickRow(1, L"btn_remove");  // a.wav
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"new.wav", L"b.wav"}));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));

  driver_->WhenShown(L"LAYOUT:dlg_option_renameFile", [this](SHostWnd*) {
    Record("newer.wav");
    driver_->TypeText(L"edit_filename", L"renamed");
    driver_->Click(L"btn_ok");
  });
  ClickRow(1, L"btn_rename");  // b.wav
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"newer.wav", L"new.wav", L"renamed.wav"}));
  EXPECT_TRUE(fs::exists(folder_ / "renamed.wav"));
  EXPECT_EQ(Text(2, L"filename"), L"renamed.wav");
  // Both changes are stored without a save.
  std::vector<std::wstring> stored;
  for (const auto& r : CRecordFileList().All()) stored.push_back(r.fileName);
  EXPECT_EQ(stored, Names());
}

// The tag button's dialog rewrites the file; its row then shows (and the
// store keeps) the new file's size.
TEST_F(FileListTest, TaggedFilesRowShowsTheRewrittenFilesSize) {
  const fs::path file = Record("take.wav", 16044);
  Show();
  ASSERT_EQ(Text(0, L"filesize"), L"15.67KB");
  driver_->WhenShown(L"LAYOUT:dlg_option_id3", [this](SHostWnd*) {
    driver_->TypeText(L"id3_edit_title", L"a title long enough to be seen in the size of the file");
    driver_->Click(L"btn_ok");
  });
  ClickRow(0, L"btn_id3");
  const std::wstring size = Text(0, L"filesize");
  EXPECT_NE(size, L"15.67KB");
  EXPECT_EQ(size, FormatFileSizeText(static_cast<double>(fs::file_size(file))));
  EXPECT_EQ(CRecordFileList().At(0).size, size);
}

TEST_F(FileListTest, ClosingOnlyHidesAndGoRecordBringsTheMainWindowBack) {
  Show();
  driver_->Click(m_list->FindChildByName(L"btn_close"));
  EXPECT_FALSE(m_list->IsWindowVisible());
  EXPECT_TRUE(::IsWindow(m_list->m_hWnd));
  Show();
  m_list->SendMessage(WM_CLOSE);
  EXPECT_FALSE(m_list->IsWindowVisible());
  EXPECT_TRUE(::IsWindow(m_list->m_hWnd));

  Show();
  owner_->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
  ASSERT_TRUE(SOUI::IsIconic(owner_->m_hWnd));
  driver_->Click(m_list->FindChildByName(L"go_record"));
  driver_->Pump();
  EXPECT_FALSE(SOUI::IsIconic(owner_->m_hWnd));
  EXPECT_TRUE(owner_->IsWindowVisible());
  EXPECT_FALSE(m_list->IsWindowVisible());
}

// The window at the scales of common screens: the rows' parts keep to their
// row and to their own place.
TEST_F(FileListTest, RowsKeepTheirLayoutAtEachScale) {
  Record("2026-03-05__08-00-00-0000 a rather long name of a meeting recording that will not fit.wav");
  Record("short.wav");
  for (int scale : {100, 150, 200}) {
    SCOPED_TRACE(scale);
    AtScale at(this, scale);
    m_list = std::make_unique<SDlgFilelist>(&data_);
    ASSERT_TRUE(m_list->Create(GetDesktopWindow()));
    m_list->SendMessage(WM_INITDIALOG);
    m_list->SetViewMain(m_view.get());
    Show();
    EXPECT_EQ(m_list->GetScale(), scale);
    EXPECT_EQ(m_list->GetWindowRect().Width(), 700 * scale / 100);
    for (int row = 0; row < 2; ++row) {
      const CRect panel = m_list->GetListView()->GetItemPanel(row)->GetWindowRect();
      EXPECT_EQ(panel.Height(), 54 * scale / 100);
      CRect previous;
      for (const wchar_t* name : {L"btn_play", L"btn_id3", L"btn_folder", L"btn_edit", L"btn_rename", L"btn_remove"}) {
        const CRect button = Cell(row, name)->GetWindowRect();
        EXPECT_EQ(button.Width(), 24 * scale / 100) << name;
        EXPECT_EQ(button & panel, button) << name;
        EXPECT_GE(button.left, previous.right) << name;
        previous = button;
      }
      EXPECT_LE(Cell(row, L"filename")->GetWindowRect().right, Cell(row, L"filetime")->GetWindowRect().left);
      EXPECT_LE(Cell(row, L"filetime")->GetWindowRect().right, Cell(row, L"btn_play")->GetWindowRect().left);
    }
    EXPECT_TRUE(driver_->Screenshot(m_list.get(), ScreenshotPath("filelist_" + std::to_string(scale))));
  }
  // The empty page, at the last scale.
  while (!m_store->Empty()) data_.RemoveAt(0, false);
  Paint();
  EXPECT_TRUE(driver_->Screenshot(m_list.get(), ScreenshotPath("filelist_empty_200")));
}

// A picture scaled up from its scale-100 drawing is blurred: every picture
// skin of the list and the tag dialog has its own drawing at 150 and 200.
TEST(FileListPictures, EverySkinIsDrawnForEachScale) {
  const std::string resources = std::string(RECORDER_SOURCE_DIR) + "/resources/";
  pugi::xml_document skins;
  ASSERT_TRUE(skins.load_file((resources + "uidef/global_skin.xml").c_str()));
  std::map<std::string, std::set<int>> scales;  // picture skins by name
  for (const pugi::xpath_node& n : skins.select_nodes("//imglist")) {
    scales[n.node().attribute("name").value()].insert(n.node().attribute("scale").as_int(100));
  }
  for (const char* layout : {"layout/dlg_filelist.xml", "layout/dlg_option_id3.xml"}) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((resources + layout).c_str())) << layout;
    for (const pugi::xpath_node& n : doc.select_nodes("//*[@skin]")) {
      const std::string skin = n.node().attribute("skin").value();
      if (!scales.count(skin)) continue;  // a colour skin scales as it is
      EXPECT_EQ(scales[skin], (std::set<int>{100, 150, 200})) << layout << ": " << skin;
    }
  }
}

}  // namespace
