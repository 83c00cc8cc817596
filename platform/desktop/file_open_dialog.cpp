/*
 * Shows a modal file or folder chooser and hands back the picked paths, or lets an installed
 * script answer in its place. The setters store their values on the dialog object and Show reads
 * them as it starts, so they must be called before it. Show clears the former result, asks the
 * script or runs the GTK dialog in a nested loop, and leaves what GetResults returns. Because that
 * loop serves other messages, Close and even a second Show can arrive meanwhile; showing_ and
 * closed_ settle those cases. The script is shared by the whole process under a mutex.
 */
#include "platform/desktop/file_open_dialog.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <mutex>

#include "platform/os/debug_output.h"
#include "platform/os/native_toplevel.h"
#include "platform/os/utf8_text.h"
#include "platform/os/window_messages.h"

namespace {

std::mutex g_scriptMu;
// Created on first use and not freed, so it stays usable while static objects are destroyed at
// exit. Callers hold g_scriptMu.
FileChooserScript& Script() {
  static auto* script = new FileChooserScript;
  return *script;
}

std::wstring Wide(const char* s) { return s ? Utf8ToWideLenient(s) : std::wstring(); }

// A file name (bytes) as wide text, whatever its encoding.
std::wstring WideFromFilename(const char* name) {
  // Null when the bytes cannot be converted; the raw bytes then go through the lenient decoder, so
  // the path is not dropped.
  gchar* utf8 = g_filename_to_utf8(name, -1, nullptr, nullptr, nullptr);
  std::wstring out = utf8 ? Wide(utf8) : Wide(name);
  g_free(utf8);
  return out;
}

}  // namespace

struct FileOpenDialog::Run {
  SMessageLoop loop{true};  // modal: closing the chooser must not end the UI loop
  int response = GTK_RESPONSE_NONE;
};

FileOpenDialog::FileOpenDialog() = default;
FileOpenDialog::~FileOpenDialog() = default;

HRESULT FileOpenDialog::GetOptions(FILEOPENDIALOGOPTIONS* options) const {
  if (!options) return E_INVALIDARG;
  *options = options_;
  return S_OK;
}

HRESULT FileOpenDialog::SetOptions(FILEOPENDIALOGOPTIONS options) {
  options_ = options;
  return S_OK;
}

HRESULT FileOpenDialog::SetFolder(const std::wstring& folder) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(std::filesystem::path(folder), ec)) return E_INVALIDARG;
  folder_ = folder;
  return S_OK;
}

HRESULT FileOpenDialog::SetFileTypes(UINT count, const COMDLG_FILTERSPEC* specs) {
  if (count && !specs) return E_INVALIDARG;
  fileTypes_.clear();
  for (UINT i = 0; i < count; ++i)
    fileTypes_.emplace_back(specs[i].pszName ? specs[i].pszName : L"", specs[i].pszSpec ? specs[i].pszSpec : L"");
  return S_OK;
}

HRESULT FileOpenDialog::SetTitle(const std::wstring& title) {
  title_ = title;
  return S_OK;
}

HRESULT FileOpenDialog::GetResults(std::vector<std::wstring>* paths) const {
  if (!paths) return E_INVALIDARG;
  *paths = results_;
  return accepted_ ? S_OK : E_UNEXPECTED;
}

HRESULT FileOpenDialog::Close(HRESULT hr) {
  if (!showing_) return E_UNEXPECTED;
  closed_ = true;
  closeCode_ = hr;
  // Emits the response at once, which ends the nested loop. A script run has no native dialog, so
  // there only closed_ and the code count, once the script returns.
  if (native_) gtk_dialog_response(GTK_DIALOG(native_), GTK_RESPONSE_CANCEL);
  return S_OK;
}

HRESULT FileOpenDialog::Show(HWND owner) {
  if (showing_) return E_UNEXPECTED;
  results_.clear();
  accepted_ = false;
  closed_ = false;
  FileChooserScript script;
  {
    // Copied under the lock but called outside it, so that a script may itself call
    // SetFileChooserScript without a deadlock.
    std::lock_guard lock(g_scriptMu);
    script = Script();
  }
  if (script) {
    showing_ = true;
    std::vector<std::wstring> chosen;
    HRESULT hr = script(FileChooserRequest{this, owner, options_, folder_, fileTypes_}, &chosen);
    showing_ = false;
    if (closed_) return closeCode_;
    if (hr == S_OK) {
      results_ = std::move(chosen);
      accepted_ = true;
    }
    return hr;
  }
  if (!gdk_display_get_default()) {
    OutputDebugStringA("file chooser: there is no display to show it on\n");
    return E_FAIL;
  }

  const bool folders = (options_ & FOS_PICKFOLDERS) != 0;
  std::string title = title_.empty() ? std::string(folders ? "Select Folder" : "Open") : WideToUtf8Lenient(title_);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), GetNativeToplevel(owner),
      folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
      folders ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  // This reference keeps the object valid until the end of Show, even if GTK destroys the window
  // when the user closes it.
  g_object_ref_sink(dialog);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_select_multiple(chooser, (options_ & FOS_ALLOWMULTISELECT) != 0);
  gtk_file_chooser_set_local_only(chooser, TRUE);  // results are file-system paths
  if (!folder_.empty()) gtk_file_chooser_set_current_folder(chooser, std::filesystem::path(folder_).c_str());
  for (const auto& [name, spec] : fileTypes_) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, WideToUtf8Lenient(name).c_str());
    std::wstring rest = spec;
    // Splits at semicolons: "*.mp3; *.wav" gives "*.mp3" and, once the leading space is trimmed,
    // "*.wav". Empty pieces add no pattern.
    while (!rest.empty()) {
      size_t semi = rest.find(L';');
      std::wstring pattern = rest.substr(0, semi);
      rest = semi == std::wstring::npos ? L"" : rest.substr(semi + 1);
      while (!pattern.empty() && pattern.front() == L' ') pattern.erase(pattern.begin());
      if (!pattern.empty()) gtk_file_filter_add_pattern(filter, WideToUtf8Lenient(pattern).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }

  Run run;
  run_ = &run;
  native_ = dialog;
  showing_ = true;
  gulong handler = g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer p) {
    auto* r = static_cast<Run*>(p);
    r->response = response;
    r->loop.Quit(0);
  }), &run);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  // A response that came while the window was being shown is already recorded, and its Quit came
  // before the loop ran; waiting now could hang.
  if (run.response == GTK_RESPONSE_NONE) run.loop.Run();

  if (run.response == GTK_RESPONSE_ACCEPT && !closed_) {
    accepted_ = true;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) {
      results_.push_back(WideFromFilename(static_cast<const char*>(n->data)));
      g_free(n->data);
    }
    g_slist_free(names);
  }
  // The handler points at run on this stack, so it is removed before run goes.
  g_signal_handler_disconnect(dialog, handler);
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  native_ = nullptr;
  run_ = nullptr;
  showing_ = false;
  // Close wins over any response, also over an accept.
  if (closed_) return closeCode_;
  return accepted_ ? S_OK : HRESULT_CANCELLED;
}

void SetFileChooserScript(FileChooserScript script) {
  std::lock_guard lock(g_scriptMu);
  Script() = std::move(script);
}
