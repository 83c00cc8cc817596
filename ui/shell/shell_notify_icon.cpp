#include "ui/shell/shell_notify_icon.h"

#include <cstring>
#include <cwchar>

#include "app/bll_main.h"
#include "platform/kit/kit_icon.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/smenu.h"
#include "platform/kit/win_api.h"
#include "ui/controls/tr.h"
#include "ui/shell/shell_messages.h"

namespace SOUI {

namespace {

void CopyTip(NOTIFYICONDATAW& nid, const SStringW& tip) {
  constexpr size_t kMax = sizeof(nid.szTip) / sizeof(nid.szTip[0]) - 1;  // 127
  std::wcsncpy(nid.szTip, tip.c_str(), kMax);
  nid.szTip[kMax] = 0;
}

}  // namespace

// ---------------------------------------------------------------- message window

CShellNotifyHwnd2::CShellNotifyHwnd2(HWND host, SShellNotifyIcon* icon, UINT taskbarCreated)
    : m_hHost(host), m_pIcon(icon), WM_TASKBAR_CREATED(taskbarCreated) {}

void CShellNotifyHwnd2::OnFinalMessage(HWND) { delete this; }

BOOL CShellNotifyHwnd2::OfferToHost(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
  SHostWnd* host = SHostWnd::FromHwnd(m_hHost);
  if (!host) return FALSE;
  return host->ProcessWindowMessage(m_hHost, msg, wParam, lParam, lResult, 0);
}

BOOL CShellNotifyHwnd2::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                             DWORD msgMapID) {
  if (msgMapID != 0) return FALSE;
  if (WM_TASKBAR_CREATED != 0 && msg == WM_TASKBAR_CREATED) {
    lResult = 0;
    if (m_pIcon) {
      NOTIFYICONDATAW nid = m_pIcon->GetNotifyData();
      if (nid.cbSize == SShellNotifyIcon::kNotifyDataSize) lResult = Shell_NotifyIconW(NIM_ADD, &nid);
    }
    return TRUE;
  }
  if (msg == WM_TIMER) {
    lResult = 0;
    return TRUE;
  }
  if (msg != WM_TRAY_NOTIFY && msg != WM_COMMAND) return FALSE;
  if (OfferToHost(msg, wParam, lParam, lResult)) return TRUE;
  if (msg == WM_COMMAND) return FALSE;
  if (!m_pIcon) {  // the icon is gone; its last clicks mean nothing
    lResult = 1;
    return TRUE;
  }
  switch (lParam) {
    case WM_LBUTTONDOWN:
      // Only a window on the screen is hidden. A minimised one is as good as
      // in the tray already (hiding it would seem to do nothing): it comes
      // back restored, as one hidden while minimised does.
      if (SOUI::IsWindowVisible(m_hHost) && !SOUI::IsIconic(m_hHost)) {
        SOUI::ShowWindow(m_hHost, SW_HIDE);
      } else {
        SOUI::ShowWindow(m_hHost, SOUI::IsIconic(m_hHost) ? SW_RESTORE : SW_SHOW);
        SOUI::SetForegroundWindow(m_hHost);
      }
      lResult = 0;
      break;
    case WM_RBUTTONDOWN:
      m_pIcon->ShowMenu();  // may run a loop; touch nothing of the icon after it
      lResult = 0;
      break;
    default: lResult = 1; break;
  }
  return TRUE;
}

// ---------------------------------------------------------------- element

SShellNotifyIcon::SShellNotifyIcon() = default;

SShellNotifyIcon::~SShellNotifyIcon() {
  Destroy();
  DestroyIcons();
  if (m_hShownIcon) DestroyIcon(m_hShownIcon);
}

void SShellNotifyIcon::DestroyIcons() {
  for (HICON icon : m_icons) {
    // The shell's picture stays alive for a re-add after a shell restart.
    if (icon == m_nid.hIcon && m_pMsgWnd) {
      if (m_hShownIcon && m_hShownIcon != icon) DestroyIcon(m_hShownIcon);
      m_hShownIcon = icon;
      continue;
    }
    DestroyIcon(icon);
  }
  m_icons.clear();
}

