#pragma once
// The desktop's file-open dialog, for picking files or folders, shaped like
// the shell's IFileOpenDialog: options, start folder, file types, a modal
// Show and the chosen paths. It runs on GtkFileChooserDialog inside a nested
// message loop, so posted messages and timers go on being served.
//
// Without a display (tests, offscreen runs) Show asks a script instead.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/win_types.h"

enum : DWORD {
  FOS_OVERWRITEPROMPT = 0x2, FOS_STRICTFILETYPES = 0x4, FOS_NOCHANGEDIR = 0x8, FOS_PICKFOLDERS = 0x20,
  FOS_FORCEFILESYSTEM = 0x40, FOS_ALLOWMULTISELECT = 0x200, FOS_PATHMUSTEXIST = 0x800, FOS_FILEMUSTEXIST = 0x1000,
};
using FILEOPENDIALOGOPTIONS = DWORD;

struct COMDLG_FILTERSPEC {
  const wchar_t* pszName;
  const wchar_t* pszSpec;  // patterns separated by ';', e.g. "*.mp3;*.wav"
};

// What Show returns when the user cancels (HRESULT_FROM_WIN32(ERROR_CANCELLED)).
constexpr HRESULT HRESULT_CANCELLED = static_cast<HRESULT>(0x800704C7u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

class FileOpenDialog;

// What a script sees of a Show, and what it answers: S_OK with the chosen
// paths, HRESULT_CANCELLED, or an error.
struct FileChooserRequest {
  FileOpenDialog* dialog = nullptr;
  HWND owner = nullptr;
  FILEOPENDIALOGOPTIONS options = 0;
  std::wstring folder;
  std::vector<std::pair<std::wstring, std::wstring>> fileTypes;  // name, patterns
};
using FileChooserScript = std::function<HRESULT(const FileChooserRequest& request, std::vector<std::wstring>* chosen)>;

class FileOpenDialog {
 public:
  FileOpenDialog();
  ~FileOpenDialog();
  FileOpenDialog(const FileOpenDialog&) = delete;
  FileOpenDialog& operator=(const FileOpenDialog&) = delete;

  HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) const;
  HRESULT SetOptions(FILEOPENDIALOGOPTIONS options);
  // E_INVALIDARG (and no change) unless `folder` is an existing folder.
  HRESULT SetFolder(const std::wstring& folder);
  HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* specs);
  HRESULT SetTitle(const std::wstring& title);

  // Runs the dialog modally over `owner`: S_OK when something was chosen,
  // HRESULT_CANCELLED when the user cancelled, the Close code when closed,
  // E_FAIL when there is neither a display nor a script.
  HRESULT Show(HWND owner);
  // The chosen paths of the last Show; E_UNEXPECTED when it chose nothing
  // (cancelled, closed or failed).
  HRESULT GetResults(std::vector<std::wstring>* paths) const;
  // Ends a running Show, which then returns `hr`. UI thread.
  HRESULT Close(HRESULT hr);
  bool IsShowing() const { return showing_; }

  // The GTK dialog while Show runs on a display (tests drive it), else null.
  void* NativeDialogForTests() const { return native_; }

 private:
  FILEOPENDIALOGOPTIONS options_ = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
  std::wstring folder_, title_;
  std::vector<std::pair<std::wstring, std::wstring>> fileTypes_;
  std::vector<std::wstring> results_;
  bool showing_ = false;
  bool accepted_ = false;
  bool closed_ = false;
  HRESULT closeCode_ = S_OK;
  void* native_ = nullptr;
  struct Run;
  Run* run_ = nullptr;
};

// Answers every Show while set (null restores the desktop dialog).
void SetFileChooserScript(FileChooserScript script);
