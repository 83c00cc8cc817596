/*
 * Ties a tooltip object to a host window and implements the kit's own tooltip. ToolTipRelayMouse
 * compares the tip under the cursor with what the host's Registry entry last sent, calls UpdateTip
 * or ClearTip only on a difference, and then relays the message. In SToolTip a relayed mouse move
 * starts a delay timer, its expiry shows the window, and a second timer hides it. HideTip also
 * forgets the text, so a dismissed tip stays away until the host reports a changed part or text.
 */
#include "platform/kit/stooltip.h"

#include <map>

#include "platform/kit/win_api.h"

namespace SOUI {

namespace {

class KitToolTipFactory : public IToolTipFactory {
 public:
  IToolTip* CreateToolTip(HWND owner) override { return new SToolTip(owner); }
  void DestroyToolTip(IToolTip* tip) override { delete tip; }
};

IToolTipFactory*& Factory() {
  static IToolTipFactory* f = nullptr;
  return f;
}

// What each host last told its tooltip.
struct HostTip {
  IToolTip* kitTip = nullptr;  // made here; destroyed here unless replaced
  SwndToolTipInfo last;        // swnd 0: no tip
};
std::map<SHostWnd*, HostTip>& Registry() {
  static std::map<SHostWnd*, HostTip> r;
  return r;
}

constexpr int kBelowCursor = 24;
constexpr int kPadding = 4;
constexpr int kMaxWidth = 400;

}  // namespace

void SetToolTipFactory(IToolTipFactory* factory) { Factory() = factory; }

IToolTipFactory* GetToolTipFactory() {
  static KitToolTipFactory kit;
  return Factory() ? Factory() : &kit;
}

void AttachKitToolTip(SHostWnd* host) {
  if (!host || dynamic_cast<SToolTip*>(host)) return;  // tooltips have none of their own
  HostTip& entry = Registry()[host];
  // When the host already has a tooltip, kitTip is not set here, and DetachKitToolTip destroys
  // only what kitTip names.
  if (!host->m_pTipCtrl) {
    entry.kitTip = GetToolTipFactory()->CreateToolTip(host->m_hWnd);
    host->m_pTipCtrl = entry.kitTip;
  }
}

void DetachKitToolTip(SHostWnd* host) {
  auto it = Registry().find(host);
  if (it == Registry().end()) return;
  // Read before the erase, which invalidates the entry.
  IToolTip* kitTip = it->second.kitTip;
  Registry().erase(it);
  // If the program has put another tooltip in its place, the pointers differ and nothing is
  // destroyed here.
  if (kitTip && host->m_pTipCtrl == kitTip) {
    host->m_pTipCtrl = nullptr;
    GetToolTipFactory()->DestroyToolTip(kitTip);
  }
}

void ToolTipRelayMouse(SHostWnd* host, UINT msg, WPARAM wParam, LPARAM lParam) {
  IToolTip* tip = host ? host->m_pTipCtrl : nullptr;
  if (!tip) return;
  HostTip& entry = Registry()[host];
  // The hovered element says which tip applies at the cursor; the tooltip
  // hears of it only when the part (element, key, rectangle) or text changes.
  SWindow* hover = msg == WM_MOUSELEAVE ? nullptr : host->GetHover();
  SwndToolTipInfo info;
  CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  // A default info (swnd 0) stands for no tip, so leaving the window, an element without a tip and
  // an empty text all compare alike.
  if (!hover || !hover->OnUpdateToolTip(pt, info) || info.strTip.IsEmpty()) info = SwndToolTipInfo{};
  const SwndToolTipInfo& last = entry.last;
  if (info.swnd != last.swnd || info.dwCookie != last.dwCookie || info.rcTarget != last.rcTarget ||
      info.strTip != last.strTip) {
    if (info.swnd) tip->UpdateTip(TIPID{info.swnd, info.dwCookie}, info.rcTarget, info.strTip, host->GetScale());
    else tip->ClearTip();
    entry.last = info;
  }
  MSG m;
  m.hwnd = host->m_hWnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  // Relayed after the update, so that the move that enters a new part already starts its delay.
  tip->RelayEvent(&m);
}

// ---------------------------------------------------------------- SToolTip

SToolTip::SToolTip(HWND owner) : SHostWnd(nullptr), tipOwner_(owner) {}

SToolTip::~SToolTip() {
  if (m_hWnd) DestroyWindow();
}

bool SToolTip::EnsureWindow() {
  if (m_hWnd) return true;
  if (!SHostWnd::Create(tipOwner_, WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 1, 1))
    return false;
  root_->SetAttribute(L"colorBkgnd", L"#FFFFE1", TRUE);
  root_->SetAttribute(L"colorBorder", L"#767676", TRUE);
  root_->SetAttribute(L"margin", L"1", TRUE);
  root_->CreateChildrenFromXml(L"<text name=\"txt_tip\" pos=\"4,4,-4,-4\" multiLines=\"1\" colorText=\"#000000\"/>");
  return true;
}

void SToolTip::UpdateTip(const TIPID& id, const CRect& rc, const wchar_t* text, int scale) {
  SStringW t = text ? text : L"";
  // "\n" written in a layout attribute is a line break.
  for (size_t at; (at = t.find(L"\\n")) != std::wstring::npos;) t.replace(at, 2, L"\n");
  // Another element, or another part of the same one: the shown tip goes and
  // the new one comes after the delay, below the cursor in its part.
  bool samePart = id.dwHi == id_.dwHi && id.dwLow == id_.dwLow && rc == rc_;
  if (!samePart) HideTip();
  // Compared after HideTip, which empties text_, so a new part's text counts as changed but waits
  // for the delay, as the tip is no longer shown. Only new text in the same part is shown at once.
  bool changed = t != text_;
  id_ = id;
  rc_ = rc;
  scale_ = scale;
  text_ = t;
  if (text_.IsEmpty()) HideTip();
  else if (changed && IsTipShown()) ShowTip();
}

void SToolTip::ClearTip() {
  id_ = TIPID{};
  HideTip();
}

void SToolTip::HideTip() {
  // Timers belong to the window, so without one there are none to stop.
  if (m_hWnd) {
    KillTimer(TIMER_DELAY);
    KillTimer(TIMER_SPAN);
    if (IsWindowVisible()) ShowWindow(SW_HIDE);
  }
  rc_ = CRect();
  text_.clear();
}

void SToolTip::RelayEvent(const MSG* msg) {
  switch (msg->message) {
    case WM_MOUSEMOVE: {
      CPoint pt(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
      // An empty rc_ sets no limit. After HideTip both rc_ and text_ are empty, so moves then end
      // at the next line.
      if (rc_.IsRectEmpty() || rc_.PtInRect(pt)) {
        if (IsTipShown() || text_.IsEmpty() || !EnsureWindow()) return;
        POINT sp = pt;
        if (SHostWnd* from = SHostWnd::FromHwnd(msg->hwnd)) from->ClientToScreen(&sp);
        anchor_ = sp;
        // Each move restarts the delay, so the tip appears once the cursor has rested for delay_
        // milliseconds.
        KillTimer(TIMER_DELAY);
        SetTimer(TIMER_DELAY, static_cast<UINT>(delay_));
      } else {
        HideTip();
      }
      return;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MOUSELEAVE: case WM_MOUSEWHEEL:
      HideTip();
      return;
    default: return;
  }
}

void SToolTip::ShowTip() {
  if (text_.IsEmpty() || !EnsureWindow()) return;
  SWindow* label = root_->FindChildByName(L"txt_tip");
  if (label) label->SetWindowText(text_);
  CSize sz = MeasureTextSize(SFontDesc::Default(), scale_, text_, DT_WORDBREAK);
  // The label stands 4 pixels inside a border of 1, on both sides: a text 120 wide gives a window
  // of 130, and one wider than 400 gives 410.
  int w = std::min<int>(sz.cx, kMaxWidth) + 2 * (kPadding + 1);
  int h = static_cast<int>(sz.cy) + 2 * (kPadding + 1);
  CRect rc(anchor_.x, anchor_.y + kBelowCursor, anchor_.x + w, anchor_.y + kBelowCursor + h);
  CRect monitor = MonitorRectFromRect(rc);
  if (!monitor.IsRectEmpty()) {
    // Shifted, not cut: a tip from 1850 to 1980 on a monitor ending at 1920 moves left by 60.
    if (rc.right > monitor.right) rc.OffsetRect(monitor.right - rc.right, 0);
    if (rc.bottom > monitor.bottom) rc.OffsetRect(0, monitor.bottom - rc.bottom);
  }
  SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  if (!IsWindowVisible()) ShowWindow(SW_SHOWNOACTIVATE);
  KillTimer(TIMER_SPAN);
  SetTimer(TIMER_SPAN, static_cast<UINT>(span_));
}

BOOL SToolTip::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD msgMapID) {
  if (msg == WM_TIMER && (wParam == TIMER_DELAY || wParam == TIMER_SPAN)) {
    // Window timers repeat, so each is stopped at its first tick.
    KillTimer(wParam);
    if (wParam == TIMER_DELAY) ShowTip();
    else HideTip();
    return TRUE;
  }
  return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

}  // namespace SOUI
