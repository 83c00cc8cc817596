/*
 * Joins a face, an optional edit and a list shown in a popup into one control. The list stays with
 * the combo: its selection events become the face text and EventCBSelChange, and a click in it
 * closes the popup. Typing goes the other way, from the edit to the matching list entry, and the
 * edit's muted flag stops the two directions from feeding each other. dropDown_ is set while a
 * popup exists and is cleared by OnDestroyDropDown.
 */
#include "platform/kit/scombobox.h"

#include "platform/kit/sapplication.h"
#include "platform/kit/win_api.h"
#include "platform/kit/xml_util.h"
#include "platform/os/debug_output.h"

namespace SOUI {

// ---------------------------------------------------------------- SComboEdit

void SComboEdit::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  // Keys that work the list go to the combo; the rest edit.
  bool open = combo_->IsDroppedDown();
  // Up, Down and F4 go to the combo even while the list is closed; paging, Enter and Escape only
  // while it is open, so otherwise they keep their meaning in the edit.
  bool listKey = ch == VK_UP || ch == VK_DOWN || ch == VK_F4 ||
                 (open && (ch == VK_PRIOR || ch == VK_NEXT || ch == VK_RETURN || ch == VK_ESCAPE));
  if (listKey) combo_->OnKeyDown(ch, repeat, flags);
  else SEdit::OnKeyDown(ch, repeat, flags);
}

UINT SComboEdit::OnGetDlgCode() const {
  // Asks for more messages only while the list is open, when OnKeyDown has a use for Enter and
  // Escape.
  return SEdit::OnGetDlgCode() | (combo_->IsDroppedDown() ? UINT{SC_WANTMESSAGE} : 0u);
}

void SComboEdit::OnKillFocus(SWND next) {
  SEdit::OnKillFocus(next);
  // Focus moving to the combo itself is not a departure, since its OnSetFocus hands the focus
  // straight back.
  if (next != combo_->GetSwnd()) combo_->CloseUp(IDCANCEL);
}

// ---------------------------------------------------------------- SComboBase

SComboBase::SComboBase() {
  focusable_ = TRUE;
  eventSet_.addEvent(EVENTID(EventCBSelChange));
  eventSet_.addEvent(EVENTID(EventCBDropdown));
  eventSet_.addEvent(EVENTID(EventRENotify));
}

SComboBase::~SComboBase() {
  if (dropDown_) dropDown_->EndDropDown(IDCANCEL);
}

BOOL SComboBase::CreateChildren(pugi::xml_node node) {
  if (!dropDownStyle_ && !edit_) {
    // The edit takes the face's font and text colour; the focus goes to it.
    pugi::xml_document doc;
    // A small definition made up for the edit, with only these two attributes of the combo copied;
    // the others apply to the combo alone.
    pugi::xml_node style = doc.append_child("edit");
    for (const char* name : {"font", "colorText"})
      if (pugi::xml_attribute a = FindAttributeNoCase(node, name)) style.append_attribute(name) = a.value();
    edit_ = new SComboEdit(this);
    InsertChild(edit_);
    edit_->InitFromXml(style);
    // The edit takes the focus from here on, so the face must not be a second stop.
    focusable_ = FALSE;
  }
  if (!CreateListBox(node)) return FALSE;
  // These nodes describe the list and are not child elements, so they are marked before the base
  // class handles the children.
  for (const char* name : {"liststyle", "items"})
    if (pugi::xml_node c = ChildNoCase(node, name)) MarkXmlNodeConsumed(c);
  return SWindow::CreateChildren(node);
}

