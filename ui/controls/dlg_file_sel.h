#pragma once
// The desktop's file-open dialog for picking files or folders, taking part in
// the modal-window manager like the program's own dialogs: it is pushed while
// it shows, and the shell's shut-down can recall it. UI thread only; one Show
// at a time.
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/file_open_dialog.h"
#include "ui/controls/mgr_dlg_recall.h"

// What CDlgFileSel::Show answers.
enum : int {
  DLG_FILESEL_CANCELLED = 100,  // cancelled by the user, or recalled
  DLG_FILESEL_CHOSEN = 101,     // at least one path in GetResults
  DLG_FILESEL_EMPTY = 102,      // the dialog ended without a path
};

class CDlgFileSel : public IDlgRecall {
 public:
  CDlgFileSel() = default;
  ~CDlgFileSel() override = default;
  CDlgFileSel(const CDlgFileSel&) = delete;
  CDlgFileSel& operator=(const CDlgFileSel&) = delete;

  // Added to the dialog's default options (FOS_PICKFOLDERS chooses folders).
  void SetExtraOptions(FILEOPENDIALOGOPTIONS options) { m_extraOptions = options; }
  // The folder shown first; one that does not exist is ignored.
  void SetStartFolder(const std::wstring& folder) { m_startFolder = folder; }
  // A file-type filter: a name and patterns separated by ';' ("*.mp3;*.wav").
  void AddFilter(const std::wstring& name, const std::wstring& patterns) { m_filters.emplace_back(name, patterns); }

  // Runs the dialog modally over `owner`: DLG_FILESEL_CANCELLED, _CHOSEN or _EMPTY.
  int Show(HWND owner);
  // The chosen paths of the last Show; a chosen folder has no trailing '/'
  // (the root stays "/").
  const std::vector<std::wstring>& GetResults() const { return m_results; }

  // Closes a showing dialog; Show then answers DLG_FILESEL_CANCELLED. Returns 100.
  int Recall() override;
  // Null: the chooser is never taken as a parent window.
  HWND GetHwnd() override { return nullptr; }

 private:
  std::vector<std::wstring> m_results;
  std::vector<std::pair<std::wstring, std::wstring>> m_filters;
  std::wstring m_startFolder;
  FILEOPENDIALOGOPTIONS m_extraOptions = 0;
  FileOpenDialog* m_dialog = nullptr;  // while Show runs
  bool m_cancelled = false;
};
