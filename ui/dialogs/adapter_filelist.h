#pragma once
// The rows of the recorded-file list window ("lv_test"): one per record of
// the hub's list data (::CAdpaterFilelist), newest first, with the file's
// name, date and duration and six buttons: play, edit tags, show in folder,
// the audio editor, rename and remove. Each button but the editor's first
// makes sure its file still exists: a missing file is told, and every
// missing record leaves the list.
//
// A row's position is only valid until the list changes, and a recording
// that ends while a modal dialog of a row is open enters the list at the
// front. So a click takes the row's path at once, and after a dialog the
// record is looked up again by that path.
#include <string>

#include "app/file_list_adapter.h"
#include "platform/kit/event_args.h"
#include "platform/kit/lv_adapter.h"

namespace SOUI {

class SDlgFilelist;

// A recording the list may open or delete: a regular file whose extension is
// one of the output formats (a record's path comes from a database that the
// program does not guard).
bool IsRecordedAudioFile(const std::wstring& path);

class CAdpaterFilelist : public SAdapterBase, private IDataSetObserver {
 public:
  // `data` (the hub's, not owned) must outlive the adapter; null: no rows.
  explicit CAdpaterFilelist(::CAdpaterFilelist* data);
  ~CAdpaterFilelist() override;
  CAdpaterFilelist(const CAdpaterFilelist&) = delete;
  CAdpaterFilelist& operator=(const CAdpaterFilelist&) = delete;

  // The window whose page follows the list (set at its initialisation,
  // cleared when it is destroyed); the parent of the rows' dialogs.
  void SetListWnd(SDlgFilelist* wnd) { m_pListWnd = wnd; }
  ::CAdpaterFilelist* GetData() const { return m_pData; }

  int GetCount() override;
  void GetView(int position, SItemPanel* panel, pugi::xml_node tmpl) override;

  // True when the file exists; otherwise the missing-file message, then
  // every record of a missing file leaves the list.
  bool EnsureFileExists(const std::wstring& path);

  // The row buttons. None marks its event as handled.
  bool OnPlay(EventArgs* e);
  bool OnEditTags(EventArgs* e);
  bool OnOpenFolder(EventArgs* e);
  bool OnOpenAudioEditor(EventArgs* e);
  bool OnRename(EventArgs* e);
  bool OnRemove(EventArgs* e);

 private:
  // The page shows the list or the empty picture; the views read the rows again.
  void OnDataSetChanged() override;
  // The path of the row whose button sent `e`, once its file is known to
  // exist; empty when the click is to be ignored.
  std::wstring ClickedPath(EventArgs* e);
  HWND DialogParent() const;

  ::CAdpaterFilelist* m_pData;
  SDlgFilelist* m_pListWnd = nullptr;
};

}  // namespace SOUI
