/*
 * Builds message boxes whose text lines, buttons and size are made when the window opens.
 * Constructors and setters only store strings; at WM_INITDIALOG the base class finds the layout's
 * named children, fills them, fits the window to the content and focuses a button. Button clicks
 * end the modal loop with the matching ID_DLG code. Two subclasses choose the layout and flags,
 * and two factory functions wrap them as callbacks that take plain text structures.
 */
#include "ui/controls/dlg_tip_china.h"

#include <cmath>
#include <cwchar>

#include "app/bll_main.h"
#include "ui/controls/event_routes.h"
#include "ui/controls/text_measure.h"
#include "ui/controls/window_front.h"
#include "platform/kit/win_api.h"
#include "ui/controls/ctrl_name_table.h"

namespace SOUI {

namespace {

const wchar_t* Name(int index) { return CtrlNameTable[index]; }

// The main window the hub records, or null when there is no hub or no window.
HWND HubMainWindow() {
  // Checked first, so GetInstance is not called when there is no hub.
  if (!CBllMain::HasInstance()) return nullptr;
  IViewMain* view = CBllMain::GetInstance()->m_pViewMain;
  return view ? view->GetMainHwnd() : nullptr;
}

// An empty text hides the button, which is how a box goes without one of its answers.
void SetButton(SWindow* button, const SStringW& text) {
  if (!button) return;
  button->SetWindowText(text);
  button->SetToolTipText(text);
  button->UpdateLayout();
  button->SetVisible(!text.IsEmpty());
}

}  // namespace

// ---------------------------------------------------------------- SDlgTipBase

SDlgTipBase::SDlgTipBase(const wchar_t* layoutName, bool editLines, bool alignLines, bool centreOnScreen)
    : SDlgBase(layoutName), m_bEditLines(editLines), m_bAlignLines(alignLines), m_bCentreOnScreen(centreOnScreen) {}

// Has to run before BuildContent. A layout may lack some of these names, so the pointers can be
// null and are tested before use.
void SDlgTipBase::FindChildren() {
  m_pWndTip = FindChildByName(Name(CtrlName::wnd_tip));
  m_pTitle = FindChildByName(Name(CtrlName::title_name));
  m_pBtnOk = FindChildByName(Name(CtrlName::btn_ok));
  m_pBtnNo = FindChildByName(Name(CtrlName::btn_no));
  m_pBtnClose = FindChildByName(Name(CtrlName::btn_close));
  m_pImgTip = FindChildByName(Name(CtrlName::img_tip));
}

// Appends one line to the tip area and raises *widest to its width, padding included, if that is
// larger. The line is an edit or a plain window depending on m_bEditLines, so that flag must be
// set before the dialog opens.
void SDlgTipBase::AddLineElement(const CTipLine& line, int* widest) {
  const wchar_t* xml = m_bEditLines ? L"<edit class=\"cls_tip_txt\"/>" : L"<window class=\"cls_tip_txt\"/>";
  const int before = m_pWndTip->GetChildrenCount();
  // If the child count has not grown, nothing was made, and the last child would be an earlier
  // line or none at all.
  if (!m_pWndTip->CreateChildrenFromXml(xml) || m_pWndTip->GetChildrenCount() == before) return;
  SWindow* element = m_pWndTip->GetChild(m_pWndTip->GetChildrenCount() - 1);
  if (m_bAlignLines) element->SetAttribute(L"align", L"left");
  element->SetWindowText(line.text);
  element->SetToolTipText(line.text);

  const CRect inset = element->GetPadding();
  const CSize size = ::MeasureTextSize(element, std::wstring(line.text.c_str()));
  const int width = size.cx + inset.left + inset.right;
  if (width > *widest) *widest = width;

  if (!line.color.IsEmpty()) element->SetAttribute(L"colorText", line.color);
  if (!line.font.IsEmpty()) element->SetAttribute(L"font", line.font);
}

// Copies the stored strings into the children. Without the title, picture or tip area it does
// nothing, and the buttons are then left as the layout made them.
void SDlgTipBase::BuildContent() {
  if (!m_pTitle || !m_pImgTip || !m_pWndTip) return;
  m_pTitle->SetWindowText(m_strTitle);
  SetWindowText(m_strTitle);

  m_pImgTip->SetAttribute(L"skin", m_strTipSkin);
  if (m_strTipSkin.IsEmpty()) m_pImgTip->SetAttribute(L"extend", L"0,0,0,0");
  m_pWndTip->SetAttribute(L"gravity", L"left");

  int widest = 0;
  for (const CTipLine& line : m_lines)
    if (!line.text.IsEmpty()) AddLineElement(line, &widest);
  // One line over the limit fixes the width of the whole tip area at kMaxLineWidth; shorter
  // content leaves the layout's own size in force.
  if (widest > kMaxLineWidth) {
    wchar_t w[16], h[16], size[40];
    std::swprintf(w, 16, L"%d", kMaxLineWidth);
    std::swprintf(h, 16, L"%d", -1);
    std::swprintf(size, 40, L"%ls,%ls", w, h);
    m_pWndTip->SetAttribute(L"size", size);
  }
  // Reached with no lines or only empty ones: 28 spaces give the tip area one element with some
  // width.
  if (m_pWndTip->GetChildrenCount() == 0) AddLineElement(CTipLine{SStringW(std::wstring(28, L' ').c_str()), {}, {}}, &widest);

  SetButton(m_pBtnOk, m_strOkText);
  SetButton(m_pBtnNo, m_strCancelText);
}

// Sizes the window to its content, widens it to the minimum if needed and centres it. It relies on
// BuildContent having run, and runs again after a DPI change.
void SDlgTipBase::FitWidth() {
  if (!m_hWnd || !GetRoot()) return;
  // The layout takes the size of its content, which was made just now.
  CRect rc = GetWindowRect();
  // 10000 by 10000 serves as a generous bound, so the root reports the size it wants and is not
  // held to the present window.
  const CSize wanted = GetRoot()->GetDesiredSize(10000, 10000);
  if (wanted.cx > 0 && wanted.cy > 0 && (wanted.cx != rc.Width() || wanted.cy != rc.Height()))
    SetWindowPos(nullptr, rc.left, rc.top, wanted.cx, wanted.cy, SWP_NOZORDER | SWP_NOMOVE);
  UpdateLayoutNow();

  const CRect inset = GetRoot()->GetPadding();
  const int scale = GetRoot()->GetScale();
  // The minimum is scaled and rounded to the nearest pixel before the root's padding is added: at
  // scale 150 it is one and a half times kMinWidthDp, and a product of 412.5 counts as 413.
  const int minWidth = static_cast<int>(std::floor(kMinWidthDp * scale / 100.0 + 0.5)) + inset.left + inset.right;
  rc = GetWindowRect();
  if (rc.Width() < minWidth) {
    SetWindowPos(nullptr, rc.left, rc.top, minWidth, rc.Height(), SWP_NOZORDER);
    UpdateLayoutNow();
  }
  CenterWindow();
}

// Moves the box to the middle of the primary screen when the main window is minimized or the box
// has no mask owner. Otherwise, or when no main window is known, the position from FitWidth stays.
void SDlgTipBase::CentreOnScreenIfNeeded() {
  HWND mainWnd = HubMainWindow();
  if (!mainWnd) return;
  WINDOWPLACEMENT placement;
  if (!GetWindowPlacement(mainWnd, &placement)) return;
  if (placement.showCmd != SW_SHOWMINIMIZED && m_hMaskOwner) return;
  const CRect rc = GetWindowRect();
  // On a screen 1920 wide, a box 400 wide gets x = 960 - 200 = 760.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - rc.Width() / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - rc.Height() / 2;
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The order at WM_INITDIALOG matters: children are found, then filled, then the base handles the
// message, and only then is the window measured. Centring on the screen comes after FitWidth
// because FitWidth centres the window itself and settles the size used here.
BOOL SDlgTipBase::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD msgMapID) {
  if (msgMapID == 0 && msg == WM_INITDIALOG) {
    FindChildren();
    BuildContent();
    SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
    FitWidth();
    if (m_bCentreOnScreen) CentreOnScreenIfNeeded();
    // The keyboard is on the answer the box asks for, not on its text.
    for (SWindow* button : {m_pBtnOk, m_pBtnNo})
      if (button && button->IsVisible()) {
        button->SetFocus();
        break;
      }
    m_bInited = true;
    lResult = 1;
    return TRUE;
  }
  if (msgMapID == 0 && msg == WM_DPICHANGED) {
    BOOL handled = SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
    // The base handles the new DPI first, so the content is then measured at the new scale.
    FitWidth();
    return handled;
  }
  return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

BOOL SDlgTipBase::OnEvent(EventArgs* evt) {
  using D = SDlgTipBase;
  // The table is static and shared by all boxes, so its handlers capture nothing and get the
  // dialog as an argument.
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_close}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_CLOSE); }},
      {EventCmd::EventID, {CtrlName::btn_no}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_NO); }},
      {EventCmd::EventID, {CtrlName::btn_ok}, [](D& d, EventArgs*) { d.EndDialog(ID_DLG_OK); }},
  };
  if (RouteEvent(*this, evt, kRoutes)) return TRUE;
  return SDlgBase::OnEvent(evt);
}

