/*
 * Paints all stars and then the chosen ones over them from the same left edge, while each mouse
 * move recounts the chosen stars and repaints; size and hit test both come from the "starfore"
 * skin, so without it the base class gives the size and the mouse changes nothing.
 */
#include "ui/controls/stars_rating.h"

namespace SOUI {

CSize SStarsRating::GetDesiredSize(int parentWidth, int parentHeight) {
  ISkinObj* fore = ForeSkin();
  if (!fore) return SWindow::GetDesiredSize(parentWidth, parentHeight);
  const CSize star = fore->GetSkinSize();
  const CRect m = GetMargin();
  // Gaps lie only between stars: five stars 20 wide with a gap of 4 need 100 + 16 = 116, plus the
  // margins.
  return CSize(star.cx * m_starNums + (m_starNums - 1) * m_gap + m.left + m.right, star.cy + m.top + m.bottom);
}

CRect SStarsRating::GetTextRect() const {
  CRect rc = GetClientRect();
  const CRect p = GetPadding();
  rc.left += p.left;
  rc.top += p.top;
  rc.right -= p.right;
  rc.bottom -= p.bottom;
  return rc;
}

void SStarsRating::DrawRow(IRenderTarget* rt, ISkinObj* skin, int count) {
  if (!skin) return;
  const CRect client = GetClientRect();
  const CSize sz = skin->GetSkinSize();
  for (int i = 0; i < count; ++i) {
    const int left = client.left + i * (sz.cx + m_gap);
    skin->DrawByIndex(rt, CRect(left, client.top, left + sz.cx, client.top + sz.cy), 0);
  }
}

void SStarsRating::OnMouseOver(int x) {
  ISkinObj* fore = ForeSkin();
  if (!fore || m_starNums <= 0) return;
  const int left = GetClientRect().left, step = fore->GetSkinSize().cx + m_gap;
  for (int i = 1; i <= m_starNums; ++i) {
    // The gap after a star counts as part of it: with a step of 24, x 30 from the left gives 2.
    // Left of the row gives 1; beyond the last step the count stays.
    if (left + i * step > x) {
      m_chooseNums = i;
      Invalidate();
      return;
    }
  }
}

BOOL SStarsRating::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_PAINT: {
      auto* rt = reinterpret_cast<IRenderTarget*>(wParam);
      if (!rt) return TRUE;
      SPainter painter;
      BeforePaint(rt, painter);
      DrawRow(rt, ForeSkin(), m_starNums);
      DrawRow(rt, ChooseSkin(), m_chooseNums);
      AfterPaint(rt, painter);
      SWindow::OnPaint(rt);  // text and focus frame on top
      result = 0;
      return TRUE;
    }
    case WM_MOUSEMOVE:
      OnMouseOver(GET_X_LPARAM(lParam));
      result = 0;
      return TRUE;
    default: return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

}  // namespace SOUI
