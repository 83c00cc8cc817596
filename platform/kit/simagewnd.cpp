/*
 * Shows a bitmap or one picture of a skin, chosen at paint time: the bitmap comes first, then the
 * skin set by code, then the background skin. The setters hold references to the bitmap and skin
 * until they are replaced or the element is destroyed. DrawRect places either kind of content.
 */
#include "platform/kit/simagewnd.h"

#include "platform/kit/ui_def.h"

namespace SOUI {

SImageWnd::~SImageWnd() {
  if (skinObj_) skinObj_->Release();
  if (image_) image_->Release();
}

BOOL SImageWnd::SetSkin(ISkinObj* skin, int iconIndex, BOOL autoSize) {
  if (skin) skin->AddRef();
  if (skinObj_) skinObj_->Release();
  skinObj_ = skin;
  iconIndex_ = iconIndex;
  if (autoSize) RequestRelayout();
  Invalidate();
  return TRUE;
}

BOOL SImageWnd::SetSkinName(const wchar_t* name, int iconIndex) {
  // The index changes only if the skin attribute was accepted.
  return SetAttribute(L"skin", name) >= 0 && SetIcon(iconIndex);
}

BOOL SImageWnd::SetIcon(int iconIndex) {
  iconIndex_ = iconIndex;
  Invalidate();
  return TRUE;
}

void SImageWnd::SetImage(SBitmap* bmp, UINT mode) {
  if (bmp) bmp->AddRef();
  if (image_) image_->Release();
  image_ = bmp;
  mode_ = mode;
  Invalidate();
}

HRESULT SImageWnd::OnAttrTile(const SStringW& v, BOOL) {
  mode_ = attr::ParseBool(v) ? EM_TILE : EM_STRETCH;
  return S_OK;
}

CSize SImageWnd::GetDesiredSize(int pw, int ph) {
  CSize sz = SWindow::GetDesiredSize(pw, ph);
  if (image_ && !(sizeSet_[0] && size_[0].isSpecified())) sz.cx = std::max<int>(sz.cx, image_->Width());
  if (image_ && !(sizeSet_[1] && size_[1].isSpecified())) sz.cy = std::max<int>(sz.cy, image_->Height());
  return sz;
}

BOOL SImageWnd::OnEraseBkgnd(IRenderTarget* rt) {
  // Only the colour is filled here; the background skin is content, which OnPaint draws at the
  // chosen index.
  if (colorBkgnd_ != CR_INVALID) rt->FillSolidRect(GetClientRect(), colorBkgnd_);
  return TRUE;
}

CRect SImageWnd::DrawRect(CSize content) const {
  CRect rc = GetClientRect();
  if (!keepAspect_ || content.cx <= 0 || content.cy <= 0) return rc;
  // The smaller ratio makes both sides fit: 200x100 content in a 100x100 area gets 0.5, so 100x50,
  // placed 25 down.
  double s = std::min(double(rc.Width()) / content.cx, double(rc.Height()) / content.cy);
  int w = static_cast<int>(content.cx * s), h = static_cast<int>(content.cy * s);
  int x = rc.left + (rc.Width() - w) / 2, y = rc.top + (rc.Height() - h) / 2;
  return CRect(x, y, x + w, y + h);
}

void SImageWnd::OnPaint(IRenderTarget* rt) {
  if (image_) {
    CRect rc = DrawRect(image_->Size());
    // The drawing mode sits in the low word, the filter above it.
    rt->DrawBitmapEx(rc, image_, CRect(0, 0, image_->Width(), image_->Height()), mode_ | (filter_ << 16));
    return;
  }
  ISkinObj* skin = skinObj_ ? skinObj_ : GetBkgndSkin();
  if (skin) skin->DrawByIndex(rt, DrawRect(skin->GetSkinSize()), iconIndex_);
}

}  // namespace SOUI
