// The rename dialog on real files in a temporary folder, driven like a user:
// type a name, press the confirming button, read the error line.
#include "ui/dialogs/dlg_option_rename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/record_file_list.h"
#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialogs/file_dialogs_fixture.h"
#include "platform/kit/render_target.h"
#include "ui/dialogs/file_name_of_path.h"

namespace {

using testsupport::IsolatedEnvironment;
using testsupport::TempDir;

using namespace SOUI;
namespace fs = std::filesystem;

// Renames real files through the dialog and compares four results: the dialog's return code, its
// error line, the record, and the files on disk. Most tests go through RenameTo or Run, which open
// the dialog, type a name, confirm, and leave by the second button if an error is shown. A refused
// or failed rename must leave the record as it was, while a successful one changes path and name
// in the record that was passed in. Two groups of tests check the name functions without a dialog.
constexpr const wchar_t* kLayout = L"LAYOUT:dlg_option_renameFile";

void WriteFile(const fs::path& path, const std::string& content) {
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the dialog looks at the file.
  std::ofstream(path, std::ios::binary) << content;
}
std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as empty text, so comparing with the expected content also
  // catches a missing file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::wstring W(const fs::path& path) { return Utf8ToUnicodeStr(path.string()); }

TEST(GetFileNameOfPath, LastComponentWithOrWithoutItsExtension) {
  struct Case {
    const wchar_t* path;
    bool withExt;
    const wchar_t* name;
  };
  // Only the last dot of the last component starts the extension: "x.tar.gz" gives "x.tar", and
  // the dot in the folder "a.b" does not count. A path ending in a slash has an empty name, and
  // ".mp3" is all extension.
  const Case cases[] = {
      {L"/rec/a.mp3", false, L"a"},          {L"/rec/a.mp3", true, L"a.mp3"},
      {L"/a.b/file", false, L"file"},        {L"/rec/x.tar.gz", false, L"x.tar"},
      {L"/rec/x.tar.gz", true, L"x.tar.gz"}, {L"noslash.wav", false, L"noslash"},
      {L"/rec/", true, L""},                 {L"/rec/.mp3", false, L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileNameOfPath(c.path, c.withExt), c.name) << c.path << " " << c.withExt;
  }
}

class RenameDialogTest : public FileDialogsTest {
 protected:
  void SetUp() override {
    FileDialogsTest::SetUp();
    oldPath_ = dir_ / "a.mp3";
    WriteFile(oldPath_, "recording a");
    WriteFile(dir_ / "taken.mp3", "another recording");
    record_.filePath = W(oldPath_);
    record_.fileName = L"a.mp3";
    // Matches the 11 bytes written to the file above.
    record_.size = L"11.00B";
    record_.duration = L"00:00:01";
    record_.date = L"2026-12-15 11:00:00";
  }

  struct Attempt {
    INT_PTR code = -1;
    SStringW error;  // the error line after "btn_ok"
    SStringW cue;    // the name edit's cue text when the dialog opened
  };
  // Opens the dialog on `record`, types `name`, presses "btn_ok", and closes
  // the dialog with "btn_no" when it stayed open.
  Attempt RenameTo(const std::wstring& name, CRecordFileInfo* record) {
    SDlgOptionRename dlg;
    dlg.SetRecord(record);
    return Run(dlg, name);
  }
  Attempt Run(SDlgOptionRename& dlg, const std::wstring& name) {
    Attempt a;
    // The callback works on the open dialog, and RunModal gives the code only after it has closed,
    // so all texts have to be read inside the callback.
    a.code = RunModal(dlg, kLayout, [&] {
      a.cue = static_cast<SEdit*>(driver_->Find(L"edit_filename"))->GetCueText();
      // The old name starts chosen: typing replaces it, Backspace empties the field.
      if (!name.empty()) {
        EXPECT_TRUE(driver_->TypeText(L"edit_filename", name.c_str()));
      } else {
        // Typing an empty text would press no key and leave the old name in place.
        driver_->KeyPress(VK_BACK);
      }
      EXPECT_TRUE(driver_->Click(L"btn_ok"));
      a.error = driver_->GetText(L"edit_error");
      // An empty error line is taken as success. After a refusal the dialog stays open, and
      // without this click the modal call would not return.
      if (a.error.GetLength() > 0) driver_->Click(L"btn_no");
    });
    return a;
  }