CRect SComboBase::GetDropBtnRect() const {
  CRect rc = GetClientRect();
  int w = rc.Height();
  int h = rc.Height();
  if (ISkinObj* skin = GetSkinAtScale(btnSkinName_)) {
    CSize sz = skin->GetSkinSize();
    if (sz.cx > 0) w = sz.cx;
    // Without auto-fit the button keeps its skin's height, cut to the face's: a 16 pixel skin on a
    // 24 pixel face is centred with 4 pixels above and below.
    if (!autoFitDropBtn_ && sz.cy > 0) h = std::min<int>(sz.cy, rc.Height());
  } else {
    w = std::min(w, 20);
  }
  int top = rc.top + (rc.Height() - h) / 2;
  return CRect(rc.right - w, top, rc.right, top + h);
}

CRect SComboBase::GetTextRect() const {
  CRect rc = SWindow::GetTextRect();
  // The text ends where the button starts; the max keeps the width from going negative on a very
  // narrow combo.
  rc.right = std::max(rc.left, GetDropBtnRect().left);
  return rc;
}

void SComboBase::UpdateChildrenPosition() {
  SWindow::UpdateChildrenPosition();
  if (edit_) edit_->Move(GetTextRect());
}

SStringW SComboBase::GetWindowText(BOOL raw) const {
  return edit_ ? edit_->GetWindowText(raw) : SWindow::GetWindowText(raw);
}

void SComboBase::SetWindowText(const wchar_t* text) {
  if (edit_) edit_->SetWindowText(text);
  else SWindow::SetWindowText(text);
}

void SComboBase::SetFaceText(const wchar_t* text) {
  if (!edit_) {
    SWindow::SetWindowText(text);
    return;
  }
  // Muted already means the text is the user's, being matched to the list.
  SEventSet* events = edit_->GetEventSet();
  if (events->isMuted()) return;
  events->setMutedState(true);
  edit_->SetWindowText(text);
  events->setMutedState(false);
}

BOOL SComboBase::FireEvent(EventArgs& evt) {
  if (edit_ && evt.Sender() == edit_ && evt.GetID() == EventRENotify::EventID) {
    // The edit's notifications are the combo's; any that arrive are the user's
    // (a selection writes the edit muted).
    evt.idFrom = GetID();
    evt.nameFrom = GetName();
    // The edit is muted while the list looks for the typed text. If that changes the selection,
    // SetFaceText finds the edit muted and leaves what the user typed alone.
    if (static_cast<EventRENotify&>(evt).iNotify == EN_CHANGE) {
      SEventSet* events = edit_->GetEventSet();
      events->setMutedState(true);
      OnEditChanged();
      events->setMutedState(false);
    }
  }
  return SWindow::FireEvent(evt);
}

void SComboBase::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  if (!edit_ && !text_.IsEmpty())
    DrawText(rt, text_, GetTextRect(), (GetTextFormat() | DT_SINGLELINE | DT_VCENTER) & ~DT_WORDBREAK);
  DrawFocusAndDropButton(rt);
  AfterPaint(rt, painter);
}

void SComboBase::DrawFocusAndDropButton(IRenderTarget* rt) {
  // Round the whole face: round the text it would cut through the first letter.
  if (!edit_ && IsFocused() && drawFocusRect_) DrawDefFocusRect(rt, GetClientRect());
  CRect btn = GetDropBtnRect();
  // In order of rank: disabled 3, pressed or list open 2, hover 1, normal 0. A skin with fewer
  // images uses its last one.
  DWORD state = IsDisabled(TRUE) ? 3 : (state_ & (WndState_PushDown | WndState_Check)) || dropDown_ ? 2
                                     : (state_ & WndState_Hover) ? 1 : 0;
  if (ISkinObj* skin = GetSkinAtScale(btnSkinName_)) {
    skin->DrawByIndex(rt, btn, std::min<int>(state, skin->GetStates() - 1));
  } else {
    // A plain arrow when no skin is there.
    COLORREF c = state == 3 ? RGBA(160, 160, 160, 255) : RGBA(80, 80, 80, 255);
    CPoint m = btn.CenterPoint();
    // Four one-pixel rows, 8, 6, 4 and 2 pixels wide, make a triangle pointing down.
    for (int i = 0; i < 4; ++i) rt->FillSolidRect(CRect(m.x - 4 + i, m.y - 2 + i, m.x + 4 - i, m.y - 1 + i), c);
  }
}

