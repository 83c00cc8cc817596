#pragma once
// The recorded-file list window ("LAYOUT:dlg_filelist"): made once by the
// main view, on the desktop and hidden, and shown on demand; closing it only
// hides it. Page 1 of "tab_main" holds the list ("lv_test"), page 0 the
// empty picture with "go_record", which takes the user back to the main
// window.
#include "app/file_list_adapter.h"
#include "app/hub_view.h"
#include "platform/kit/slistview.h"
#include "platform/kit/stabctrl.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/dialogs/adapter_filelist.h"

namespace SOUI {

class SDlgFilelist : public SDlgBaseWnd {
 public:
  // The hub's list data (not owned) feeds the rows.
  explicit SDlgFilelist(::CAdpaterFilelist* data, const wchar_t* layoutName = L"LAYOUT:dlg_filelist");
  ~SDlgFilelist() override;

  // The main view: its window is the owner that "go_record" brings back.
  void SetViewMain(IViewMain* view) { m_pViewMain = view; }
  HWND GetOwnerHwnd() const { return m_pViewMain ? m_pViewMain->GetMainHwnd() : nullptr; }

  // What showing the list does: records of missing files leave it, the
  // window comes to the front, centred over the newest visible window, on
  // the page that fits the list.
  void ShowList();
  // Page 1 while the list has records, else page 0.
  void SelectPage();

  CAdpaterFilelist* GetAdapter() const { return m_adapter; }
  SListView* GetListView() const { return m_pListView; }

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  void OnInitDialog();
  void OnDestroyList();

  SAutoRefPtr<CAdpaterFilelist> m_adapter;
  SListView* m_pListView = nullptr;
  STabCtrl* m_pTab = nullptr;
  SWindow* m_pGoRecord = nullptr;
  IViewMain* m_pViewMain = nullptr;
};

}  // namespace SOUI