// ---------------------------------------------------------------- SMyDlgTipChina

SMyDlgTipChina::SMyDlgTipChina() : SDlgTipBase(L"LAYOUT:dlg_myTip", true, true, true) {}

// Delegates to the default constructor, which fixes the layout and the flags; only the texts
// differ.
SMyDlgTipChina::SMyDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& cancelText)
    : SMyDlgTipChina() {
  m_strTitle = title;
  m_strOkText = okText;
  m_strCancelText = cancelText;
}

SMyDlgTipChina::SMyDlgTipChina(const SStringW& title, const SStringW& line1, const SStringW& line2,
                               const SStringW& tipSkin, const SStringW& okText, const SStringW& cancelText)
    : SMyDlgTipChina(title, okText, cancelText) {
  m_strTipSkin = tipSkin;
  AddTipText(line1);
  AddTipText(line2);
}

// Lines must be added before DoModal, since BuildContent reads m_lines once, when the window
// opens. An empty line is stored but produces no element.
SMyDlgTipChina& SMyDlgTipChina::AddTipText(const SStringW& text) { return AddTipTextEx(text, {}, {}); }

SMyDlgTipChina& SMyDlgTipChina::AddTipTextEx(const SStringW& text, const SStringW& color, const SStringW& font) {
  m_lines.push_back(CTipLine{text, color, font});
  return *this;
}