  TempDir dir_;
  fs::path oldPath_;
  CRecordFileInfo record_;
};

TEST_F(RenameDialogTest, RefusedNamesLeaveTheFileAndTheRecordAsTheyWere) {
  const wchar_t* kIllegal = L"Rename failed: invalid characters in the name";
  const wchar_t* kExists = L"Rename failed: a file of that name exists";
  struct Case {
    const wchar_t* name;
    const wchar_t* error;
  };
  // The extension is added before the check for an existing file, so "a" meets its own a.mp3.
  // Backslash, colon and the wildcard characters are refused too, although a POSIX file system
  // would accept them in a name.
  const Case cases[] = {
      {L"a", kExists},  // the unchanged name
      {L"taken", kExists},
      {L"sub/b", kIllegal},     {L"../b", kIllegal},   {L"..\\b", kIllegal}, {L"/tmp/b", kIllegal},
      {L"c:b", kIllegal},       {L"b*", kIllegal},     {L"b?", kIllegal},    {L"\"b\"", kIllegal},
      {L"<b>", kIllegal},       {L"b|c", kIllegal},
  };
  // A copy of the whole record, so that a change to a single field would show as well.
  const auto before = record_;
  for (const auto& c : cases) {
    const Attempt a = RenameTo(c.name, &record_);
    EXPECT_EQ(a.code, ID_DLG_CLOSE) << c.name;
    EXPECT_EQ(a.error, c.error) << c.name;
    EXPECT_EQ(a.cue, L"a") << c.name;
    EXPECT_EQ(record_, before) << c.name;
    EXPECT_EQ(ReadFile(oldPath_), "recording a") << c.name;
    EXPECT_EQ(ReadFile(dir_ / "taken.mp3"), "another recording") << c.name;
  }
  // Nothing was created anywhere: the folder holds the two files only.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
  // Here "../b" would have ended up if the name had been used as a path.
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "b.mp3"));
}

TEST_F(RenameDialogTest, AcceptedNamesMoveTheFileInItsFolderAndUpdateTheRecord) {
  struct Case {
    const wchar_t* name;
    const char* fileName;
  };
  // The typed name goes in front of the old extension unchanged, so ".." becomes "...mp3". The
  // rows build on each other: each one renames the file that the row before it left.
  const Case cases[] = {
      {L"b", "b.mp3"},
      {L"mix.2", "mix.2.mp3"},  // the extension stays behind a dot of the name
      {L"..", "...mp3"},        // dots alone are a plain name once the extension follows
      {L"", ".mp3"},            // an empty name leaves the dot and the extension
      {L"会议 录音", "会议 录音.mp3"},
  };
  for (const auto& c : cases) {
    const Attempt a = RenameTo(c.name, &record_);
    const fs::path expected = dir_ / c.fileName;
    EXPECT_EQ(a.code, ID_DLG_OK) << c.fileName;
    EXPECT_EQ(record_.filePath, W(expected)) << c.fileName;
    EXPECT_EQ(record_.fileName, Utf8ToUnicodeStr(c.fileName)) << c.fileName;
    EXPECT_EQ(ReadFile(expected), "recording a") << c.fileName;
    EXPECT_FALSE(fs::exists(oldPath_)) << c.fileName;
    // Size, duration and date stay.
    EXPECT_EQ(record_.size, L"11.00B");
    EXPECT_EQ(record_.date, L"2026-12-15 11:00:00");
    // The record already holds the new path; the next row needs it here to check that this file
    // has gone.
    oldPath_ = expected;
  }
  EXPECT_EQ(ReadFile(dir_ / "taken.mp3"), "another recording");
}

TEST_F(RenameDialogTest, AFileWithoutExtensionGetsNoneAndCannotBeNamedAfterItsFolder) {
  const fs::path bare = dir_ / "bare";
  WriteFile(bare, "no extension");
  record_.filePath = W(bare);
  record_.fileName = L"bare";
  // With no extension to follow, these names would be the whole file name: nothing, the folder
  // itself or its parent. With ".mp3" behind them, the empty name and ".." are accepted.
  for (const wchar_t* name : {L"", L".", L".."}) {
    const Attempt a = RenameTo(name, &record_);
    EXPECT_EQ(a.code, ID_DLG_CLOSE) << name;
    EXPECT_EQ(a.error, L"Rename failed: invalid characters in the name") << name;
    EXPECT_EQ(ReadFile(bare), "no extension") << name;
  }
  const Attempt a = RenameTo(L"renamed", &record_);
  EXPECT_EQ(a.code, ID_DLG_OK);
  // The new name gets no extension, because the old one had none.
  EXPECT_EQ(record_.filePath, W(dir_ / "renamed"));
  EXPECT_EQ(ReadFile(dir_ / "renamed"), "no extension");
}

