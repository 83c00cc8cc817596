/*
 * Implements an edit control that keeps its text, caret and selection itself and draws them. Keys,
 * typed characters and the clipboard change the text through ReplaceSel, which filters the input
 * with Admit, scrolls to the caret and reports EN_CHANGE; SetWindowText replaces the whole text
 * without that filter. The selection runs between anchor_ and caret_, in either order, as indices
 * into text_. An input method's unfinished composition stays out of text_ and is only inserted at
 * the caret for measuring and drawing, so indices into the shown text can differ from those into
 * text_.
 */
#include "platform/kit/sedit.h"

#include "platform/kit/kit_clipboard.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"

namespace SOUI {

namespace {
bool Down(int vk) { return GetKeyState(vk) < 0; }
constexpr int kCaretWidth = 1;
constexpr UINT kVkInsert = 0x2D;
}  // namespace

SEdit::SEdit() {
  focusable_ = TRUE;
  clipClient_ = TRUE;
  textAlign_ = DT_LEFT | DT_VCENTER;
  cursor_ = L"ibeam";
  eventSet_.addEvent(EVENTID(EventRENotify));
}

HRESULT SEdit::OnAttrCueText(const SStringW& v, BOOL) {
  cueRaw_ = v;
  cueText_ = tr(v);
  return S_OK;
}

bool SEdit::IsCueShown() const { return text_.empty() && !cueText_.empty() && !IsFocused(); }

// Works on a read-only edit too and cuts the text to maxBuf_, but does not apply the number_
// filter. A composition is dropped first, as it belongs to a caret position in the old text.
void SEdit::SetWindowText(const wchar_t* text) {
  if (!composition_.empty()) EndComposition(true);
  SStringW t = text ? text : L"";
  if (maxBuf_ > 0 && t.GetLength() > maxBuf_) t = t.Left(maxBuf_);
  text_ = rawText_ = t;
  // A read-only edit shows what it was given from its start; one the user
  // types into keeps the caret after the text.
  caret_ = anchor_ = readOnly_ ? 0 : text_.GetLength();
  scrollX_ = 0;
  ScrollToCaret();
  Changed();
}

// Fires for changes from code as well as from the user, so a handler that sets the text again
// comes back here.
void SEdit::Changed() {
  Invalidate();
  EventRENotify evt(this);
  evt.iNotify = EN_CHANGE;
  FireEvent(evt);
}

// A negative end means the end of the text, so (0, -1) selects everything. A start beyond the end
// is kept as given: (5, 2) puts the anchor at 5 and the caret at 2, and GetSel reports 2 to 5.
void SEdit::SetSel(int start, int end, BOOL noScroll) {
  int n = text_.GetLength();
  if (end < 0 || end > n) end = n;
  start = std::clamp(start, 0, n);
  anchor_ = start;
  caret_ = end;
  if (!noScroll) ScrollToCaret();
  Invalidate();
}

void SEdit::GetSel(int* start, int* end) const {
  if (start) *start = std::min(anchor_, caret_);
  if (end) *end = std::max(anchor_, caret_);
}

SStringW SEdit::GetSelText() const {
  int s, e;
  GetSel(&s, &e);
  return text_.Mid(s, e - s);
}

// Returns the part of the input that may replace start to end. In a number_ edit holding "12.5"
// with ".5" selected, "-3.4" comes back as "3.4": the minus would not be in front, and the only
// other point is being replaced.
SStringW SEdit::Admit(const SStringW& in, int start, int end) const {
  // What stays of the text around the replaced part decides where a sign
  // and a point may go.
  const SStringW kept = text_.Left(start) + text_.Mid(end);
  bool point = kept.Find(L'.') >= 0;
  SStringW out;
  for (wchar_t c : in) {
    if (c == L'\r' || c == L'\n') continue;  // one line
    if (number_ && (c < L'0' || c > L'9')) {
      const int at = start + out.GetLength();
      // A minus sign only in front, one point only after something.
      const bool sign = c == L'-' && at == 0 && !(kept.GetLength() > 0 && kept[0] == L'-');
      const bool firstPoint = c == L'.' && at > 0 && !point;
      if (!sign && !firstPoint) continue;
      if (c == L'.') point = true;
    }
    out += c;
  }
  if (maxBuf_ > 0) {
    // Replaced characters free their room: with maxBuf_ 5 and two of four characters selected,
    // three may come in.
    int room = maxBuf_ - (text_.GetLength() - (end - start));
    if (room < out.GetLength()) out = out.Left(std::max(0, room));
  }
  return out;
}

// Empty text with a selection deletes it, which Cut, Backspace and Delete rely on. With no
// selection and nothing admitted the text stays as it is, and EN_MAXTEXT is sent if there was
// input, whether the length or the number filter refused it.
BOOL SEdit::ReplaceSel(const wchar_t* text, BOOL) {
  if (readOnly_) return FALSE;
  int s, e;
  GetSel(&s, &e);
  SStringW in = text ? text : L"";
  SStringW add = Admit(in, s, e);
  if (add.empty() && s == e) {
    if (!in.empty()) {
      EventRENotify evt(this);
      evt.iNotify = EN_MAXTEXT;
      FireEvent(evt);
    }
    return FALSE;
  }
  text_.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), add);
  rawText_ = text_;
  caret_ = anchor_ = s + add.GetLength();
  ScrollToCaret();
  Changed();
  return TRUE;
}

