#pragma once
// The tag dialog of the recorded-file list: shows the title, artist, genre,
// album and year of one file, and writes the edited tags back through a
// CTaskId3 on the dialog's own pool while an overlay ("wnd_loading") with a
// cancel button covers the fields. It ends with ID_DLG_OK once the tags are
// written; a failed write is told and the dialog stays open with the
// user's entries; a cancelled one says nothing.
#include <string>

#include "convert/tag_info.h"
#include "foundation/task_pool.h"
#include "ui/controls/dlg_base.h"

namespace SOUI {

class SCtrlEditEx;
class EventRENotify;

class SDlgOptionID3 : public SDlgBase {
 public:
  // The file to edit; on "LAYOUT:dlg_option_id3".
  explicit SDlgOptionID3(std::wstring filePath, const wchar_t* layoutName = L"LAYOUT:dlg_option_id3");
  // The pool goes first: a write still running is cancelled and awaited.
  ~SDlgOptionID3() override;

  // The tags as read from the file, and as the last confirmation set them.
  const MCTagInfo& GetTagInfo() const { return m_tagInfo; }

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  void OnInitDialog();
  void OnOk();
  void OnEditChanged(EventRENotify* evt);
  void OnTaskFailed(int code);
  void ShowLoading(bool show);

  MCTagInfo m_tagInfo;
  CTaskPool m_pool;
  std::wstring m_filePath;
  SWindow* m_pLoading = nullptr;
  SWindow* m_pBox = nullptr;
  SCtrlEditEx* m_pEditTitle = nullptr;
  SCtrlEditEx* m_pEditArtist = nullptr;
  SCtrlEditEx* m_pEditGenre = nullptr;
  SCtrlEditEx* m_pEditAlbum = nullptr;
  SCtrlEditEx* m_pEditYear = nullptr;
  SStringW m_strLastYear;
  // Set while the dialog writes an edit's text itself: its change notice is
  // not the user's.
  bool m_bSettingText = false;
};

// The text after the last '.' of the path's last component ("" without one).
std::wstring TagFileExtension(const std::wstring& path);
// Whether the dialog refuses the file: no extension, or exactly "ac3", "mp2"
// or "amr" (the case as written).
bool IsTagFormatUnsupported(const std::wstring& path);

}  // namespace SOUI