void SComboBase::OnLButtonDown(UINT, CPoint pt) {
  if (edit_) edit_->SetFocus();
  else SetFocus();
  // With an edit only the button opens the list; the rest of the face edits.
  if (edit_ && !GetDropBtnRect().PtInRect(pt)) return;
  if (dropDown_) CloseUp(IDCANCEL);
  else DropDown();
}

void SComboBase::OnLButtonUp(UINT, CPoint) {}

void SComboBase::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  // While the combo's own popup is open it gets the keys, so the arrows move in the list and not
  // through the code below.
  if (auto* dd = dynamic_cast<SDropDownWnd_ComboBox*>(dropDown_)) {
    dd->ForwardKey(WM_KEYDOWN, ch, MAKELPARAM(repeat, flags));
    return;
  }
  int cur = GetCurSel();
  switch (ch) {
    case VK_F4: DropDown(); return;
    case VK_DOWN:
      // A negative key state means the key is held: Alt+Down opens the list, Down alone selects
      // the next entry.
      if (GetKeyState(VK_MENU) < 0) { DropDown(); return; }
      if (cur + 1 < GetCount() && SetCurSel(cur + 1)) {}
      return;
    case VK_UP:
      if (cur > 0) SetCurSel(cur - 1);
      return;
    default: SetMsgHandled(FALSE);
  }
}

void SComboBase::OnChar(UINT, UINT, UINT) { SetMsgHandled(FALSE); }

BOOL SComboBase::OnMouseWheel(UINT, short delta, CPoint) {
  // The wheel is swallowed while the list is open or empty; an empty list would also give clamp an
  // upper bound of -1.
  if (dropDown_ || GetCount() == 0) return TRUE;
  int cur = GetCurSel();
  // With nothing selected (-1) both directions end at entry 0. At either end of the list next
  // equals cur and no selection is made.
  int next = std::clamp(cur + (delta > 0 ? -1 : 1), 0, GetCount() - 1);
  if (next != cur) SetCurSel(next);
  return TRUE;
}

void SComboBase::OnSetFocus(SWND old) {
  if (edit_) edit_->SetFocus();  // the face's focus is the edit's
  else SWindow::OnSetFocus(old);
}

void SComboBase::OnKillFocus(SWND next) {
  if (edit_) {
    // Only passing the focus on to the edit.
    if (next == edit_->GetSwnd()) return;
    CloseUp(IDCANCEL);
    return;
  }
  SWindow::OnKillFocus(next);
  CloseUp(IDCANCEL);
}

void SComboBase::OnDestroy() {
  CloseUp(IDCANCEL);
  SWindow::OnDestroy();
}

BOOL SComboBase::CalcPopupRect(int height, CRect& rc) {
  CRect face = GetWindowRect();
  SHostWnd* host = SHostWnd::FromHwnd(GetHostHwnd());
  POINT tl{face.left, face.top}, br{face.right, face.bottom};
  if (host) {
    host->ClientToScreen(&tl);
    host->ClientToScreen(&br);
  }
  CRect screenFace(tl.x, tl.y, br.x, br.y);
  // The face is converted to screen coordinates first, to be comparable with the monitor's
  // rectangle.
  CRect monitor = MonitorRectFromRect(screenFace);
  // Below is preferred and above is used only if the list fits there. On a monitor from 0 to 1080,
  // a face at 1000 to 1024 with a list of 200 would reach 1224, so it opens at 800 to 1000. If
  // neither side fits, it opens below.
  bool below = monitor.IsRectEmpty() || screenFace.bottom + height <= monitor.bottom ||
               screenFace.top - height < monitor.top;
  if (below) rc = CRect(screenFace.left, screenFace.bottom, screenFace.right, screenFace.bottom + height);
  else rc = CRect(screenFace.left, screenFace.top - height, screenFace.right, screenFace.top);
  return below;
}

