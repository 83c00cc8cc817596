/*
 * Shows tool tips in a popup window driven by the mouse messages of the host's loop. The manager
 * is both the host's tooltip control and a filter in that loop: UpdateTip gives a tip window its
 * text and tool rectangle, and the mouse moves the filter sees then place the hidden window and
 * start a delay timer. When that timer fires, the window is sized to its text, shifted to fit the
 * monitor and shown, and a second timer hides it. Hiding forgets text and rectangle, so a new
 * UpdateTip must come before the next tip.
 */
#include "ui/controls/tooltip_mgr.h"

#include "platform/kit/stooltip.h"
#include "platform/kit/win_api.h"

namespace SOUI {

namespace {

constexpr int kDelayMs = 300;
constexpr int kSpanMs = 5000;
constexpr DWORD kTipStyle = WS_POPUP | WS_CLIPCHILDREN | 3;  // 0x82000003
constexpr DWORD kTipExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
// Room the tip's content may take when it is measured.
constexpr int kMeasureBox = 10000;

}  // namespace

// ---------------------------------------------------------------- STooltipCmn

STooltipCmn::STooltipCmn(int delayMs, int spanMs)
    : SDlgBaseWnd(L"LAYOUTGLOBAL:dlg_tooltip"), m_delay(delayMs), m_span(spanMs) {
  m_bUseTooltipMgr = false;  // the tip window shows no tips of its own
}

STooltipCmn::~STooltipCmn() {
  if (m_hWnd) DestroyWindow();
}

BOOL STooltipCmn::PreTranslateMessage(MSG* msg) {
  if (m_hWnd) RelayEvent(msg);
  // The tip only watches the messages; FALSE lets them go on to their window.
  return FALSE;
}

void STooltipCmn::UpdateTip(const TIPID& id, const CRect& rc, const wchar_t* text, int) {
  m_ownerId = id;
  m_toolRect = rc;
  m_text = text ? text : L"";
  // A "\n" written in a layout's tip attribute is a line break.
  for (size_t at = 0; (at = m_text.find(L"\\n", at)) != std::wstring::npos;) m_text.replace(at, 2, L"\n");
  // A visible tip changes at once; a hidden one waits for the delay timer.
  if (IsTipShown()) ShowTip();
}

void STooltipCmn::ClearTip() {
  m_ownerId = TIPID{};
  HideTip();
}

void STooltipCmn::RelayEvent(const MSG* msg) {
  switch (msg->message) {
    case WM_MOUSEMOVE: {
      CPoint pt(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
      // A null rectangle or one without height matches any position. HideTip leaves a null one
      // too, but the empty text then ends the move below.
      const bool anywhere = m_toolRect.IsRectNull() || m_toolRect.Height() == 0;
      if (anywhere || m_toolRect.PtInRect(pt)) {
        if (!m_hWnd || IsWindowVisible() || m_text.IsEmpty()) return;
        // Each move starts the delay afresh, so the tip comes only once the mouse has rested that
        // long.
        KillTimer(TIMER_TOOLTIP_DELAY);
        SetTimer(TIMER_TOOLTIP_DELAY, static_cast<UINT>(m_delay));
        POINT screen = pt;
        // The message carries coordinates of its own window's client area, while the popup is
        // placed on the screen.
        SOUI::ClientToScreen(msg->hwnd, &screen);
        SetWindowPos(nullptr, screen.x, screen.y + kBelowCursor, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
      } else {
        HideTip();
      }
      return;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP:
      HideTip();
      return;
    default: return;
  }
}

void STooltipCmn::HideTip() {
  if (m_hWnd) ShowWindow(SW_HIDE);
  m_toolRect = CRect();
  // With the text gone, a delay timer that still fires makes ShowTip return early, unless
  // UpdateTip has brought a new text by then.
  m_text.clear();
  if (m_hWnd) KillTimer(TIMER_TOOLTIP_SPAN);
}

void STooltipCmn::ShowTip() {
  if (m_text.IsEmpty() || !m_hWnd || !GetRoot()) return;
  if (m_textChild) m_textChild->SetWindowText(m_text);
  // The window takes the size of its content.
  GetRoot()->RequestRelayout();
  CSize size = GetRoot()->GetDesiredSize(kMeasureBox, kMeasureBox);
  // The top left corner is the one the last mouse move set while the window was hidden.
  CRect rc = GetWindowRect();
  rc.right = rc.left + size.cx;
  rc.bottom = rc.top + size.cy;
  MONITORINFO info;
  if (GetMonitorInfoW(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), &info)) {
    // The tip is moved, not cut: a right edge of 1950 on a monitor ending at 1920 shifts it 30
    // pixels to the left.
    if (rc.right > info.rcMonitor.right) rc.OffsetRect(info.rcMonitor.right - rc.right, 0);
    if (rc.bottom > info.rcMonitor.bottom) rc.OffsetRect(0, info.rcMonitor.bottom - rc.bottom);
  }
  SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(),
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  UpdateLayoutNow();
}

BOOL STooltipCmn::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD msgMapID) {
  if (msgMapID == 0) {
    switch (msg) {
      case WM_CREATE:
        SetWindowText(L"template_stooltipcmn");
        break;
      case WM_INITDIALOG:
        m_textChild = FindChildByName(L"txt_tip");
        break;
      case WM_DESTROY:
        // The child goes with its window, and ShowTip tests this pointer before writing to it.
        m_textChild = nullptr;
        break;
      case WM_TIMER:
        if (wParam == TIMER_TOOLTIP_DELAY) {
          // Window timers repeat until killed, and the delay must fire once only.
          KillTimer(TIMER_TOOLTIP_DELAY);
          ShowTip();
          SetTimer(TIMER_TOOLTIP_SPAN, static_cast<UINT>(m_span));
          lResult = 0;
          return TRUE;
        }
        if (wParam == TIMER_TOOLTIP_SPAN) {
          HideTip();
          lResult = 0;
          return TRUE;
        }
        break;
      default: break;
    }
  }
  return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

// ---------------------------------------------------------------- SMgrTooltip

SMgrTooltip::SMgrTooltip() {
  auto* tip = new STooltipCmn(kDelayMs, kSpanMs);
  if (tip->Create(nullptr, kTipStyle, kTipExStyle, 0, 0, 0, 0)) {
    // Reaches the WM_INITDIALOG case above, which looks up the text child that ShowTip fills.
    tip->SendMessage(WM_INITDIALOG);
    tip->ShowWindow(SW_HIDE);
  }
  m_tips[0] = tip;
}

SMgrTooltip::~SMgrTooltip() {
  for (auto& [key, tip] : m_tips) {
    tip->DestroyWindow();
    delete tip;
  }
  m_tips.clear();
}

STooltipCmn* SMgrTooltip::GetCommonTip() const {
  auto it = m_tips.find(0);
  return it == m_tips.end() ? nullptr : it->second;
}

BOOL SMgrTooltip::PreTranslateMessage(MSG* msg) {
  for (auto& [key, tip] : m_tips)
    if (tip->PreTranslateMessage(msg)) return TRUE;
  return FALSE;
}

void SMgrTooltip::UpdateTip(const TIPID& id, const CRect& rc, const wchar_t* text, int scale) {
  auto it = m_tips.find(id.dwHi);
  if (it == m_tips.end()) it = m_tips.find(0);
  if (it != m_tips.end()) it->second->UpdateTip(id, rc, text, scale);
}

void SMgrTooltip::ClearTip() {
  for (auto& [key, tip] : m_tips) tip->ClearTip();
}

void SMgrTooltip::RelayEvent(const MSG* msg) {
  for (auto& [key, tip] : m_tips) tip->RelayEvent(msg);
}

// ---------------------------------------------------------------- hosts

void InstallTooltipMgr(SHostWnd* host, SMessageLoop* loop) {
  if (!host) return;
  if (IToolTip* kitTip = host->m_pTipCtrl) {
    // Out of the loop before it is destroyed, or the loop would go on calling a dead filter.
    if (loop) loop->RemoveMessageFilter(kitTip);
    host->m_pTipCtrl = nullptr;
    GetToolTipFactory()->DestroyToolTip(kitTip);
  }
  auto* mgr = new SMgrTooltip;
  mgr->m_loop = loop;
  host->m_pTipCtrl = mgr;
  if (loop) loop->AddMessageFilter(mgr);
}

bool RemoveTooltipMgr(SHostWnd* host) {
  // Null for a null host, for a host without a tooltip and for a tooltip of another class.
  auto* mgr = host ? dynamic_cast<SMgrTooltip*>(host->m_pTipCtrl) : nullptr;
  if (!mgr) return false;
  // Out of the loop it was added to (the application's, which outlives it).
  if (mgr->m_loop) mgr->m_loop->RemoveMessageFilter(mgr);
  host->m_pTipCtrl = nullptr;
  delete mgr;
  return true;
}

}  // namespace SOUI
