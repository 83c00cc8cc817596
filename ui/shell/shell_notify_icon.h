#pragma once
// The program's icon in the notification area, as an invisible element of the
// main window's layout:
//
//   <shellnotifyicon menu="SMENU:menu_tray" ico="ICON_LOGO:16" tip="..."/>
//
// Creating the element adds the icon; a left click shows or hides the main
// window, a right click opens the tray menu (show or hide the floating ball,
// open the main window, exit), whose commands reach the main window as
// WM_COMMAND. The icon goes away with the element.
#include <vector>

#include "platform/kit/csimple_wnd.h"
#include "platform/kit/swindow.h"
#include "platform/desktop/tray_icon.h"

namespace SOUI {

class SShellNotifyIcon;

// The hidden window that receives the shell's notifications for the icon.
// Tray clicks and menu commands are offered to the main window's message map
// first. It deletes itself once its window is gone.
class CShellNotifyHwnd2 : public CSimpleWnd {
 public:
  CShellNotifyHwnd2(HWND host, SShellNotifyIcon* icon, UINT taskbarCreated);

  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;
  // The icon is going away: later notifications are left alone.
  void DetachIcon() { m_pIcon = nullptr; }
  HWND GetHostHwnd() const { return m_hHost; }

 protected:
  void OnFinalMessage(HWND hwnd) override;
  // The host window's own map; true when it took the message.
  BOOL OfferToHost(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

  HWND m_hHost;
  SShellNotifyIcon* m_pIcon;
  const UINT WM_TASKBAR_CREATED;
};

class SShellNotifyIcon : public SWindow {
  DEF_SOBJECT(SWindow, L"shellnotifyicon")
 public:
  static constexpr UINT kIconId = 100;
  static constexpr DWORD kNotifyDataSize = 956;
  enum MenuKind { MENU_CLASSIC = 0, MENU_EX = 1, MENU_NONE = 2 };

  SShellNotifyIcon();
  ~SShellNotifyIcon() override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"ico", OnAttrIco)
    ATTR_CUSTOM(L"tip", OnAttrTip)
    ATTR_CUSTOM(L"menu", OnAttrMenu)
    ATTR_LEADING_INT(L"deficoidx", m_nDefIcon, FALSE)
    ATTR_LEADING_INT(L"startframe", m_nStartFrame, FALSE)
    ATTR_LEADING_INT(L"duration", m_nDuration, FALSE)
  SOUI_ATTRS_END()

  // Makes the icon (the element's XML children are not made), which goes to
  // the tray after the host window's first picture; without a host window,
  // at once, with the shell's answer.
  BOOL CreateChildren(pugi::xml_node node) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // The right-click menu at the cursor, or its items handed to a tray that
  // draws the menu itself; the chosen command goes to the message window.
  void ShowMenu();
  // Removes the icon and lets the message window go.
  void Destroy();

  const SStringW& GetTip() const { return m_strTip; }
  const SStringW& GetMenuTemplate() const { return m_strMenu; }
  int GetMenuKind() const { return m_nMenuKind; }
  int GetFrameCount() const { return static_cast<int>(m_icons.size()); }
  int GetDefaultIconIndex() const { return m_nDefIcon; }
  int GetStartFrame() const { return m_nStartFrame; }
  int GetDuration() const { return m_nDuration; }
  const NOTIFYICONDATAW& GetNotifyData() const { return m_nid; }
  CShellNotifyHwnd2* GetMsgWnd() const { return m_pMsgWnd; }

 protected:
  // "ico": the frames, resource references separated by ";".
  HRESULT OnAttrIco(const SStringW& value, BOOL loading);
  // "tip": translated; shown at once when the icon is in the tray.
  HRESULT OnAttrTip(const SStringW& value, BOOL loading);
  // "menu": a menu resource; its root element says which menu kind it is.
  HRESULT OnAttrMenu(const SStringW& value, BOOL loading);
  void SetTipNow();
  void DestroyIcons();
  // NIM_ADD of the icon as it stands; the shell's answer.
  BOOL AddToTray();
  // True when the main view's floating ball is shown.
  static bool IsFlowVisible();

  std::vector<HICON> m_icons;
  SStringW m_strTip;
  SStringW m_strMenu;
  int m_nMenuKind = MENU_NONE;
  NOTIFYICONDATAW m_nid{};
  CShellNotifyHwnd2* m_pMsgWnd = nullptr;
  int m_nDefIcon = 0;
  int m_nStartFrame = 1;
  int m_nDuration = 200;
  // The picture the shell was given when it is none of the frames (the
  // fallback logo, or a frame replaced since): kept so that a re-add after
  // the shell restarted shows the same icon.
  HICON m_hShownIcon = nullptr;
};

}  // namespace SOUI