HRESULT SShellNotifyIcon::OnAttrIco(const SStringW& value, BOOL) {
  DestroyIcons();
  size_t start = 0;
  const std::wstring& text = value;
  while (start <= text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    SStringW ref(text.substr(start, end - start).c_str());
    ref.Trim();
    if (!ref.IsEmpty()) {
      if (HICON icon = LoadTrayIconResource(ref.c_str())) m_icons.push_back(icon);
    }
    start = end + 1;
  }
  return S_FALSE;
}

HRESULT SShellNotifyIcon::OnAttrTip(const SStringW& value, BOOL loading) {
  m_strTip = Tr(value.c_str());
  if (!loading && m_pMsgWnd) SetTipNow();
  return S_FALSE;
}

HRESULT SShellNotifyIcon::OnAttrMenu(const SStringW& value, BOOL) {
  SApplication* app = SApplication::getSingletonPtr();
  pugi::xml_document doc;
  if (!app || !app->LoadXmlDocument(doc, value.c_str())) return S_FALSE;  // nothing changes
  pugi::xml_node root = doc.document_element();
  const char* tag = root.name();
  if (std::strcmp(tag, "menu") == 0) {
    m_nMenuKind = MENU_CLASSIC;
    m_strMenu = value;
  } else if (std::strcmp(tag, "menuRoot") == 0 || std::strcmp(tag, "menuItem") == 0) {
    m_nMenuKind = MENU_EX;
    m_strMenu = value;
  } else {
    m_nMenuKind = MENU_NONE;
  }
  return S_FALSE;
}

void SShellNotifyIcon::SetTipNow() {
  m_nid.uFlags |= NIF_TIP;
  m_nid.uFlags &= ~NIF_INFO;
  CopyTip(m_nid, m_strTip);
  Shell_NotifyIconW(NIM_MODIFY, &m_nid);
}

BOOL SShellNotifyIcon::CreateChildren(pugi::xml_node) {
  if (m_pMsgWnd) return FALSE;  // one icon per element
  SWindow* top = this;
  while (top->GetParent()) top = top->GetParent();
  ISwndContainer* container = top->GetContainer();
  HWND host = container ? container->GetHostHwnd() : nullptr;

  m_pMsgWnd = new CShellNotifyHwnd2(host, this, RegisterWindowMessageW(L"TaskbarCreated"));
  if (!m_pMsgWnd->Create(L"shell_nofity_msg_windows", 0, 0, 0, 0, 0, 0, HWND_MESSAGE)) {
    delete m_pMsgWnd;
    m_pMsgWnd = nullptr;
    return FALSE;
  }

  if (m_nDefIcon < 0 || m_nDefIcon >= GetFrameCount()) m_nDefIcon = 0;
  HICON icon = nullptr;
  if (m_icons.empty()) {
    if (!m_hShownIcon) m_hShownIcon = LoadTrayIconResource(L"ICON_LOGO", 16);
    icon = m_hShownIcon;
  } else {
    icon = m_icons[m_nDefIcon];
  }

  m_nid = NOTIFYICONDATAW{};
  m_nid.cbSize = kNotifyDataSize;
  m_nid.hWnd = m_pMsgWnd->m_hWnd;
  m_nid.uID = kIconId;
  m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
  m_nid.hIcon = icon;
  CopyTip(m_nid, m_strTip);
  // The tray is no part of the main window's first picture: the icon goes
  // there once that picture is out, as it then stands.
  SHostWnd* owner = SHostWnd::FromHwnd(host);
  if (!owner) return AddToTray();
  owner->RunAfterFirstPaint([self = GetSwnd()] {
    if (auto* element = dynamic_cast<SShellNotifyIcon*>(SWindow::GetWindowFromSwnd(self))) element->AddToTray();
  });
  return TRUE;
}