void SEdit::Copy() {
  if (password_) return;
  SStringW sel = GetSelText();
  // An empty selection leaves the clipboard's content alone.
  if (!sel.empty()) SetClipboardText(sel);
}

void SEdit::Cut() {
  if (readOnly_ || password_ || caret_ == anchor_) return;
  Copy();
  ReplaceSel(L"");
}

void SEdit::Paste() {
  SStringW clip = GetClipboardText();
  if (!clip.empty()) ReplaceSel(clip);
}

// With "abcd", the caret at 2 and "xy" being composed, this gives "abxycd". A password becomes one
// star per character, the composition included, so measuring and drawing agree.
SStringW SEdit::Shown() const {
  SStringW s = text_;
  if (!composition_.empty()) s.insert(static_cast<size_t>(caret_), composition_);
  return password_ ? SStringW(std::wstring(s.size(), L'*')) : s;
}

// Maps an index into text_ to the shown text. In the same example 3 becomes 5, while 2, the caret
// itself, stays in front of the composition.
int SEdit::ShownIndex(int index) const {
  return (!composition_.empty() && index > caret_) ? index + composition_.GetLength() : index;
}

CRect SEdit::TextArea() const { return GetTextRect(); }

int SEdit::XOfShown(int index) const {
  if (index <= 0) return 0;
  SStringW s = Shown().Left(index);
  return MeasureTextSize(fontSet_ ? font_ : SFontDesc::Default(), GetScale(), s).cx;
}

// Alignment counts only while the text fits: 40 wide, centred in an area 100 wide that starts at
// 10, it begins at 40. Longer text is placed from the left by scrollX_, and right alignment leaves
// a column for the caret.
int SEdit::TextOriginX() const {
  CRect area = TextArea();
  int width = XOfShown(Shown().GetLength());
  if (width <= area.Width()) {
    if (textAlign_ & DT_CENTER) return area.left + (area.Width() - width) / 2;
    if (textAlign_ & DT_RIGHT) return area.right - width - kCaretWidth;
  }
  return area.left - scrollX_;
}

int SEdit::IndexFromX(int x) const {
  int origin = TextOriginX();
  int n = text_.GetLength();
  int prev = 0;
  for (int i = 1; i <= n; ++i) {
    int cur = XOfIndex(i);
    // The middle of a character decides: for one from 10 to 20 past the origin, 14 gives the index
    // before it and 15 the one after.
    if (x < origin + (prev + cur) / 2) return i - 1;
    prev = cur;
  }
  return n;
}

// Has to follow each change of the text, the caret or the composition. With an area 100 wide, text
// 250 wide and the caret at 180, scrollX_ goes from 0 to 81, which puts the caret in the last
// column, 99. An area without width, as before a layout, leaves scrollX_ alone.
void SEdit::ScrollToCaret() {
  CRect area = TextArea();
  if (area.Width() > 0) {
    int total = XOfShown(Shown().GetLength());
    if (total <= area.Width()) {
      scrollX_ = 0;
    } else {
      int x = XOfShown(caret_ + compCursor_);
      if (x - scrollX_ < 0) scrollX_ = x;
      else if (x - scrollX_ > area.Width() - kCaretWidth) scrollX_ = x - area.Width() + kCaretWidth;
      scrollX_ = std::clamp(scrollX_, 0, std::max(0, total - area.Width() + kCaretWidth));
    }
  }
  UpdateImeCaret();
}

int SEdit::LineHeight() const {
  return MeasureTextSize(fontSet_ ? font_ : SFontDesc::Default(), GetScale(), L"Ag").cy;
}

CRect SEdit::GetCaretRect() const {
  CRect area = TextArea();
  int x = TextOriginX() + XOfShown(caret_ + compCursor_);
  int h = LineHeight();
  int top = (textAlign_ & DT_VCENTER) ? area.top + (area.Height() - h) / 2 : area.top;
  return CRect(x, top, x + kCaretWidth, top + h);
}

