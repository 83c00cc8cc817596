/*
 * Drives a window that outlives its closings: both the close button and WM_CLOSE only hide it. The
 * rows come from an adapter created in the constructor and bound to the list view from
 * WM_INITDIALOG until WM_DESTROY, the span in which the control pointers are set. Showing the
 * window drops stale records first and then chooses the page from the adapter's row count.
 */
#include "ui/dialogs/dlg_filelist.h"

#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/event_routes.h"
#include "ui/controls/mgr_dlg_recall.h"
#include "ui/controls/window_front.h"

namespace SOUI {

SDlgFilelist::SDlgFilelist(::CAdpaterFilelist* data, const wchar_t* layoutName) : SDlgBaseWnd(layoutName) {
  m_adapter.Attach(new CAdpaterFilelist(data));
}

SDlgFilelist::~SDlgFilelist() {
  // The window goes first, while the adapter it unbinds still exists.
  if (m_hWnd) DestroyWindow();
}

void SDlgFilelist::SelectPage() {
  if (m_pTab) m_pTab->SetCurSel(m_adapter->GetCount() > 0 ? 1 : 0);
}

// The missing records go before any count is read, so a list whose files are all gone opens on
// page 0 and leaves the focus alone.
void SDlgFilelist::ShowList() {
  if (::CAdpaterFilelist* data = m_adapter->GetData()) data->RemoveMissingFiles();
  BringWindowToFront(m_hWnd);
  CenterWindow(CMgrDlgRecall::GetInstance()->GetTopVisibleWindow());
  SelectPage();
  // The keys (Home, End, the arrows) work the rows at once.
  if (m_pListView && m_adapter->GetCount() > 0) m_pListView->SetFocus();
}

void SDlgFilelist::OnInitDialog() {
  m_pListView = FindChildByName2<SListView>(CtrlNameTable[CtrlName::lv_test]);
  m_pTab = FindChildByName2<STabCtrl>(CtrlNameTable[CtrlName::tab_main]);
  m_pGoRecord = FindChildByName(CtrlNameTable[CtrlName::go_record]);
  m_adapter->SetListWnd(this);
  if (m_pListView) m_pListView->SetAdapter(m_adapter);
  if (m_pGoRecord) m_pGoRecord->SetAttribute(L"skin", L"os_btn_go_record");
  SelectPage();
}

// The selection is cleared while the adapter is still bound, and the adapter then forgets the
// window. With m_pTab null, a later SelectPage does nothing.
void SDlgFilelist::OnDestroyList() {
  if (m_pListView) {
    m_pListView->SetSel(-1, FALSE);
    m_pListView->SetAdapter(nullptr);
  }
  m_adapter->SetListWnd(nullptr);
  m_pListView = nullptr;
  m_pTab = nullptr;
  m_pGoRecord = nullptr;
}

BOOL SDlgFilelist::OnEvent(EventArgs* evt) {
  using D = SDlgFilelist;
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_close}, [](D& d, EventArgs*) { d.ShowWindow(SW_HIDE); }},
      {EventCmd::EventID, {CtrlName::go_record}, [](D& d, EventArgs*) {
         // Without a main view set the owner is null, and the button then just hides the list.
         if (HWND owner = d.GetOwnerHwnd()) {
           ::PostMessage(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
           // A main window hidden to the tray comes back too, as a restore does.
           BringWindowToFront(owner);
         }
         d.ShowWindow(SW_HIDE);
       }},
  };
  return RouteEvent(*this, evt, kRoutes);
}

BOOL SDlgFilelist::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD msgMapID) {
  if (msgMapID == 0) {
    switch (msg) {
      case WM_INITDIALOG:
        OnInitDialog();
        break;  // the base scales the window to its monitor
      case WM_CLOSE:
        // Returning TRUE keeps the message from the base, so the window and its bound list survive
        // for the next ShowList.
        ShowWindow(SW_HIDE);
        lResult = 0;
        return TRUE;
      case WM_DESTROY:
        OnDestroyList();
        break;  // the base takes its tool tips down
      default:
        break;
    }
  }
  return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

}  // namespace SOUI
