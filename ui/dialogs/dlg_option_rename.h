#pragma once
// The rename dialog of the recorded-file list: renames one recorded file on
// disk inside its folder, keeping its extension, and updates its record in
// memory (the store writes it to its database when it saves). Failures are
// written into the dialog's error line and the dialog stays open.
#include <string>

#include "app/record_file_list.h"
#include "ui/controls/dlg_base.h"

namespace SOUI {

class SCtrlEditEx;

class SDlgOptionRename : public SDlgBase {
 public:
  // On "LAYOUT:dlg_option_renameFile".
  SDlgOptionRename();
  explicit SDlgOptionRename(const wchar_t* layoutName);

  // The record that gets the new name (not owned); it must outlive the
  // dialog. Without a record the dialog does nothing.
  void SetRecord(CRecordFileInfo* record);
  // The record of `store` whose path is `path`, looked up afresh when the
  // rename happens, so records added to the list meanwhile do no harm; a
  // record gone by then is left alone. The store keeps the new name at once.
  void SetRecord(CRecordFileList* store, const std::wstring& path);

  // Renames to the text of "edit_filename" ("btn_ok"); ends with ID_DLG_OK on
  // success. False when it failed (the error line tells why) or there is no
  // record.
  bool Rename();

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  void OnInitDialog();
  // The record to rename (a copy when it comes from a store), or null.
  bool ResolveRecord(CRecordFileInfo* record, int* index) const;
  void ShowError(const wchar_t* text);

  CRecordFileInfo* m_pRecord = nullptr;
  CRecordFileList* m_pStore = nullptr;
  std::wstring m_recordPath;  // with m_pStore
  SCtrlEditEx* m_pEditName = nullptr;
  SWindow* m_pEditError = nullptr;
};

// Why a new file name is refused before anything on disk is touched.
enum class RenameNameCheck {
  kOk,
  kIllegal,  // a character no file name may hold, or a name that is no file's
};
// `fileName` is the whole new last component (name, '.', extension). Refused:
// the characters \ / : * ? " < > | , control characters (NUL among them),
// and the names "", "." and "..", which would name the folder or its parent.
RenameNameCheck CheckNewFileName(const std::wstring& name, const std::wstring& fileName);

}  // namespace SOUI