TEST_F(RenameDialogTest, AFailedMoveIsReportedAndTheErrorLineKeepsTheLastFailure) {
  fs::remove(oldPath_);  // gone behind the list's back
  SDlgOptionRename dlg;
  dlg.SetRecord(&record_);
  SStringW first, second;
  // Both attempts run in one dialog, because a new one would start with an empty error line and
  // could not show that the second failure replaces the first.
  EXPECT_EQ(RunModal(dlg, kLayout, [&] {
    driver_->TypeText(L"edit_filename", L"b");
    driver_->Click(L"btn_ok");
    first = driver_->GetText(L"edit_error");
    driver_->TypeText(L"edit_filename", L"|");
    driver_->Click(L"btn_ok");
    second = driver_->GetText(L"edit_error");
    driver_->Click(L"btn_close");
  }), ID_DLG_CLOSE);
  EXPECT_EQ(first, L"Rename failed");
  EXPECT_EQ(second, L"Rename failed: invalid characters in the name");
  // The record may change only after the file has really moved.
  EXPECT_EQ(record_.filePath, W(oldPath_));
}

TEST_F(RenameDialogTest, TheErrorLineShowsItsWholeTextFromItsStartAtEachScale) {
  for (int scale : {100, 150, 200}) {
    SCOPED_TRACE(scale);
    // A named object, so it lives until the end of this round and outlasts the dialog declared
    // after it.
    AtScale at(this, scale);
    SDlgOptionRename dlg;
    dlg.SetRecord(&record_);
    RunModal(dlg, kLayout, [&] {
      driver_->TypeText(L"edit_filename", L"a:b");
      driver_->Click(L"btn_ok");
      auto* error = static_cast<SEdit*>(driver_->Find(L"edit_error"));
      const SStringW text = error->GetWindowText();
      // The first 13 characters are exactly "Rename failed", so the check does not depend on the
      // reason that follows.
      EXPECT_EQ(text.Left(13), L"Rename failed");
      EXPECT_EQ(error->GetCaretPos(), 0);  // shown from its first letter
      const CSize need = MeasureTextSize(error->GetDrawFont(), error->GetScale(), text);
      // The width is measured with the font the edit draws with and compared with its text area,
      // which is what the text can really use.
      EXPECT_LE(need.cx, error->GetTextRect().Width()) << text.ToUtf8();
      driver_->Click(L"btn_no");
    });
  }
}

TEST_F(RenameDialogTest, WithoutARecordNothingHappensAndTheButtonsClose) {
  for (const wchar_t* button : {L"btn_no", L"btn_close"}) {
    // SetRecord is left out on purpose, so the dialog has neither a name to show nor a file to
    // rename.
    SDlgOptionRename dlg;
    SStringW cue, error;
    EXPECT_EQ(RunModal(dlg, kLayout, [&] {
      cue = static_cast<SEdit*>(driver_->Find(L"edit_filename"))->GetCueText();
      driver_->TypeText(L"edit_filename", L"b");
      // Without a record this neither closes the dialog nor shows an error, so the button under
      // test is still there to close it.
      driver_->Click(L"btn_ok");
      error = driver_->GetText(L"edit_error");
      driver_->Click(button);
    }), ID_DLG_CLOSE) << button;
    EXPECT_EQ(cue, L"") << button;
    EXPECT_EQ(error, L"") << button;
  }
  EXPECT_EQ(ReadFile(oldPath_), "recording a");
}

