// The remove confirmation with the list's removal behind it: the record goes
// only on "btn_ok", the file on disk only when "chk_auto" was ticked.
#include "ui/dialogs/dlg_tip_filelist_remove.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/file_list_adapter.h"
#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialogs/file_dialogs_fixture.h"

namespace {

using testsupport::IsolatedEnvironment;
using testsupport::TempDir;

using namespace SOUI;
namespace fs = std::filesystem;

class RemoveDialogTest : public FileDialogsTest {
 protected:
  void SetUp() override {
    FileDialogsTest::SetUp();
    // The folder has to exist before the store is built on it, which is why the store is made here
    // and not as a plain member.
    fs::create_directories(UnicodeToUtf8Str(GetProgramDataDir()));
    m_store = std::make_unique<CRecordFileList>();
    Fill();
    // The adapter gets a bare pointer while the fixture keeps ownership. adapter_ is declared
    // after m_store and so is destroyed first.
    adapter_.SetStore(m_store.get());
  }
  // Three files on disk, listed in order.
  void Fill() {
    while (!m_store->Empty()) m_store->RemoveAt(0);
    for (const char* name : {"first.mp3", "second.mp3", "third.mp3"}) {
      // Writes the file anew, which brings back one that an earlier case deleted. The temporary
      // stream closes at the end of the statement, so no open handle stands in the way of a later
      // delete.
      std::ofstream(dir_ / name) << name;
      CRecordFileInfo r;
      r.fileName = Utf8ToUnicodeStr(name);
      r.filePath = Utf8ToUnicodeStr((dir_ / name).string());
      // Inserting at Count() appends, which keeps the rows in the order of the names.
      m_store->Insert(m_store->Count(), r);
    }
  }
  // What the list's remove button does for row `index`.
  INT_PTR RemoveRow(int index, std::function<void()> inDialog, bool* ticked = nullptr) {
    SDlgTipFilelistRemove dlg;
    const INT_PTR code = RunModal(dlg, L"LAYOUT:dlg_option_listitemRemove", inDialog);
    // The tick is read whatever the end code was; the dialog object outlives its window, so its
    // state can still be asked.
    if (ticked) *ticked = dlg.IsDeleteFile();
    if (code == ID_DLG_OK) adapter_.RemoveAt(index, dlg.IsDeleteFile());
    return code;
  }
  TempDir dir_;
  IsolatedEnvironment env_;
  std::unique_ptr<CRecordFileList> m_store;  // a real store, on the isolated program-data folder
  CAdpaterFilelist adapter_;
};

TEST_F(RemoveDialogTest, OnlyTheConfirmingButtonRemovesAndOnlyATickedBoxDeletesTheFile) {
  struct Case {
    const char* what;
    std::function<void(SKitTestDriver&)> act;
    INT_PTR code;
    // The state of the box when the dialog ended, not whether a file was deleted: "ticked, then
    // declined" has true here and the file stays.
    bool deleteFile;
  };
  const Case cases[] = {
      {"declined", [](SKitTestDriver& d) { d.Click(L"btn_cancel"); }, ID_DLG_NO, false},
      {"closed", [](SKitTestDriver& d) { d.Click(L"btn_close"); }, ID_DLG_CLOSE, false},
      {"ticked, then declined",
       [](SKitTestDriver& d) { d.Click(L"chk_auto"); d.Click(L"btn_cancel"); }, ID_DLG_NO, true},
      {"confirmed", [](SKitTestDriver& d) { d.Click(L"btn_ok"); }, ID_DLG_OK, false},
      {"ticked and confirmed",
       [](SKitTestDriver& d) { d.Click(L"chk_auto"); d.Click(L"btn_ok"); }, ID_DLG_OK, true},
      {"ticked twice and confirmed",
       [](SKitTestDriver& d) { d.Click(L"chk_auto"); d.Click(L"chk_auto"); d.Click(L"btn_ok"); }, ID_DLG_OK,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh list of three for each case; the middle row is removed.
    Fill();
    bool ticked = false;
    EXPECT_EQ(RemoveRow(1, [&] { c.act(*driver_); }, &ticked), c.code);
    EXPECT_EQ(ticked, c.deleteFile);
    const bool removed = c.code == ID_DLG_OK;
    ASSERT_EQ(m_store->Count(), removed ? 2u : 3u);
    // After a removal the third record moves up to index 1; otherwise the second is still there.
    EXPECT_EQ(m_store->At(1).fileName, removed ? L"third.mp3" : L"second.mp3");
    // The file disappears only if both hold: the record was removed and the box was ticked.
    EXPECT_EQ(fs::exists(dir_ / "second.mp3"), !(removed && c.deleteFile));
    EXPECT_TRUE(fs::exists(dir_ / "first.mp3"));
    EXPECT_TRUE(fs::exists(dir_ / "third.mp3"));
  }
}

TEST_F(RemoveDialogTest, TheQuestionBoxTakesTheGlobalClassAndTheBoxStartsUnticked) {
  // Both start values are wrong on purpose, so the checks fail if the callback never runs.
  int paddingLeft = -1;
  bool checked = true;
  RemoveRow(0, [&] {
    paddingLeft = driver_->Find(L"del_win_box")->GetPadding().left;
    checked = driver_->IsChecked(L"chk_auto");
    driver_->Click(L"btn_cancel");
  });
  EXPECT_EQ(paddingLeft, 21);  // os_cls_del_win_box of the global styles
  EXPECT_FALSE(checked);
}

TEST_F(RemoveDialogTest, ARecordWhoseFileCannotBeDeletedStillLeavesTheList) {
  // The file is taken away first, so the removal below finds nothing on disk to delete and must
  // still drop the record and return true.
  fs::remove(dir_ / "first.mp3");
  EXPECT_TRUE(adapter_.RemoveAt(0, true));
  ASSERT_EQ(m_store->Count(), 2u);
  EXPECT_EQ(m_store->At(0).fileName, L"second.mp3");
  // Two records are left, so index 2 is one past the end. It and -1 are refused, and neither a
  // record nor a file is lost.
  EXPECT_FALSE(adapter_.RemoveAt(2, true));
  EXPECT_FALSE(adapter_.RemoveAt(-1, true));
  EXPECT_EQ(m_store->Count(), 2u);
  EXPECT_TRUE(fs::exists(dir_ / "second.mp3"));
}

}  // namespace