SMyDlgTipChina& SMyDlgTipChina::SetTitle(const SStringW& text) {
  m_strTitle = text;
  return *this;
}

SMyDlgTipChina& SMyDlgTipChina::SetOkText(const SStringW& text) {
  m_strOkText = text;
  return *this;
}

SMyDlgTipChina& SMyDlgTipChina::SetCancelText(const SStringW& text) {
  m_strCancelText = text;
  return *this;
}

// ---------------------------------------------------------------- SDlgTipChina

SDlgTipChina::SDlgTipChina() : SDlgTipBase(L"LAYOUTGLOBAL:XML_TIP", false, false, false) {}

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& cancelText)
    : SDlgTipChina() {
  m_strTitle = title;
  m_strOkText = okText;
  m_strCancelText = cancelText;
}

SDlgTipChina& SDlgTipChina::AddTipText(const SStringW& text) {
  m_lines.push_back(CTipLine{text, {}, {}});
  return *this;
}

SDlgTipChina& SDlgTipChina::SetTitle(const SStringW& text) {
  m_strTitle = text;
  return *this;
}

SDlgTipChina& SDlgTipChina::SetOkText(const SStringW& text) {
  m_strOkText = text;
  return *this;
}

// The topmost step follows the base's handling, when the box already has its final size and place;
// SWP_NOMOVE and SWP_NOSIZE keep both.
BOOL SDlgTipChina::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD msgMapID) {
  BOOL handled = SDlgTipBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
  if (msgMapID == 0 && msg == WM_INITDIALOG && m_bTopmost) {
    ForceForegroundWindow(m_hWnd);
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  return handled;
}

}  // namespace SOUI

// The returned callback blocks until the box closes and drops the end code, so a caller can't tell
// which button was used.
TipDialogFn MakeTipDialog() {
  return [](const CTipDialogText& text) {
    SOUI::SMyDlgTipChina tip;
    tip.SetTitle(text.title.c_str()).SetOkText(text.okText.c_str());
    // Overrides the constructor's choice of edit lines; it works because the elements are not made
    // until DoModal.
    tip.m_bEditLines = !text.plainText;
    for (const std::wstring& line : text.lines) tip.AddTipText(line.c_str());
    tip.DoModal();
  };
}

UpdateDialogFn MakeUpdateDialog() {
  return [](const CUpdateDialog& text) -> int {
    SOUI::SDlgTipChina tip(text.title.c_str(), text.okText.c_str(), text.cancelText.c_str());
    tip.AddTipText(text.line.c_str());
    // The given owner is used only when it is non-null and overTopVisible is off. If the manager
    // names no window either, the parent is null and the box runs without a mask.
    HWND parent = text.overTopVisible || !text.owner ? CMgrDlgRecall::GetInstance()->GetTopVisibleWindow()
                                                      : text.owner;
    // The caller gets the end code: ID_DLG_OK, ID_DLG_NO or ID_DLG_CLOSE from the buttons, or
    // ID_DLG_RECALLED after a recall.
    return static_cast<int>(tip.DoModal(parent));
  };
}
