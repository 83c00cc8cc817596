// The file and folder chooser: scripted (no display) and the GTK dialog on Xvfb.
#include "platform/desktop/file_open_dialog.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "platform/os/window_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"

namespace fs = std::filesystem;

namespace {

TEST(FileOpenDialog, ScriptSeesTheRequestAndItsAnswerBecomesTheResult) {
  testsupport::TempDir tmp;
  FileChooserRequest seen;
  SetFileChooserScript([&](const FileChooserRequest& r, std::vector<std::wstring>* chosen) {
    // The request is copied out because the checks on it run after Show has returned.
    seen = r;
    // One entry with non-ASCII letters, a blank and a semicolon: it must come back as the same
    // single entry, not split at the semicolon.
    chosen->push_back(L"/music/录音 1;x");
    return S_OK;
  });
  FileOpenDialog dlg;
  FILEOPENDIALOGOPTIONS fos = 0;
  dlg.GetOptions(&fos);
  // The options are read first and added to, so the dialog's own defaults stay set beside the two
  // new flags.
  dlg.SetOptions(fos | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  EXPECT_EQ(dlg.SetFolder(tmp.path().wstring()), S_OK);
  EXPECT_EQ(dlg.SetFolder(L"/no/such/folder"), E_INVALIDARG);  // keeps the one before
  COMDLG_FILTERSPEC types[] = {{L"Audio", L"*.mp3;*.wav"}};
  dlg.SetFileTypes(1, types);
  ASSERT_EQ(dlg.Show(nullptr), S_OK);
  // Only the one flag is compared, since the defaults read by GetOptions may be set as well.
  EXPECT_EQ(seen.options & FOS_PICKFOLDERS, static_cast<DWORD>(FOS_PICKFOLDERS));
  EXPECT_EQ(seen.folder, tmp.path().wstring());
  ASSERT_EQ(seen.fileTypes.size(), 1u);
  EXPECT_EQ(seen.fileTypes[0].second, L"*.mp3;*.wav");
  std::vector<std::wstring> results;
  ASSERT_EQ(dlg.GetResults(&results), S_OK);
  EXPECT_EQ(results, std::vector<std::wstring>{L"/music/录音 1;x"});

  // Cancelled, and closed while it runs (a recall): no results either way.
  SetFileChooserScript([](const FileChooserRequest&, std::vector<std::wstring>*) { return HRESULT_CANCELLED; });
  EXPECT_EQ(dlg.Show(nullptr), HRESULT_CANCELLED);
  // The path from the successful Show above must not be handed out after a cancelled one.
  EXPECT_EQ(dlg.GetResults(&results), E_UNEXPECTED);
  SetFileChooserScript([](const FileChooserRequest& r, std::vector<std::wstring>* chosen) {
    // The close code wins over what the script does afterwards: Show returns 100, not S_OK, and
    // the late path is dropped.
    r.dialog->Close(100);
    chosen->push_back(L"/late");
    return S_OK;
  });
  EXPECT_EQ(dlg.Show(nullptr), 100);
  EXPECT_EQ(dlg.GetResults(&results), E_UNEXPECTED);
  // The script is set apart from any dialog object and would outlast dlg; the GUI tests below need
  // the real GTK dialog.
  SetFileChooserScript(nullptr);
}

class FileOpenDialogGui : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  // Runs `step` on the UI loop until it returns true (it sees the dialog),
  // for up to 120 s: GTK's chooser reads its folder on its own time, which a
  // busy machine stretches past 20 s.
  static void WhileShowing(FileOpenDialog* dlg, std::function<bool(GtkFileChooser*)> step) {
    struct Ctx {
      FileOpenDialog* dlg;
      std::function<bool(GtkFileChooser*)> step;
      std::chrono::steady_clock::time_point limit;
    };
    // On the heap because this function returns before Show runs the loop; GLib calls the delete
    // function below once the source is removed. The source keeps a bare pointer to the dialog, so
    // the dialog must outlive it.
    auto* ctx = new Ctx{dlg, std::move(step), std::chrono::steady_clock::now() + std::chrono::seconds(120)};
    // Must be set up before Show, which does not return until the dialog ends. The check then runs
    // about every 20 ms inside Show's loop.
    g_timeout_add_full(G_PRIORITY_DEFAULT, 20, [](gpointer p) -> gboolean {
      auto* c = static_cast<Ctx*>(p);
      auto* native = static_cast<GtkWidget*>(c->dlg->NativeDialogForTests());
      // A step that returns false is called again at the next tick, so steps must bear being
      // repeated. None runs before the window is mapped.
      if (native && gtk_widget_get_mapped(native) && c->step(GTK_FILE_CHOOSER(native))) return G_SOURCE_REMOVE;
      if (std::chrono::steady_clock::now() > c->limit) {
        // Show then returns E_FAIL, which the caller's check on its result reports.
        if (c->dlg->IsShowing()) c->dlg->Close(E_FAIL);  // the test fails instead of hanging
        return G_SOURCE_REMOVE;
      }
      return G_SOURCE_CONTINUE;
    }, ctx, [](gpointer p) { delete static_cast<Ctx*>(p); });
  }
};

TEST_F(FileOpenDialogGui, PicksAFolderAndAFileAndCancels) {
  testsupport::TempDir tmp;
  // A semicolon, quotes and blanks in the name show that the path passes through GTK whole.
  fs::path dir = tmp.path() / "takes; 'one' two";
  fs::create_directories(dir);
  fs::path file = dir / "song 1.mp3";
  testsupport::WriteFileBytes(file, "x");

  FileOpenDialog dlg;
  dlg.SetOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR);
  dlg.SetFolder(dir.wstring());
  // The answer is held back until the chooser reports the wanted folder; accepting earlier could
  // return another one.
  WhileShowing(&dlg, [&](GtkFileChooser* chooser) {
    gchar* current = gtk_file_chooser_get_current_folder(chooser);
    bool there = current && dir == current;
    // GTK hands over a new string that the caller frees, here only after the comparison has used
    // it.
    g_free(current);
    if (there) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return there;
  });
  ASSERT_EQ(dlg.Show(nullptr), S_OK);
  std::vector<std::wstring> results;
  ASSERT_EQ(dlg.GetResults(&results), S_OK);
  EXPECT_EQ(results, std::vector<std::wstring>{dir.wstring()});

