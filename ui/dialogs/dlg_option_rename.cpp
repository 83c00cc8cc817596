/*
 * Renames one recorded file on disk and carries the new path back into its record. The record
 * comes either from a direct pointer or from a list searched by path, and ResolveRecord hides the
 * difference from the other methods. Opening fills the edit with the old name; the OK button then
 * checks the new name, looks for a file already there, moves the file, updates the record and
 * closes, in that order. A failing check or move shows its reason and returns early, so the record
 * changes only after the file has moved.
 */
#include "ui/dialogs/dlg_option_rename.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/usage_stats.h"
#include "foundation/app_paths.h"
#include "foundation/file_move.h"
#include "foundation/text_codec.h"
#include "platform/kit/sapplication.h"
#include "ui/controls/ctrl_edit_ex.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/event_routes.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/file_name_of_path.h"

namespace SOUI {

namespace {

// lstat: a dangling link also takes the name.
bool PathTaken(const std::wstring& path) {
  // With the error code passed in, a folder that can't be read doesn't throw: the status is
  // unknown, which counts as not existing. The move later on then reports the failure.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(UnicodeToUtf8Str(path), ec));
}

}  // namespace

RenameNameCheck CheckNewFileName(const std::wstring& name, const std::wstring& fileName) {
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return RenameNameCheck::kIllegal;
    switch (c) {
      case L'\\': case L'/': case L':': case L'*': case L'?':
      case L'"': case L'<': case L'>': case L'|':
        return RenameNameCheck::kIllegal;
      default: break;
    }
  }
  // The whole name is compared because the extension decides: ".." typed for an "mp3" file becomes
  // "...mp3", an ordinary name, but without an extension it would stay the parent folder.
  if (fileName.empty() || fileName == L"." || fileName == L"..") return RenameNameCheck::kIllegal;
  return RenameNameCheck::kOk;
}

SDlgOptionRename::SDlgOptionRename() : SDlgOptionRename(L"LAYOUT:dlg_option_renameFile") {}

SDlgOptionRename::SDlgOptionRename(const wchar_t* layoutName) : SDlgBase(layoutName) {}

// Clears the list too, because ResolveRecord goes by the list whenever one is set and would ignore
// the pointer.
void SDlgOptionRename::SetRecord(CRecordFileInfo* record) {
  m_pRecord = record;
  m_pStore = nullptr;
  m_recordPath.clear();
}

void SDlgOptionRename::SetRecord(CRecordFileList* store, const std::wstring& path) {
  m_pRecord = nullptr;
  m_pStore = store;
  m_recordPath = path;
}

// The index is -1 for a direct record as well as for a failed lookup, so only the return value
// tells whether there is a record.
bool SDlgOptionRename::ResolveRecord(CRecordFileInfo* record, int* index) const {
  *index = -1;
  if (!m_pStore) {
    if (m_pRecord) *record = *m_pRecord;
    return m_pRecord != nullptr;
  }
  *index = m_pStore->Find(m_recordPath);
  if (*index < 0) return false;
  *record = m_pStore->At(static_cast<size_t>(*index));
  return true;
}

void SDlgOptionRename::OnInitDialog() {
  m_pEditName = FindChildByName2<SCtrlEditEx>(CtrlNameTable[CtrlName::edit_filename]);
  m_pEditError = FindChildByName(CtrlNameTable[CtrlName::edit_error]);
  CRecordFileInfo record;
  int index = -1;
  if (ResolveRecord(&record, &index) && m_pEditName) {
    const std::wstring oldName = GetFileNameOfPath(record.filePath, false);
    m_pEditName->SetAttribute(L"cueText", oldName.c_str());
    // The old name, chosen whole: typing replaces it, the arrows edit it.
    m_pEditName->SetWindowText(oldName.c_str());
    m_pEditName->SelectAll();
  }
  if (m_pEditName) m_pEditName->SetFocus();
}

void SDlgOptionRename::ShowError(const wchar_t* text) {
  if (m_pEditError) m_pEditError->SetWindowText(Tr(text));
}

bool SDlgOptionRename::Rename() {
  CRecordFileInfo record;
  int index = -1;
  if (!ResolveRecord(&record, &index)) return false;
  const std::wstring oldPath = record.filePath;
  const std::wstring newName = m_pEditName ? std::wstring(m_pEditName->GetWindowText().c_str()) : L"";
  // The folder must end in its separator, as the file name is joined straight onto it below. The
  // extension has no dot: "intro" and "mp3" give "intro.mp3".
  const std::wstring folder = GetDirOfPath(oldPath);
  const std::wstring ext = GetFileExtOfPath(oldPath);
  // A file without an extension gets none (not a trailing dot).
  const std::wstring fileName = ext.empty() ? newName : newName + L"." + ext;

  if (CheckNewFileName(newName, fileName) != RenameNameCheck::kOk) {
    ShowError(L"重命名失败，文件名含有非法字符");
    return false;
  }
  const std::wstring newPath = folder + fileName;
  // An unchanged name ends here as well, because the old file itself holds the path.
  if (PathTaken(newPath)) {
    ShowError(L"重命名失败，存在同名文件");
    return false;
  }
  // Never replaces a file that appeared since the check above.
  const int err = MoveFileNoReplace(oldPath, newPath);
  if (err != 0) {
    ShowError(err == EEXIST ? L"重命名失败，存在同名文件" : L"重命名失败");
    return false;
  }
  record.filePath = newPath;
  record.fileName = GetFileNameOfPath(newPath, true);
  // The index was looked up in this same call. The remembered path must follow the rename, or a
  // later lookup would search for the old one.
  if (m_pStore) {
    m_pStore->Update(static_cast<size_t>(index), record);
    m_recordPath = newPath;
  } else {
    *m_pRecord = record;
  }
  ReportRenameStats();
  EndDialog(ID_DLG_OK);
  return true;
}

BOOL SDlgOptionRename::OnEvent(EventArgs* evt) {
  using D = SDlgOptionRename;
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_close, CtrlName::btn_no}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_CLOSE); }},
      {EventCmd::EventID, {CtrlName::btn_ok}, [](D& d, EventArgs*) { d.Rename(); }},
  };
  if (RouteEvent(*this, evt, kRoutes)) return TRUE;
  return SDlgBase::OnEvent(evt);
}

BOOL SDlgOptionRename::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                            DWORD msgMapID) {
  // The base also sees WM_INITDIALOG: it starts the timer that keeps the mask
  // on the parent.
  if (msgMapID == 0 && msg == WM_INITDIALOG) OnInitDialog();
  return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

}  // namespace SOUI
