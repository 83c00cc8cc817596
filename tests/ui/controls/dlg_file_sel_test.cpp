// The file and folder chooser as a modal window of the program: scripted, and
// the GTK dialog on a display.
#include "ui/controls/dlg_file_sel.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/kit/win_api.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"
#include "tests/ui/controls/ui_fixture.h"

namespace {

CMgrDlgRecall* Mgr() { return CMgrDlgRecall::GetInstance(); }

// The shell's shut-down: every open modal window recalled, newest first.
void RecallAll() {
  // The list is copied first, so the loop keeps walking its own vector even if a recall takes a
  // window off the manager's list.
  std::vector<IDlgRecall*> open = Mgr()->ModalWindows();
  for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->Recall();
}

class FileChooserTest : public UiControlsTest {
 protected:
  void TearDown() override {
    // The script is set through a free function and outlives a test, while the lambdas given to it
    // capture that test's locals by reference. It is cleared here so that no later chooser calls
    // one whose locals are gone.
    SetFileChooserScript(nullptr);
    EXPECT_TRUE(Mgr()->ModalWindows().empty());
    UiControlsTest::TearDown();
  }
};

TEST_F(FileChooserTest, PicksAFolderWhileRegisteredAsAModalWindowThatIsNeverAParent) {
  testsupport::TempDir tmp;
  SOUI::SHostWnd owner(L"LAYOUT:wnd_owner");
  ASSERT_TRUE(owner.Create(nullptr));
  owner.ShowWindow(SW_SHOW);
  Mgr()->AddOwner(owner.m_hWnd);

  FileChooserRequest seen;
  bool onStack = false, ownerDisabled = false, parentIsOwner = false;
  CDlgFileSel sel;
  SetFileChooserScript([&](const FileChooserRequest& r, std::vector<std::wstring>* chosen) {
    // The checks wait until Show has returned, so the request is copied and the modal state, which
    // can only be seen from inside the call, is noted in flags.
    seen = r;
    onStack = !Mgr()->ModalWindows().empty() && Mgr()->ModalWindows().back() == &sel;
    ownerDisabled = !SOUI::IsWindowEnabled(owner.m_hWnd);
    parentIsOwner = Mgr()->GetTopVisibleWindow() == owner.m_hWnd;
    // The path ends in a separator, which the result below must have lost; the folder name also
    // takes non-ASCII letters through the call.
    chosen->push_back(tmp.path().wstring() + L"/录音/");
    return S_OK;
  });
  // FOS_PATHMUSTEXIST is not among these, so finding it in the request below shows that the extra
  // options are added to the defaults and do not replace them.
  sel.SetExtraOptions(FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST);
  sel.SetStartFolder(tmp.path().wstring());
  sel.AddFilter(L"Audio", L"*.mp3;*.wav");
  EXPECT_EQ(sel.Show(owner.m_hWnd), DLG_FILESEL_CHOSEN);
  EXPECT_EQ(sel.GetResults(), std::vector<std::wstring>{tmp.path().wstring() + L"/录音"});

  EXPECT_TRUE(onStack);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(parentIsOwner);
  EXPECT_TRUE(SOUI::IsWindowEnabled(owner.m_hWnd));
  EXPECT_EQ(seen.owner, owner.m_hWnd);
  EXPECT_TRUE(seen.options & FOS_PICKFOLDERS);
  EXPECT_TRUE(seen.options & FOS_PATHMUSTEXIST);  // the dialog's own defaults stay
  EXPECT_EQ(seen.folder, tmp.path().wstring());
  ASSERT_EQ(seen.fileTypes.size(), 1u);
  EXPECT_EQ(seen.fileTypes[0].second, L"*.mp3;*.wav");

  // A start folder that does not exist leaves the choice to the dialog.
  sel.SetStartFolder(L"/no/such/folder");
  // The same script still runs, so this call overwrites seen; without that the folder check would
  // read the first request.
  EXPECT_EQ(sel.Show(nullptr), DLG_FILESEL_CHOSEN);
  EXPECT_EQ(seen.folder, L"");
  owner.DestroyWindow();
}

TEST_F(FileChooserTest, FolderResultsLoseOneTrailingSeparator) {
  struct Case {
    FILEOPENDIALOGOPTIONS options;
    std::wstring chosen, result;
  } cases[] = {
      {FOS_PICKFOLDERS, L"/media/usb/", L"/media/usb"},
      {FOS_PICKFOLDERS, L"/home/me/rec", L"/home/me/rec"},
      {FOS_PICKFOLDERS, L"/", L"/"},  // the root is kept, never emptied
      {0, L"/media/usb/", L"/media/usb/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.chosen.begin(), c.chosen.end()));
    SetFileChooserScript([&](const FileChooserRequest&, std::vector<std::wstring>* chosen) {
      chosen->push_back(c.chosen);
      return S_OK;
    });
    CDlgFileSel sel;
    // Only the option differs between the first case and the last: /media/usb/ becomes /media/usb
    // with FOS_PICKFOLDERS and stays whole with 0.
    sel.SetExtraOptions(c.options);
    ASSERT_EQ(sel.Show(nullptr), DLG_FILESEL_CHOSEN);
    EXPECT_EQ(sel.GetResults(), std::vector<std::wstring>{c.result});
  }
}

TEST_F(FileChooserTest, CancelRecallAndAnEmptyChoiceAreTold) {
  CDlgFileSel sel;
  SetFileChooserScript([](const FileChooserRequest&, std::vector<std::wstring>* chosen) {
    chosen->push_back(L"/a");
    return S_OK;
  });
  // Leaves a result of /a in sel, so the empty results checked later prove that a cancelled Show
  // drops what an earlier one chose.
  ASSERT_EQ(sel.Show(nullptr), DLG_FILESEL_CHOSEN);

  SetFileChooserScript([](const FileChooserRequest&, std::vector<std::wstring>*) { return HRESULT_CANCELLED; });
  EXPECT_EQ(sel.Show(nullptr), DLG_FILESEL_CANCELLED);
  EXPECT_TRUE(sel.GetResults().empty());

  // Success with nothing chosen has a code of its own, apart from cancelling.
  SetFileChooserScript([](const FileChooserRequest&, std::vector<std::wstring>*) { return S_OK; });
  EXPECT_EQ(sel.Show(nullptr), DLG_FILESEL_EMPTY);

  // The main window closes while the chooser is open: what the user picks is dropped.
  SetFileChooserScript([](const FileChooserRequest&, std::vector<std::wstring>* chosen) {
    // The recall comes before the script reports success with a path, so the recalled state has to
    // win over S_OK.
    RecallAll();
    chosen->push_back(L"/late");
    return S_OK;
  });
  EXPECT_EQ(sel.Show(nullptr), DLG_FILESEL_CANCELLED);
  EXPECT_TRUE(sel.GetResults().empty());
  EXPECT_EQ(sel.Recall(), ID_DLG_RECALLED);  // harmless when not showing
  EXPECT_EQ(sel.GetHwnd(), nullptr);
}

TEST(FileChooserGui, RecallClosesTheDesktopDialog) {
  REQUIRE_TEST_DISPLAY();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  SetFileChooserScript(nullptr);
  testsupport::TempDir tmp;
  struct Ctx {
    bool sawDialog = false;
    std::chrono::steady_clock::time_point limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  } ctx;
  // Once the chooser is on screen, shut down as the main window would.
  g_timeout_add(20, [](gpointer p) -> gboolean {
    auto* c = static_cast<Ctx*>(p);
    GList* tops = gtk_window_list_toplevels();
    // The list of toplevels also holds windows that are created but not yet on screen, hence the
    // test for mapped.
    for (GList* t = tops; t; t = t->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data))) c->sawDialog = true;
    g_list_free(tops);
    if (c->sawDialog || std::chrono::steady_clock::now() > c->limit) {
      RecallAll();  // also ends a dialog that never showed, so the test cannot hang
      // Removing the source matters because ctx lives on the test's stack and the timer holds a
      // bare pointer to it.
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }, &ctx);
  CDlgFileSel sel;
  sel.SetExtraOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  sel.SetStartFolder(tmp.path().wstring());
  EXPECT_EQ(sel.Show(nullptr), DLG_FILESEL_CANCELLED);
  // Tells the two ways out apart: after the time limit Show is cancelled as well, but sawDialog is
  // still false.
  EXPECT_TRUE(ctx.sawDialog);
  EXPECT_TRUE(sel.GetResults().empty());
  EXPECT_TRUE(Mgr()->ModalWindows().empty());
}

}  // namespace