void SEdit::UpdateImeCaret() {
  // An unfocused edit whose text is set from code must not pull the input method's position away
  // from the one being typed into.
  if (!IsFocused()) return;
  if (SHostWnd* host = SHostWnd::FromHwnd(GetHostHwnd())) host->SetImeCaretRect(GetCaretRect());
}

BOOL SEdit::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
      OnImeComposition();
      result = 0;
      return TRUE;
    case WM_IME_ENDCOMPOSITION:
      EndComposition(false);
      result = 0;
      return TRUE;
    default: return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

void SEdit::OnImeComposition() {
  SHostWnd* host = SHostWnd::FromHwnd(GetHostHwnd());
  if (!host || readOnly_ || !IsFocused()) return;
  // The same text and cursor again need no new scrolling or painting.
  if (composition_ == host->GetImeCompositionText() && compCursor_ == host->GetImeCompositionCursor()) return;
  composition_ = host->GetImeCompositionText();
  compCursor_ = composition_.empty() ? 0 : host->GetImeCompositionCursor();
  ScrollToCaret();
  Invalidate();
}

// With cancel the host is told to drop its composition as well; without it the input method has
// already ended. Our copy is cleared before the host is called, so a message coming back from that
// call would find nothing left to end.
void SEdit::EndComposition(bool cancel) {
  const bool had = !composition_.empty();
  composition_.clear();
  compCursor_ = 0;
  if (cancel) {
    if (SHostWnd* host = SHostWnd::FromHwnd(GetHostHwnd())) host->CancelImeComposition();
  }
  if (had) {
    ScrollToCaret();
    Invalidate();
  }
}

void SEdit::MoveCaret(int index, bool extend) {
  // The clamp lets the arrow keys pass caret_ - 1 or caret_ + 1 at either end of the text.
  caret_ = std::clamp(index, 0, text_.GetLength());
  if (!extend) anchor_ = caret_;
  ScrollToCaret();
  Invalidate();
}

void SEdit::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  CRect area = TextArea();
  rt->PushClipRect(GetClientRect());
  UINT vfmt = DT_SINGLELINE | DT_NOPREFIX | (textAlign_ & (DT_VCENTER | DT_BOTTOM));
  if (multiLines_ && readOnly_ && !password_ && !IsCueShown()) {
    // A text to read, wrapped as a text element wraps it. With the focus it
    // is shown chosen, as a dialog's edit is when Tab reaches it: Ctrl+C
    // copies it.
    const bool chosen = IsFocused();
    if (chosen) rt->FillSolidRect(area, colorSelBkgnd_);
    COLORREF old = rt->SetTextColor(chosen ? colorSelText_ : rt->GetTextColor());
    CRect rc = area;
    rt->DrawText(text_, -1, &rc, DT_WORDBREAK | DT_NOPREFIX | (textAlign_ & (DT_CENTER | DT_RIGHT)));
    rt->SetTextColor(old);
  } else if (IsCueShown()) {
    COLORREF old = rt->SetTextColor(cueColor_);
    CRect rc = area;
    rt->DrawText(cueText_, -1, &rc, vfmt | (textAlign_ & (DT_CENTER | DT_RIGHT)));
    rt->SetTextColor(old);
  } else {
    SStringW shown = Shown();
    int origin = TextOriginX();
    CRect rc(origin, area.top, origin + XOfIndex(shown.GetLength()) + 1, area.bottom);
    rt->DrawText(shown, -1, &rc, vfmt);
    int s, e;
    GetSel(&s, &e);
    if (!composition_.empty()) {
      // The composition: underlined, no selection shown over it.
      int h = LineHeight();
      int top = (textAlign_ & DT_VCENTER) ? area.top + (area.Height() - h) / 2 : area.top;
      int x0 = origin + XOfShown(caret_), x1 = origin + XOfShown(caret_ + composition_.GetLength());
      rt->FillSolidRect(CRect(x0, top + h - 1, x1, top + h), GetTextColor(0));
    } else if (s != e && IsFocused()) {
      CRect sel(origin + XOfIndex(s), area.top, origin + XOfIndex(e), area.bottom);
      rt->FillSolidRect(sel, colorSelBkgnd_);
      // The whole text is drawn a second time in the selection colour, clipped to the selection,
      // so the characters stay exactly where the first pass put them.
      rt->PushClipRect(sel);
      COLORREF old = rt->SetTextColor(colorSelText_);
      CRect rc2 = rc;
      rt->DrawText(shown, -1, &rc2, vfmt);
      rt->SetTextColor(old);
      rt->PopClip();
    }
    // Read-only too: its caret moves with the arrows and marks its focus.
    if (IsFocused()) {
      CRect caret = GetCaretRect();
      rt->FillSolidRect(caret, GetTextColor(0));
      // The layout may have moved the edit since the caret last moved.
      UpdateImeCaret();
    }
  }
  rt->PopClip();
  AfterPaint(rt, painter);
}