BOOL SShellNotifyIcon::AddToTray() { return m_pMsgWnd ? Shell_NotifyIconW(NIM_ADD, &m_nid) : FALSE; }

BOOL SShellNotifyIcon::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_PAINT:
    case WM_NCPAINT: result = 0; return TRUE;
    case WM_ERASEBKGND: result = 1; return TRUE;
    default: return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

bool SShellNotifyIcon::IsFlowVisible() {
  if (!CBllMain::HasInstance()) return false;
  IViewMain* view = CBllMain::GetInstance()->m_pViewMain.load();
  HWND flow = view ? view->GetFlowHwnd() : nullptr;
  return flow && SOUI::IsWindowVisible(flow);
}

void SShellNotifyIcon::ShowMenu() {
  if (m_nMenuKind == MENU_NONE || !m_pMsgWnd) return;
  const bool flowVisible = IsFlowVisible();
  const UINT flowCmd = flowVisible ? ID_CMD_HIDE_FLOW : ID_CMD_SHOW_FLOW;
  const SStringW flowText = Tr(flowVisible ? L"隐藏悬浮球" : L"显示悬浮球");
  const SStringW mainText = Tr(L"打开主界面");
  const SStringW exitText = Tr(L"退出主程序");

  SMenu classic;
  SMenuEx extended;
  SMenu* menu = nullptr;
  HWND owner = m_pMsgWnd->m_hWnd;
  if (TrayShowsMenu(owner, kIconId)) {
    // The tray draws the menu from these items; a chosen one comes to the
    // message window as WM_COMMAND all the same.
    if (m_nMenuKind == MENU_CLASSIC ? !classic.LoadMenu(m_strMenu.c_str()) : !extended.LoadMenu(m_strMenu.c_str()))
      return;
    SetTrayIconMenu(owner, kIconId,
                    {{flowCmd, flowText.c_str()}, {ID_CMD_SHOW_MAIN, mainText.c_str()}, {ID_CMD_EXIT, exitText.c_str()}});
    return;
  }
  if (m_nMenuKind == MENU_CLASSIC) {
    if (!classic.LoadMenu(m_strMenu.c_str())) return;
    classic.AppendMenu(MF_STRING, flowCmd, flowText.c_str(), 0);
    classic.AppendMenu(MF_STRING, ID_CMD_SHOW_MAIN, mainText.c_str(), 1);
    classic.AppendMenu(MF_STRING, ID_CMD_EXIT, exitText.c_str(), 2);
    menu = &classic;
  } else {
    if (!extended.LoadMenu(m_strMenu.c_str())) return;
    extended.InsertMenu(-1, flowCmd, flowText.c_str());
    extended.InsertMenu(-1, ID_CMD_SHOW_MAIN, mainText.c_str());
    extended.InsertMenu(-1, ID_CMD_EXIT, exitText.c_str());
    menu = &extended;
  }
  POINT pt{};
  GetCursorPos(&pt);
  // So that the menu closes when the user clicks elsewhere.
  SOUI::SetForegroundWindow(owner);
  // The chosen command comes to the message window as WM_COMMAND.
  menu->TrackPopupMenu(0, pt.x, pt.y, owner, GetScale());
}

void SShellNotifyIcon::Destroy() {
  if (!m_pMsgWnd) return;
  Shell_NotifyIconW(NIM_DELETE, &m_nid);
  CShellNotifyHwnd2* wnd = m_pMsgWnd;
  m_pMsgWnd = nullptr;
  for (HICON icon : m_icons) DestroyIcon(icon);
  m_icons.clear();
  if (m_hShownIcon) {
    DestroyIcon(m_hShownIcon);
    m_hShownIcon = nullptr;
  }
  m_nid.hIcon = nullptr;
  wnd->DetachIcon();
  // At once rather than by a posted WM_CLOSE, which a loop that has ended
  // never delivers. Its final message deletes it, after its own handler
  // returned when that is what destroyed the element.
  wnd->DestroyWindow();
}

}  // namespace SOUI
