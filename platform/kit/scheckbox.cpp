/*
 * Draws a box with a label beside it and flips the checked state on a click or Space. Measuring,
 * painting and the focus frame take the box from GetBoxRect and the space from GetBoxGap, so they
 * agree on where the text begins. The state changes before the command event fires, so a handler
 * already sees the new value.
 */
#include "platform/kit/scheckbox.h"

#include "platform/kit/ui_def.h"

namespace SOUI {
namespace {
constexpr int kBoxSize = 14;
constexpr int kGap = 4;
}  // namespace

SCheckBox::SCheckBox(BoxShape shape) : shape_(shape) {
  focusable_ = TRUE;
  textAlign_ = DT_LEFT | DT_VCENTER;
}

HRESULT SCheckBox::OnAttrChecked(const SStringW& v, BOOL) {
  ModifyState(attr::ParseBool(v) ? WndState_Check : 0, attr::ParseBool(v) ? 0 : WndState_Check, FALSE);
  return S_OK;
}

int SCheckBox::GetBoxState() const {
  int i = 0;
  // Disabled wins over pushed, and pushed over hover. A checked box under the mouse gives 1 + 4 =
  // 5.
  if (IsDisabled(TRUE)) i = 3;
  else if (state_ & WndState_PushDown) i = 2;
  else if (state_ & WndState_Hover) i = 1;
  return i + (IsChecked() ? 4 : 0);
}

CRect SCheckBox::GetBoxRect() const {
  ISkinObj* skin = GetSkinAtScale(skinName_.IsEmpty() ? SStringW(DefaultSkin()) : skinName_);
  // The skin decides the box's size; without one it is 14 pixels at 100 percent and 14 * 150 / 100
  // = 21 at 150.
  CSize sz = skin ? skin->GetSkinSize() : CSize(kBoxSize * GetScale() / 100, kBoxSize * GetScale() / 100);
  CRect rc = GetClientRect();
  int top = rc.top + (rc.Height() - sz.cy) / 2;
  return CRect(rc.left, top, rc.left + sz.cx, top + sz.cy);
}

int SCheckBox::GetBoxGap() const { return kGap * GetScale() / 100; }

CRect SCheckBox::GetLabelRect() const {
  CRect rc = GetTextRect();
  rc.left = GetBoxRect().right + GetBoxGap();
  return rc;
}

CSize SCheckBox::GetDesiredSize(int pw, int ph) {
  CSize text = SWindow::GetDesiredSize(pw, ph);
  CRect box = GetBoxRect();
  // A width set in the layout already covers the box, so box and gap are added only to a width
  // taken from the text. The height is raised to the box's unless it is set.
  bool fixedW = sizeSet_[0] && size_[0].isSpecified(), fixedH = sizeSet_[1] && size_[1].isSpecified();
  CSize sz(fixedW ? text.cx : text.cx + box.Width() + GetBoxGap(),
           fixedH ? text.cy : std::max<int>(text.cy, box.Height()));
  return sz;
}

BOOL SCheckBox::OnEraseBkgnd(IRenderTarget* rt) {
  // The skin is the box, not the background.
  if (colorBkgnd_ != CR_INVALID) rt->FillSolidRect(GetClientRect(), colorBkgnd_);
  return TRUE;
}

void SCheckBox::DrawBox(IRenderTarget* rt, const CRect& rc) {
  const bool round = shape_ == BoxShape::Round;
  ISkinObj* skin = GetSkinAtScale(skinName_.IsEmpty() ? SStringW(DefaultSkin()) : skinName_);
  if (skin) {
    int idx = GetBoxState();
    // A skin with fewer states loses the finer ones: with two images a checked, disabled box (7)
    // uses image 1, an unchecked one image 0. With a single image both use 0.
    if (idx >= skin->GetStates()) idx = IsChecked() ? std::min(skin->GetStates() - 1, 1) : 0;
    skin->DrawByIndex(rt, rc, idx);
    return;
  }
  COLORREF frame = IsDisabled(TRUE) ? RGBA(0xB0, 0xB0, 0xB0, 0xFF) : RGBA(0x40, 0x40, 0x40, 0xFF);
  rt->SetPen(frame);
  if (round) {
    rt->FillSolidEllipse(rc, RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    SRegion ring;
    rt->DrawRoundRect(rc, CPoint(rc.Width() / 2, rc.Height() / 2));
  } else {
    rt->FillSolidRect(rc, RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    rt->DrawRectangle(rc);
  }
  if (IsChecked()) {
    CRect mark = rc;
    // A 14 pixel box is reduced by 14 / 4 + 1 = 4 on each side, leaving a mark of 6.
    mark.DeflateRect(rc.Width() / 4 + 1, rc.Height() / 4 + 1);
    if (round) rt->FillSolidEllipse(mark, frame);
    else rt->FillSolidRect(mark, frame);
  }
}

void SCheckBox::OnPaint(IRenderTarget* rt) {
  CRect box = GetBoxRect();
  DrawBox(rt, box);
  SPainter painter;
  BeforePaint(rt, painter);
  CRect rcText = GetTextRect();
  rcText.left = box.right + GetBoxGap();
  if (!text_.IsEmpty()) DrawText(rt, text_, rcText, GetTextFormat());
  if (IsFocused() && focusable_ && drawFocusRect_) DrawFocus(rt);
  AfterPaint(rt, painter);
}

void SCheckBox::DrawFocus(IRenderTarget* rt) {
  const CRect client = GetClientRect();
  const CRect box = GetBoxRect();
  const int gap = GetBoxGap();
  SIZE text{};
  if (!text_.IsEmpty()) rt->MeasureText(text_, -1, &text);
  // The frame takes up the gaps before and after the text.
  CRect rc(box.right, client.top, std::min<int>(client.right, box.right + gap + text.cx + gap), client.bottom);
  // An empty label, or no room for more than the two gaps, puts the frame round the whole element.
  if (text_.IsEmpty() || rc.Width() <= 2 * gap) rc = client;
  DrawDefFocusRect(rt, rc);
}

void SCheckBox::OnClicked() { SetCheck(!IsChecked()); }

void SCheckBox::OnLButtonUp(UINT, CPoint pt) {
  ReleaseCapture();
  // A release counts only if the press began here, and further down only if the mouse is still
  // over the element.
  if (!(state_ & WndState_PushDown)) return;
  ModifyState(0, WndState_PushDown);
  if (!rect_.PtInRect(pt)) return;
  OnClicked();
  FireCommand();
}

void SCheckBox::OnKeyDown(UINT ch, UINT, UINT) {
  if (ch == VK_SPACE) {
    OnClicked();
    FireCommand();
    return;
  }
  SetMsgHandled(FALSE);
}

}  // namespace SOUI