// The dialog opens with the old name in the field, chosen whole and with
// the keyboard focus: what the user types at once replaces it, Enter renames.
TEST_F(RenameDialogTest, TheOldNameStartsChosenSoTypingAndEnterRename) {
  SDlgOptionRename dlg;
  dlg.SetRecord(&record_);
  SStringW shown, chosen;
  bool focused = false;
  EXPECT_EQ(RunModal(dlg, kLayout, [&] {
    auto* edit = static_cast<SEdit*>(driver_->Find(L"edit_filename"));
    shown = edit->GetWindowText();
    chosen = edit->GetSelText();
    focused = dlg.GetFocus() == edit;
    // The characters go to the dialog and not to the edit, so they arrive in the field only if it
    // really has the keyboard focus.
    for (const wchar_t* c = L"keyed"; *c; ++c) dlg.SendMessage(WM_CHAR, *c, 1);
    driver_->KeyPress(VK_RETURN);
  }), ID_DLG_OK);
  EXPECT_EQ(shown, L"a");
  EXPECT_EQ(chosen, L"a");
  EXPECT_TRUE(focused);
  EXPECT_EQ(record_.fileName, L"keyed.mp3");

  // A second dialog on the renamed record: Esc has to close it without changing the name.
  SDlgOptionRename again;
  again.SetRecord(&record_);
  EXPECT_EQ(RunModal(again, kLayout, [&] { driver_->KeyPress(VK_ESCAPE); }), ID_DLG_CLOSE);
  EXPECT_EQ(record_.fileName, L"keyed.mp3");
}

// The record is looked up by its path when the rename happens, so records
// added at the front meanwhile do no harm; the store keeps the new name at
// once, without a save.
TEST_F(RenameDialogTest, TheStoredListKeepsTheRenamedRecordAcrossAnInsertionDuringTheDialog) {
  // Has to come before the store, so that the store works in the isolated data folder and not in
  // the user's own.
  IsolatedEnvironment env;
  fs::create_directories(UnicodeToUtf8Str(GetProgramDataDir()));
  {
    CRecordFileList store;
    store.Insert(0, record_);
    SDlgOptionRename dlg;
    // The dialog gets the store and a path instead of a pointer to a record, so it can find the
    // record again after the list has changed.
    dlg.SetRecord(&store, record_.filePath);
    EXPECT_EQ(RunModal(dlg, kLayout, [&] {
      CRecordFileInfo newer = record_;
      newer.filePath = W(dir_ / "taken.mp3");
      newer.fileName = L"taken.mp3";
      // Moves the record from index 0 to index 64 while the dialog is open, so an index remembered
      // at the start would now name another record.
      for (int i = 0; i < 64; ++i) store.Insert(0, newer);
      driver_->TypeText(L"edit_filename", L"b");
      driver_->Click(L"btn_ok");
    }), ID_DLG_OK);
    ASSERT_EQ(store.Count(), 65u);
    // The renamed record is still the last one; the 64 newer ones in front of it share the path of
    // taken.mp3.
    EXPECT_EQ(store.At(64).filePath, W(dir_ / "b.mp3"));
    EXPECT_EQ(store.At(64).fileName, L"b.mp3");
    while (store.Count() > 1) store.RemoveAt(0);
    // Read while the store is still open: nothing waits for a save.
    CRecordFileList reloaded;
    // One record remains, so the removals have reached the storage at once as well, not only the
    // rename.
    ASSERT_EQ(reloaded.Count(), 1u);
    EXPECT_EQ(reloaded.At(0).filePath, W(dir_ / "b.mp3"));
    EXPECT_EQ(reloaded.At(0).fileName, L"b.mp3");
    EXPECT_EQ(reloaded.At(0).date, record_.date);
  }
}

TEST(CheckNewFileName, ControlCharactersAndFolderNamesAreRefused) {
  // The length is given because the text contains a null character; without it the string would
  // end after the "a".
  EXPECT_EQ(CheckNewFileName(std::wstring(L"a\0b", 3), L"a.mp3"), RenameNameCheck::kIllegal);
  EXPECT_EQ(CheckNewFileName(L"a\nb", L"a\nb.mp3"), RenameNameCheck::kIllegal);
  EXPECT_EQ(CheckNewFileName(L"", L""), RenameNameCheck::kIllegal);
  EXPECT_EQ(CheckNewFileName(L".", L"."), RenameNameCheck::kIllegal);
  EXPECT_EQ(CheckNewFileName(L"..", L".."), RenameNameCheck::kIllegal);
  // The second argument is the complete new file name. The same typed ".." is refused above, where
  // it is the whole name, and accepted here, where the extension follows.
  EXPECT_EQ(CheckNewFileName(L"..", L"...mp3"), RenameNameCheck::kOk);
  EXPECT_EQ(CheckNewFileName(L"b c", L"b c.mp3"), RenameNameCheck::kOk);
}

}  // namespace
