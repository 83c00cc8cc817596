/*
 * Edits the tags of one audio file in a modal dialog. The fields are filled at WM_INITDIALOG from
 * a probe of the file; confirming copies them back into the tag record and queues a write on the
 * dialog's pool, named by the file's path. The write reports through WM_ID3_TASK_DONE, and its
 * code decides whether the dialog ends or uncovers the fields again. Closing by message and
 * cancelling both stop the pool first, so no write is left running behind an uncovered or closing
 * dialog.
 */
#include "ui/dialogs/dlg_option_id3.h"

#include <memory>

#include "audio/format_catalog.h"
#include "convert/media_probe.h"
#include "foundation/text_codec.h"
#include "platform/kit/sapplication.h"
#include "platform/os/window_messages.h"
#include "ui/controls/ctrl_edit_ex.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/event_routes.h"
#include "ui/controls/mgr_dlg_recall.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/task_id3.h"

namespace SOUI {

namespace {

// Shown as cue and tip for a tag the file lacks, but not entered as text. Such a field stays empty
// and is confirmed as an empty string.
constexpr const wchar_t* kNoValue = L"无";

void ShowTip(const wchar_t* line) {
  SMyDlgTipChina tip(Tr(L"提示"), Tr(L"确认"), Tr(L"取消"));
  tip.AddTipText(Tr(line));
  tip.DoModal(CMgrDlgRecall::GetInstance()->GetTopVisibleWindow());
}

bool IsYearSeparator(wchar_t c) { return c == L'.' || c == L',' || c == L'-'; }

}  // namespace

// For "/rec.d/take" the last dot (index 4) lies before the last slash (index 6), so it belongs to
// a folder and the result is empty. "a.b.mp3" gives "mp3", and "take." gives an empty text because
// nothing follows the dot.
std::wstring TagFileExtension(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.');
  const size_t slash = path.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

bool IsTagFormatUnsupported(const std::wstring& path) {
  const std::wstring ext = TagFileExtension(path);
  return ext.empty() || ext == L"ac3" || ext == L"mp2" || ext == L"amr";
}

SDlgOptionID3::SDlgOptionID3(std::wstring filePath, const wchar_t* layoutName)
    : SDlgBase(layoutName), m_filePath(std::move(filePath)) {}

SDlgOptionID3::~SDlgOptionID3() { m_pool.StopAll(); }

void SDlgOptionID3::ShowLoading(bool show) {
  if (m_pLoading) m_pLoading->SetVisible(show ? TRUE : FALSE, TRUE);
}

void SDlgOptionID3::OnInitDialog() {
  // The close is posted, not done here, so that the base can finish WM_INITDIALOG first. The
  // control pointers stay null on this path, which is why later code tests them.
  if (IsTagFormatUnsupported(m_filePath)) {
    ShowTip(L"该文件格式不支持ID3信息");
    ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
    return;
  }
  m_pLoading = FindChildByName(CtrlNameTable[CtrlName::wnd_loading]);
  m_pBox = FindChildByName(CtrlNameTable[CtrlName::win_id3_box]);
  m_pEditTitle = FindChildByName2<SCtrlEditEx>(CtrlNameTable[CtrlName::id3_edit_title]);
  m_pEditArtist = FindChildByName2<SCtrlEditEx>(CtrlNameTable[CtrlName::id3_edit_artist]);
  m_pEditGenre = FindChildByName2<SCtrlEditEx>(CtrlNameTable[CtrlName::id3_edit_genre]);
  m_pEditAlbum = FindChildByName2<SCtrlEditEx>(CtrlNameTable[CtrlName::id3_edit_album]);
  m_pEditYear = FindChildByName2<SCtrlEditEx>(CtrlNameTable[CtrlName::id3_edit_year]);

  // A file that cannot be read counts as one without tags.
  MCMediaProbe probe;
  if (const std::unique_ptr<MCMediaInfo> info = probe.Open(UnicodeToUtf8Str(m_filePath).c_str())) {
    m_tagInfo = info->tagInfo;
  }
  // Reads with find, so looking up an absent tag does not add an empty entry to m_tagInfo.
  auto tag = [this](const wchar_t* key) {
    const auto it = m_tagInfo.tags.find(key);
    return it == m_tagInfo.tags.end() ? std::wstring(kNoValue) : it->second;
  };
  const std::pair<SCtrlEditEx*, std::wstring> fields[] = {
      {m_pEditTitle, tag(L"TITLE")},  {m_pEditArtist, tag(L"ARTIST")},
      {m_pEditAlbum, tag(L"ALBUM")},  {m_pEditGenre, tag(L"GENRE")},
      {m_pEditYear, m_tagInfo.GetYear(kNoValue)},
  };
  m_bSettingText = true;
  for (const auto& [edit, value] : fields) {
    if (!edit) continue;
    edit->SetAttribute(L"cueText", value.c_str());
    edit->SetAttribute(L"tip", value.c_str());
    if (value != kNoValue) edit->SetWindowText(value.c_str());
    edit->SetAttribute(L"class", L"os_cls_id3_edit_size");
  }
  m_bSettingText = false;
  // Seeds the text that a refused separator falls back to. Without it, the first refused character
  // would blank a year that came from the file.
  if (m_pEditYear) m_strLastYear = m_pEditYear->GetWindowText();
  if (m_pBox) m_pBox->SetAttribute(L"class", L"os_cls_id3_win_box");
  ShowLoading(false);
  // The keys go to the title at once, all of it chosen: typing replaces it.
  if (m_pEditTitle) {
    m_pEditTitle->SelectAll();
    m_pEditTitle->SetFocus();
  }
}

// The tool tip follows the text of whichever edit changed; only the year is also filtered.
void SDlgOptionID3::OnEditChanged(EventRENotify* evt) {
  auto* edit = static_cast<SCtrlEditEx*>(evt->Sender());
  if (evt->iNotify != EN_CHANGE || m_bSettingText || !edit) return;
  const SStringW text = edit->GetWindowText();
  edit->SetToolTipText(text);
  if (edit != m_pEditYear) return;

  bool accepted = true;
  // The whole text is tested, so pasted text is covered too: "2024-05" is refused as a unit and
  // not cut down to "2024".
  for (int i = 0; i < text.GetLength(); ++i) accepted = accepted && !IsYearSeparator(text[i]);
  if (accepted) {
    m_strLastYear = text;  // the edit keeps its own caret
    return;
  }
  // Back to the last accepted text, the caret where the refused character went.
  int differs = 0;
  // With "2024" accepted and "20.24" now in the edit, the texts part at index 2, so the caret
  // returns to position 2. The length tests stop the scan when one text is the start of the other.
  while (differs < text.GetLength() && differs < m_strLastYear.GetLength() && text[differs] == m_strLastYear[differs])
    ++differs;
  m_bSettingText = true;
  edit->SetWindowText(m_strLastYear);
  m_bSettingText = false;
  edit->SetToolTipText(m_strLastYear);
  edit->SetSel(differs, differs);
}

// Replaces just these four tags and the year; other tags read from the file remain in m_tagInfo.
// The overlay stays up until the task reports or the user cancels.
void SDlgOptionID3::OnOk() {
  ShowLoading(true);
  auto text = [](SCtrlEditEx* edit) { return edit ? std::wstring(edit->GetWindowText().c_str()) : std::wstring(); };
  m_tagInfo.tags[L"TITLE"] = text(m_pEditTitle);
  m_tagInfo.tags[L"ARTIST"] = text(m_pEditArtist);
  m_tagInfo.tags[L"GENRE"] = text(m_pEditGenre);
  m_tagInfo.tags[L"ALBUM"] = text(m_pEditAlbum);
  m_tagInfo.SetYear(text(m_pEditYear));

  const std::wstring ext = TagFileExtension(m_filePath);
  const FileTypeId type = ext.empty() ? FILE_TYPE_UNKNOWN : GetFileTypeByExt(ext).id;
  // A second confirmation while the first write waits is dropped by the
  // pool: the name is the file.
  m_pool.Push(m_filePath, std::make_shared<CTaskId3>(m_filePath, m_tagInfo, m_hWnd, type));
}

void SDlgOptionID3::OnTaskFailed(int code) {
  ShowLoading(false);
  if (code != ID3_TASK_CANCELLED) ShowTip(L"修改ID3信息失败。");
}

BOOL SDlgOptionID3::OnEvent(EventArgs* evt) {
  using D = SDlgOptionID3;
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_endLoading}, [](D& d, EventArgs*) {
         // The pool is stopped before the fields are uncovered, so the user cannot edit and
         // confirm again while the old write is still running.
         d.m_pool.StopAll();
         d.ShowLoading(false);
       }},
      {EventCmd::EventID, {CtrlName::btn_close, CtrlName::btn_no}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_CLOSE); }},
      {EventCmd::EventID, {CtrlName::btn_ok}, [](D& d, EventArgs*) { d.OnOk(); }},
  };
  // Every edit's change is seen, and goes on to the base.
  if (evt->GetID() == EventRENotify::EventID) OnEditChanged(static_cast<EventRENotify*>(evt));
  else if (RouteEvent(*this, evt, kRoutes)) return TRUE;
  // Edit notifications reach this call even after OnEditChanged has dealt with them, while a
  // routed button click has already returned.
  return SDlgBase::OnEvent(evt);
}

BOOL SDlgOptionID3::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                         DWORD msgMapID) {
  if (msgMapID == 0) {
    if (msg == WM_INITDIALOG) {
      OnInitDialog();  // the base then scales the dialog and starts its mask timer
    } else if (msg == WM_CLOSE) {
      // The task was given this window's handle to report to, so it is stopped before the window
      // goes.
      m_pool.StopAll();  // then the base closes the dialog
    } else if (msg == WM_ID3_TASK_DONE) {
      // WPARAM is unsigned; going through the signed INT_PTR brings a negative code back as the
      // same negative int.
      const int code = static_cast<int>(static_cast<INT_PTR>(wParam));
      // Success alone ends the dialog here. Any other code keeps it open with the entries as
      // typed.
      if (code == ID3_TASK_WRITTEN) {
        EndDialog(ID_DLG_OK);
      } else {
        OnTaskFailed(code);
      }
      lResult = 0;
      return TRUE;
    }
  }
  return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

}  // namespace SOUI
