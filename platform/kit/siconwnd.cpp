/*
 * Keeps a reference to one bitmap, loaded through an attribute or set by code, and reports a
 * desired size large enough for it.
 */
#include "platform/kit/siconwnd.h"

#include "platform/kit/kit_icon.h"

namespace SOUI {

SIconWnd::~SIconWnd() {
  if (icon_) icon_->Release();
}

void SIconWnd::SetIcon(SBitmap* icon) {
  // Referencing first keeps the bitmap alive when the same one is set again.
  if (icon) icon->AddRef();
  if (icon_) icon_->Release();
  icon_ = icon;
  Invalidate();
}

HRESULT SIconWnd::OnAttrSrc(const SStringW& v, BOOL) {
  SBitmap* bmp = LoadIconBitmap(v);
  if (!bmp) return E_INVALIDARG;
  SetIcon(bmp);
  bmp->Release();
  return S_OK;
}

CSize SIconWnd::GetDesiredSize(int pw, int ph) {
  CSize sz = SWindow::GetDesiredSize(pw, ph);
  // An explicitly specified width or height wins over the icon's.
  if (icon_ && !(sizeSet_[0] && size_[0].isSpecified())) sz.cx = std::max<int>(sz.cx, icon_->Width());
  if (icon_ && !(sizeSet_[1] && size_[1].isSpecified())) sz.cy = std::max<int>(sz.cy, icon_->Height());
  return sz;
}

void SIconWnd::OnPaint(IRenderTarget* rt) {
  if (!icon_) return;
  CRect rc = GetClientRect();
  // An icon larger than the client area is squeezed, each axis by itself.
  int w = std::min(icon_->Width(), rc.Width()), h = std::min(icon_->Height(), rc.Height());
  int x = rc.left + (rc.Width() - w) / 2, y = rc.top + (rc.Height() - h) / 2;
  rt->DrawBitmapEx(CRect(x, y, x + w, y + h), icon_, CRect(0, 0, icon_->Width(), icon_->Height()), EM_STRETCH);
}

}  // namespace SOUI
