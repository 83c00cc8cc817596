/*
 * Feeds the recorded files to a list window and carries out the buttons of each row. GetView fills
 * a panel from the store and leaves the row's position in the buttons; on a click, ClickedPath
 * turns that position back into a path and checks that the file still exists. The handlers then
 * work with the path, because positions can shift while a dialog is open. Changes in the data come
 * back through the observer registration as OnDataSetChanged.
 */
#include "ui/dialogs/adapter_filelist.h"

#include <sys/stat.h>

#include "audio/format_catalog.h"
#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/sitem_panel.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/mgr_dlg_recall.h"
#include "ui/controls/action_failure.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/audio_editor_launch.h"
#include "ui/dialogs/dlg_filelist.h"
#include "ui/dialogs/dlg_option_id3.h"
#include "ui/dialogs/dlg_option_rename.h"
#include "ui/dialogs/dlg_tip_filelist_remove.h"

namespace SOUI {

namespace {

// A cell that the row's template does not have is skipped. The tooltip repeats the text so that it
// can be read in full when the column cuts it.
void SetCell(SItemPanel* panel, int name, const std::wstring& text) {
  if (SWindow* cell = panel->FindChildByName(CtrlNameTable[name])) {
    cell->SetWindowText(text.c_str());
    cell->SetToolTipText(text.c_str());
  }
}

void Report(const std::wstring& text) { OutputDebugStringW((L"file list: " + text + L"\n").c_str()); }

}  // namespace

// Judges by file type and extension, not by content: it must be a regular file whose extension
// belongs to a format with an encoder name. A folder called a.mp3 fails at the first test. OnPlay
// and OnRemove use this before a file is opened or deleted.
bool IsRecordedAudioFile(const std::wstring& path) {
  struct stat st {};
  if (::stat(UnicodeToUtf8Str(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::wstring ext = GetFileExtOfPath(path);
  return !ext.empty() && GetEncoderNameByType(GetFileTypeByExt(ext).id) != nullptr;
}

// The data must outlive this adapter: the destructor still uses it to withdraw the registration,
// without which the observers would hold a pointer to a dead object.
CAdpaterFilelist::CAdpaterFilelist(::CAdpaterFilelist* data) : m_pData(data) {
  if (m_pData) m_pData->observers.Register(this);
}

CAdpaterFilelist::~CAdpaterFilelist() {
  if (m_pData) m_pData->observers.Unregister(this);
}

// No rows until the list is taken over: the window does not wait for its
// read, and shows the rows once the hub tells of them (OnDataSetChanged).
int CAdpaterFilelist::GetCount() { return m_pData && m_pData->IsLoaded() ? m_pData->GetCount() : 0; }

void CAdpaterFilelist::OnDataSetChanged() {
  if (m_pListWnd) m_pListWnd->SelectPage();
  notifyDataSetChanged();
}

// Panels are reused for other rows, so children are built only once while texts and positions are
// written on each call. A position outside the list leaves the panel's contents as they are.
void CAdpaterFilelist::GetView(int position, SItemPanel* panel, pugi::xml_node tmpl) {
  if (panel->GetChildrenCount() == 0) panel->InitFromTemplate(tmpl);
  CRecordFileList* store = m_pData ? m_pData->GetStore() : nullptr;
  if (!store || position < 0 || position >= GetCount()) return;
  const CRecordFileInfo record = store->At(static_cast<size_t>(position));
  SetCell(panel, CtrlName::filename, record.fileName);
  SetCell(panel, CtrlName::filesize, record.size);
  // "未知" for a file of unknown length is the one text of a row to translate.
  SetCell(panel, CtrlName::filetime, Tr(record.duration.c_str()).c_str());
  SetCell(panel, CtrlName::filedata, record.date);

  struct Button {
    int name;
    bool (CAdpaterFilelist::*handler)(EventArgs*);
    // False only for the editor button, whose handler does not look at the row.
    bool keepsRow;
  };
  static constexpr Button kButtons[] = {
      {CtrlName::btn_play, &CAdpaterFilelist::OnPlay, true},
      {CtrlName::btn_remove, &CAdpaterFilelist::OnRemove, true},
      {CtrlName::btn_rename, &CAdpaterFilelist::OnRename, true},
      {CtrlName::btn_folder, &CAdpaterFilelist::OnOpenFolder, true},
      {CtrlName::btn_id3, &CAdpaterFilelist::OnEditTags, true},
      {CtrlName::btn_edit, &CAdpaterFilelist::OnOpenAudioEditor, false},
  };
  for (const Button& b : kButtons) {
    SWindow* button = panel->FindChildByName(CtrlNameTable[b.name]);
    if (!button) continue;
    // Rewritten each time, since a reused panel still carries the position of the row it showed
    // before.
    if (b.keepsRow) button->SetUserData(static_cast<ULONG_PTR>(position));
    // A recycled panel already has this subscription; the kit keeps one.
    button->subscribeEvent<EventCmd>(Subscriber(b.handler, this));
  }
  if (SWindow* box = panel->FindChildByName(CtrlNameTable[CtrlName::filedlg_win_file])) {
    box->SetAttribute(L"class", L"os_cls_win_file");
  }
  if (SWindow* box = panel->FindChildByName(CtrlNameTable[CtrlName::filedlg_win_btnbox])) {
    box->SetAttribute(L"class", L"os_cls_win_btnbox");
  }
}

// False means that the user has been told and the list has been changed, so callers just stop.
bool CAdpaterFilelist::EnsureFileExists(const std::wstring& path) {
  struct stat st {};
  if (!path.empty() && ::stat(UnicodeToUtf8Str(path).c_str(), &st) == 0) return true;
  {
    SMyDlgTipChina tip(Tr(L"提示"), Tr(L"确定"), SStringW());
    tip.AddTipText(Tr(L"文件: ") + SStringW(path.c_str()) + Tr(L" 不存在"));
    tip.DoModal(CMgrDlgRecall::GetInstance()->GetTopVisibleWindow());
  }
  // Drops all missing files, not only this one, so positions read earlier no longer hold.
  if (m_pData) m_pData->RemoveMissingFiles();
  return false;
}

// An empty result means there is nothing to act on. The position is checked against the present
// count because the row may have been drawn for a longer list: with 3 files left, position 3 is
// refused. The path is a copy and stays valid when the list changes.
std::wstring CAdpaterFilelist::ClickedPath(EventArgs* e) {
  auto* button = static_cast<SWindow*>(e->Sender());
  CRecordFileList* store = m_pData ? m_pData->GetStore() : nullptr;
  if (!button || !store) return {};
  const ULONG_PTR position = button->GetUserData();
  if (position >= store->Count()) return {};
  std::wstring path = store->PathAt(position);
  if (!EnsureFileExists(path)) return {};
  return path;
}

HWND CAdpaterFilelist::DialogParent() const {
  return m_pListWnd ? m_pListWnd->m_hWnd : CMgrDlgRecall::GetInstance()->GetTopVisibleWindow();
}

bool CAdpaterFilelist::OnPlay(EventArgs* e) {
  const std::wstring path = ClickedPath(e);
  if (path.empty()) return false;
  // OpenPath leaves the choice of program to the system, so files that are no recordings are
  // turned away first.
  if (!IsRecordedAudioFile(path)) {
    TellActionFailed(DialogParent(), L"无法打开此文件", L"这个文件不是录音文件。", UnicodeToUtf8Str(path));
    return false;
  }
  std::string error;
  if (!GetLauncher().OpenPath(UnicodeToUtf8Str(path), &error))
    TellActionFailed(DialogParent(), L"无法打开此文件", L"没有可以打开这种文件的程序。", error);
  return false;
}

bool CAdpaterFilelist::OnOpenFolder(EventArgs* e) {
  const std::wstring path = ClickedPath(e);
  if (path.empty()) return false;
  std::string error;
  if (!GetLauncher().ShowInFolder(UnicodeToUtf8Str(path), &error))
    TellActionFailed(DialogParent(), L"无法在文件夹中显示此文件", L"没有可以打开文件夹的程序（文件管理器）。", error);
  return false;
}

bool CAdpaterFilelist::OnOpenAudioEditor(EventArgs*) {
  OpenAudioEditor(DialogParent());
  return false;
}

bool CAdpaterFilelist::OnRename(EventArgs* e) {
  const std::wstring path = ClickedPath(e);
  if (path.empty()) return false;
  SDlgOptionRename dlg;
  // A path that is not empty proves that m_pData and its store exist, so the handlers do not test
  // them again.
  dlg.SetRecord(m_pData->GetStore(), path);
  if (dlg.DoModal(DialogParent()) == ID_DLG_OK) m_pData->Refresh();
  return false;
}

bool CAdpaterFilelist::OnRemove(EventArgs* e) {
  const std::wstring path = ClickedPath(e);
  if (path.empty()) return false;
  SDlgTipFilelistRemove dlg;
  if (dlg.DoModal(DialogParent()) != ID_DLG_OK) return false;
  // Looked up again by path, since the list may have changed while the dialog was open: what was
  // row 4 can be row 3 by now.
  const int index = m_pData->GetStore()->Find(path);
  if (index < 0) return false;  // gone meanwhile
  bool deleteFile = dlg.IsDeleteFile();
  // Only the deletion on disk is called off here; the entry still leaves the list.
  if (deleteFile && !IsRecordedAudioFile(path)) {
    Report(L"kept on disk, no recording: " + path);
    deleteFile = false;
  }
  m_pData->RemoveAt(index, deleteFile);
  return false;
}

bool CAdpaterFilelist::OnEditTags(EventArgs* e) {
  const std::wstring path = ClickedPath(e);
  if (path.empty()) return false;
  SDlgOptionID3 dlg(path);
  // Reads again the facts of this one file, while a rename, which changes the path itself,
  // refreshes the list.
  if (dlg.DoModal(DialogParent()) == ID_DLG_OK) m_pData->RefreshFileFacts(path);
  return false;
}

}  // namespace SOUI
