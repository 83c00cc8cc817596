#pragma once
// "edit": a single-line text edit with a caret, a selection (mouse drag,
// Shift with the arrows, Home and End, Ctrl+A), the clipboard (Ctrl+X/C/V,
// Shift+Delete, Shift+Insert, Ctrl+Insert), a cue text shown while it is
// empty and unfocused, and these attributes: "cueText", "cueColor",
// "number" (a decimal number: digits, a leading minus sign, one point),
// "maxBuf" (most characters, 0 = no limit),
// "readOnly", "password", "colorSelBkgnd", "colorSelText" and the kit's
// "align". Text arrives as WM_CHAR (the back-end's input method commits
// whole strings as characters); every change fires EventRENotify with
// EN_CHANGE. While the input method composes (WM_IME_STARTCOMPOSITION ..
// WM_IME_ENDCOMPOSITION), its composition is drawn underlined at the caret
// but is no part of the text; keys then belong to the input method, Escape
// and the loss of the focus drop the composition. A read-only edit with the
// kit's "multiLines" shows its text wrapped at its width, as a text element
// does (its desired size counts the wrapped lines); its keys and clipboard
// stay the same; with the focus all of it shows chosen (its copy is all of it).
#include "platform/kit/swindow.h"

namespace SOUI {

enum : DWORD { EN_CHANGE = 0x0300, EN_MAXTEXT = 0x0501 };

class SEdit : public SWindow {
  DEF_SOBJECT(SWindow, L"edit")
 public:
  SEdit();

  SStringW GetWindowText(BOOL raw = FALSE) const override { (void)raw; return text_; }
  void SetWindowText(const wchar_t* text) override;
  // Selection as character indices; end -1 means the end of the text.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int* start, int* end) const;
  int GetCaretPos() const { return caret_; }
  SStringW GetSelText() const;
  // Replaces the selection as typing would (limits apply; false when refused).
  BOOL ReplaceSel(const wchar_t* text, BOOL canUndo = FALSE);
  void Cut();
  void Copy();
  void Paste();
  void SelectAll() { SetSel(0, -1); }
  BOOL IsReadOnly() const { return readOnly_; }
  void SetReadOnly(BOOL ro) { readOnly_ = ro; Invalidate(); }
  int GetLimitText() const { return maxBuf_; }
  void SetLimitText(int maxChars) { maxBuf_ = std::max(0, maxChars); }
  const SStringW& GetCueText() const { return cueText_; }
  void SetCueText(const wchar_t* text) { cueText_ = text ? text : L""; Invalidate(); }
  COLORREF GetCueColor() const { return cueColor_; }
  void SetCueColor(COLORREF c) { cueColor_ = c; Invalidate(); }
  // Whether the cue text shows now.
  bool IsCueShown() const;
  UINT OnGetDlgCode() const override { return SC_WANTCHARS | SC_WANTARROWS; }
  // The input method's composition shown at the caret (empty when none).
  const SStringW& GetCompositionText() const { return composition_; }
  // The caret's rectangle in host coordinates (inside the composition while composing).
  CRect GetCaretRect() const;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"cueText", OnAttrCueText)
    ATTR_COLOR(L"cueColor", cueColor_, TRUE)
    ATTR_BOOL(L"number", number_, FALSE)
    ATTR_INT(L"maxBuf", maxBuf_, FALSE)
    ATTR_BOOL(L"readOnly", readOnly_, TRUE)
    ATTR_BOOL(L"password", password_, TRUE)
    ATTR_COLOR(L"colorSelBkgnd", colorSelBkgnd_, TRUE)
    ATTR_COLOR(L"colorSelText", colorSelText_, TRUE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrCueText(const SStringW& v, BOOL loading);
  // Filters text that replaces [start, end) for "number" (digits, a minus
  // sign in front, one point after the first character) and "maxBuf" (room
  // for the replaced part).
  SStringW Admit(const SStringW& in, int start, int end) const;
  void Changed();
  SStringW Shown() const;  // the text as drawn: masked for passwords, the composition at the caret
  // Text index -> index into Shown() (after the composition when past the caret).
  int ShownIndex(int index) const;
  int XOfShown(int shownIndex) const;  // from the text start, unscrolled
  int XOfIndex(int index) const { return XOfShown(ShownIndex(index)); }
  int IndexFromX(int x) const;    // x in host coordinates
  void MoveCaret(int index, bool extend);
  void ScrollToCaret();
  CRect TextArea() const;
  int TextOriginX() const;
  int LineHeight() const;
  void OnImeComposition();
  // Ends the composition here; with cancel, the input method drops it too.
  void EndComposition(bool cancel);
  void UpdateImeCaret();

  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnSetFocus(SWND old) override;
  void OnKillFocus(SWND next) override;
  void OnDestroy() override;

  int caret_ = 0;
  int anchor_ = 0;   // the other end of the selection
  int scrollX_ = 0;  // pixels of text scrolled out on the left
  bool dragging_ = false;
  SStringW composition_;
  int compCursor_ = 0;  // the input method's caret inside the composition
  SStringW cueText_, cueRaw_;
  COLORREF cueColor_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
  BOOL number_ = FALSE;
  int maxBuf_ = 0;
  BOOL readOnly_ = FALSE;
  BOOL password_ = FALSE;
  COLORREF colorSelBkgnd_ = RGBA(0x33, 0x99, 0xFF, 0xFF);
  COLORREF colorSelText_ = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
};

}  // namespace SOUI