  FileOpenDialog open;
  COMDLG_FILTERSPEC types[] = {{L"Audio", L"*.mp3;*.wav"}};
  open.SetFileTypes(1, types);
  open.SetFolder(dir.wstring());
  bool asked = false;
  WhileShowing(&open, [&](GtkFileChooser* chooser) {
    // Selection is asked for until GTK accepts the request once; later ticks only look whether it
    // has taken effect, as the chooser loads the folder in its own time.
    if (!asked) asked = gtk_file_chooser_select_filename(chooser, file.c_str());
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    bool selected = chosen && file == chosen;
    g_free(chosen);
    if (selected) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return selected;
  });
  ASSERT_EQ(open.Show(nullptr), S_OK);
  ASSERT_EQ(open.GetResults(&results), S_OK);
  EXPECT_EQ(results, std::vector<std::wstring>{file.wstring()});

  // The same object is shown again after a success, so the file picked before must be gone from
  // GetResults.
  WhileShowing(&open, [](GtkFileChooser* chooser) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    return true;
  });
  EXPECT_EQ(open.Show(nullptr), HRESULT_CANCELLED);
  EXPECT_EQ(open.GetResults(&results), E_UNEXPECTED);

  // Closed from outside while it runs (the modal-window manager's recall).
  WhileShowing(&open, [&](GtkFileChooser*) {
    // Runs from within Show's own loop; the code given to Close becomes Show's return value.
    open.Close(100);
    return true;
  });
  EXPECT_EQ(open.Show(nullptr), 100);
}

}  // namespace