void SEdit::OnLButtonDown(UINT, CPoint pt) {
  // Must come before the caret moves, because the composition is shown at caret_ and would jump to
  // the clicked place.
  if (!composition_.empty()) EndComposition(true);
  SetFocus();
  SetCapture();
  dragging_ = true;
  MoveCaret(IndexFromX(pt.x), Down(VK_SHIFT));
}

void SEdit::OnLButtonDblClk(UINT, CPoint) {
  SetFocus();
  SelectAll();
}

void SEdit::OnLButtonUp(UINT, CPoint) {
  dragging_ = false;
  ReleaseCapture();
}

void SEdit::OnMouseMove(UINT flags, CPoint pt) {
  if (dragging_ && (flags & MK_LBUTTON)) MoveCaret(IndexFromX(pt.x), true);
}

void SEdit::OnKeyDown(UINT ch, UINT, UINT) {
  // While composing, keys are the input method's (it gets them first; a
  // back-end passes them on as VK_PROCESSKEY at most); Escape drops the
  // composition where the input method did not.
  if (!composition_.empty()) {
    if (ch == VK_ESCAPE) EndComposition(true);
    return;
  }
  bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL);
  int s, e;
  GetSel(&s, &e);
  switch (ch) {
    case VK_LEFT:
      // Without Shift an existing selection collapses to its near edge instead of the caret moving
      // one further.
      if (!shift && s != e) MoveCaret(s, false);
      else MoveCaret(caret_ - 1, shift);
      return;
    case VK_RIGHT:
      if (!shift && s != e) MoveCaret(e, false);
      else MoveCaret(caret_ + 1, shift);
      return;
    case VK_HOME: MoveCaret(0, shift); return;
    case VK_END: MoveCaret(text_.GetLength(), shift); return;
    case VK_BACK:
      // Checked before the anchor moves; ReplaceSel would refuse the change but leave the
      // character selected.
      if (readOnly_) return;
      // Selects the character before the caret for ReplaceSel to remove. At the start of the text
      // the selection stays empty and nothing is changed or reported.
      if (s == e && s > 0) anchor_ = s - 1;
      ReplaceSel(L"");
      return;
    case VK_DELETE:
      if (shift) { Cut(); return; }
      if (readOnly_) return;
      if (s == e && e < text_.GetLength()) caret_ = e + 1, anchor_ = s;
      ReplaceSel(L"");
      return;
    case kVkInsert:
      if (shift) Paste();
      else if (ctrl) Copy();
      return;
    default: break;
  }
  // Ctrl together with Alt is how AltGr arrives, and that types characters on many keyboards.
  if (ctrl && !Down(VK_MENU)) {
    switch (ch) {
      case 'A': SelectAll(); return;
      case 'C': Copy(); return;
      case 'X': Cut(); return;
      case 'V': Paste(); return;
      default: break;
    }
  }
  // Keys without a use here, such as Tab or Return, are left for others to handle.
  SetMsgHandled(FALSE);
}

void SEdit::OnChar(UINT ch, UINT, UINT) {
  if (!composition_.empty()) {
    if (ch < 0x20 || ch == 0x7F) return;  // the input method's keys
    // Committed text takes the composition's place.
    composition_.clear();
    compCursor_ = 0;
    Invalidate();
  }
  if (ch < 0x20 || ch == 0x7F || (Down(VK_CONTROL) && !Down(VK_MENU))) {
    SetMsgHandled(FALSE);
    return;
  }
  if (readOnly_) return;
  wchar_t c[2] = {static_cast<wchar_t>(ch), 0};
  ReplaceSel(c);
}

void SEdit::OnSetFocus(SWND old) {
  SWindow::OnSetFocus(old);
  if (multiLines_ && readOnly_) SelectAll();  // as it is shown
  UpdateImeCaret();
  Invalidate();
}

void SEdit::OnKillFocus(SWND next) {
  // Unfinished text is dropped, not committed; it was never part of text_.
  EndComposition(true);
  dragging_ = false;
  SWindow::OnKillFocus(next);
  Invalidate();
}

// Destroyed while focused: no WM_KILLFOCUS comes, and the window's input
// context must not keep composing for an edit that is gone.
void SEdit::OnDestroy() {
  // The input context belongs to the whole window, so an unfocused edit must not cancel what
  // another one is composing.
  if (IsFocused()) EndComposition(true);
  SWindow::OnDestroy();
}

}  // namespace SOUI
