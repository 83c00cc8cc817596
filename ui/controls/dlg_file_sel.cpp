/*
 * Shows the desktop's file chooser and turns its outcome into one of three codes plus a list of
 * paths. Show registers the object with CMgrDlgRecall only while the chooser runs, so Recall can
 * close it from outside.
 */
#include "ui/controls/dlg_file_sel.h"

int CDlgFileSel::Show(HWND owner) {
  FileOpenDialog dialog;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.GetOptions(&options);
  dialog.SetOptions(options | m_extraOptions);
  if (!m_startFolder.empty()) dialog.SetFolder(m_startFolder);  // refused when it is no folder
  if (!m_filters.empty()) {
    std::vector<COMDLG_FILTERSPEC> specs;
    specs.reserve(m_filters.size());
    for (const auto& [name, patterns] : m_filters) specs.push_back({name.c_str(), patterns.c_str()});
    dialog.SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  }
  m_cancelled = false;
  m_results.clear();

  // Points to a local of Show, so it is cleared once the dialog returns; a later Recall then only
  // sets the flag.
  m_dialog = &dialog;
  CMgrDlgRecall::GetInstance()->Push(this);
  dialog.Show(owner);
  CMgrDlgRecall::GetInstance()->Pop(this);
  m_dialog = nullptr;

  // Tested before the results, so a recall counts as cancelled whatever the dialog holds.
  if (m_cancelled) return DLG_FILESEL_CANCELLED;
  std::vector<std::wstring> chosen;
  if (dialog.GetResults(&chosen) != S_OK) return DLG_FILESEL_CANCELLED;
  m_results = std::move(chosen);
  if (m_extraOptions & FOS_PICKFOLDERS) {
    // One trailing separator goes; the root keeps its only one.
    for (std::wstring& path : m_results)
      if (path.size() > 1 && path.back() == L'/') path.pop_back();
  }
  return m_results.empty() ? DLG_FILESEL_EMPTY : DLG_FILESEL_CHOSEN;
}

int CDlgFileSel::Recall() {
  m_cancelled = true;
  if (m_dialog) m_dialog->Close(static_cast<HRESULT>(ID_DLG_RECALLED));
  return ID_DLG_RECALLED;
}