void SComboBase::DropDown() {
  if (dropDown_ || IsDisabled(TRUE)) return;
  EventCBDropdown evt(this);
  // Fired before the height is asked for, so a handler can still fill or change the list.
  FireEvent(evt);
  int height = GetListBoxHeight();
  CRect rc;
  CalcPopupRect(height, rc);
  dropDown_ = CreateDropDown();
  evt.pDropDown = nullptr;
  if (!dropDown_->Create(rc)) {
    // A popup that could not be created is still the combo's to delete, and the cleared pointer
    // lets the next DropDown try again.
    delete dropDown_;
    dropDown_ = nullptr;
    return;
  }
  Invalidate();
}

void SComboBase::CloseUp(int code) {
  if (dropDown_) dropDown_->EndDropDown(code);
}

void SComboBase::OnCreateDropDown(SDropDownWnd*) {}

void SComboBase::OnDestroyDropDown(SDropDownWnd* dd) {
  // Compared first, so the end of another popup does not clear the pointer to the current one.
  if (dd == dropDown_) dropDown_ = nullptr;
  ModifyState(0, WndState_PushDown);
  Invalidate();
}

void SComboBase::OnSelChanged() {
  int cur = GetCurSel();
  // The face is updated before the event, so a handler reading the text gets the new entry. No
  // selection empties the face.
  SetFaceText(cur >= 0 ? GetLBText(cur) : SStringW());
  Invalidate();
  EventCBSelChange evt(this);
  evt.nCurSel = cur;
  FireEvent(evt);
}

SWindow* SComboBase::NewListWindow(pugi::xml_node style, const wchar_t* defaultClass) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return nullptr;
  // A style may name its own list class with "wndclass". The caller has to check what kind of
  // window comes back, and null is possible.
  SStringW cls = style ? AttrW(style, "wndclass", defaultClass) : SStringW(defaultClass);
  return app->GetObjectFactoryMgr().CreateWindowByName(cls);
}

void SComboBase::SetUpDropDownList(SWindow* list, pugi::xml_node style) {
  // The container and the style come first. Position and hot tracking are set after the style and
  // so win over it: the list fills its popup and follows the mouse whatever the style says.
  list->SetContainer(GetContainer());
  pugi::xml_document empty;
  list->InitFromXml(style ? style : empty.append_child("liststyle"));
  list->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
  list->SetAttribute(L"hotTrack", L"1", TRUE);
  // With the combo as owner the list's events arrive at its FireEvent, which knows them by their
  // sender.
  list->SetOwner(this);
  list->SetID(IDC_DROPDOWN_LIST);
  list->SSendMessage(UM_SETSCALE, GetScale());
}

void SComboBase::ReportNoList(const SStringW& made, const wchar_t* needed) {
  OutputDebugStringW((L"kit: combo list class " + made + L" is no " + needed + L"\n").c_str());
}

// ---------------------------------------------------------------- SComboBox

void SComboBox::OnEditChanged() {
  if (!list_) return;
  SStringW text = edit_->GetWindowText();
  int match = -1;
  // Stops at the first match, so of several equal entries the lowest index is taken. Case is
  // ignored, but the whole text has to match; otherwise -1 clears the selection.
  for (int i = 0; i < list_->GetCount() && match < 0; ++i)
    if (list_->GetText(i).EqualsNoCase(text)) match = i;
  list_->SetCurSel(match);
}

BOOL SComboBox::FireEvent(EventArgs& evt) {
  if (list_ && evt.Sender() == list_) {
    // The list's own events end here: a choice changes the face, a click closes.
    if (evt.GetID() == EventLBSelChanged::EventID) OnSelChanged();
    else if (evt.GetID() == EventCmd::EventID) CloseUp(IDOK);
    // Returning here keeps the list's events from going further; the program hears of a choice
    // through EventCBSelChange.
    return TRUE;
  }
  return SComboBase::FireEvent(evt);
}

}  // namespace SOUI
