/*
 * Draws a titled frame and keeps the children's layout inside it. HeaderHeight links the two: it
 * moves the children below the title and puts the top line at half the title's height, so the line
 * meets the title's middle.
 */
#include "platform/kit/sgroup.h"

namespace SOUI {

SGroup::SGroup() { textAlign_ = DT_LEFT | DT_TOP; }

int SGroup::HeaderHeight() const {
  if (text_.IsEmpty()) return 0;
  return MeasureTextSize(fontSet_ ? font_ : SFontDesc::Default(), GetScale(), text_).cy;
}

CRect SGroup::GetChildrenLayoutRect() const {
  CRect rc = SWindow::GetChildrenLayoutRect();
  // Without a title one pixel still stays free for the top line. A 100 x 50 area with a 16 pixel
  // title leaves x 1 to 99 and y 16 to 49.
  rc.top += std::max(HeaderHeight(), 1);
  rc.DeflateRect(1, 0);
  rc.bottom -= 1;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void SGroup::OnPaint(IRenderTarget* rt) {
  CRect rc = GetClientRect();
  int head = HeaderHeight();
  CRect frame(rc.left, rc.top + head / 2, rc.right, rc.bottom);
  SPainter painter;
  BeforePaint(rt, painter);
  CSize textSize = text_.IsEmpty() ? CSize() : MeasureTextSize(rt->GetCurrentFont(), GetScale(), text_);
  rt->SetPen(colorLine_);
  // A title 30 wide in a frame at x 0 breaks the line from 8 to 42, and the text starts at 10.
  int gapL = frame.left + 8, gapR = gapL + textSize.cx + 4;
  // The frame, broken where the title sits.
  rt->DrawLine(CPoint(frame.left, frame.top), CPoint(textSize.cx ? gapL : frame.right, frame.top));
  if (textSize.cx) rt->DrawLine(CPoint(gapR, frame.top), CPoint(frame.right, frame.top));
  rt->DrawLine(CPoint(frame.left, frame.top), CPoint(frame.left, frame.bottom));
  rt->DrawLine(CPoint(frame.right - 1, frame.top), CPoint(frame.right - 1, frame.bottom));
  rt->DrawLine(CPoint(frame.left, frame.bottom - 1), CPoint(frame.right, frame.bottom - 1));
  if (textSize.cx) {
    CRect rcText(gapL + 2, rc.top, gapR, rc.top + head);
    rt->DrawText(text_, -1, &rcText, DT_SINGLELINE | DT_LEFT | DT_TOP);
  }
  AfterPaint(rt, painter);
}

}  // namespace SOUI
