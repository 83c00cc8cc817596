#include "platform/kit/skin.h"

#include "platform/kit/sapplication.h"

namespace SOUI {

int ISkinObj::StateToIndex(DWORD state) const {
  int index = 0;
  if (state & WndState_Disable) index = 3;
  else if (state & WndState_PushDown) index = 2;
  else if (state & WndState_Hover) index = 1;
  return index < GetStates() ? index : 0;
}

void ISkinObj::DrawByState(IRenderTarget* rt, const CRect& rc, DWORD stateBits, BYTE alpha) {
  DrawByIndex(rt, rc, StateToIndex(stateBits), alpha);
}

SSkinImgList::~SSkinImgList() {
  if (image_) image_->Release();
}

void SSkinImgList::SetImage(SBitmap* bmp) {
  if (bmp) bmp->AddRef();
  if (image_) image_->Release();
  image_ = bmp;
}

HRESULT SSkinImgList::OnAttrSrc(const SStringW& value, BOOL) {
  SApplication* app = SApplication::getSingletonPtr();
  SBitmap* bmp = app ? app->GetResProviderMgr().LoadImage(value) : nullptr;
  if (!bmp) return E_INVALIDARG;
  SetImage(bmp);
  bmp->Release();
  return S_OK;
}

CSize SSkinImgList::GetSkinSize() const {
  if (!image_ || states_ <= 0) return CSize();
  return vertical_ ? CSize(image_->Width(), image_->Height() / states_) : CSize(image_->Width() / states_, image_->Height());
}

CRect SSkinImgList::PartRect(int index) const {
  CSize sz = GetSkinSize();
  if (index < 0 || index >= states_) index = 0;
  return vertical_ ? CRect(0, index * sz.cy, sz.cx, (index + 1) * sz.cy)
                   : CRect(index * sz.cx, 0, (index + 1) * sz.cx, sz.cy);
}

void SSkinImgList::DrawPart(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha) {
  rt->DrawBitmapEx(rc, image_, src, (tile_ ? EM_TILE : EM_STRETCH) | (filter_ << 16), alpha);
}

void SSkinImgList::DrawByIndex(IRenderTarget* rt, const CRect& rc, int index, BYTE alpha) {
  if (!image_ || GetSkinSize().cx <= 0 || GetSkinSize().cy <= 0) return;
  DrawPart(rt, rc, PartRect(index), alpha);
}

void SSkinImgList::CopyTo(SSkinImgList* other, int scale) const {
  other->name_ = name_;
  other->scale_ = scale;
  other->states_ = states_;
  other->vertical_ = vertical_;
  other->tile_ = tile_;
  other->filter_ = filter_;
  if (image_) {
    int w = image_->Width() * scale / scale_, h = image_->Height() * scale / scale_;
    SBitmap* scaled = image_->Scale(std::max(1, w), std::max(1, h));
    other->SetImage(scaled);
    if (scaled) scaled->Release();
  }
}

ISkinObj* SSkinImgList::Scale(int scale) {
  auto* s = new SSkinImgList;
  CopyTo(s, scale);
  return s;
}

HRESULT SSkinImgFrame::OnAttrMargin(const SStringW& value, BOOL) {
  SLayoutSize m[4];
  if (!attr::ParseLayoutRect(value, m)) return E_INVALIDARG;
  margin_ = CRect(m[0].toPixelSize(100), m[1].toPixelSize(100), m[2].toPixelSize(100), m[3].toPixelSize(100));
  return S_OK;
}

void SSkinImgFrame::DrawPart(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha) {
  rt->DrawBitmap9Patch(rc, image_, src, margin_, (tile_ ? EM_TILE : EM_STRETCH) | (filter_ << 16), alpha);
}

ISkinObj* SSkinImgFrame::Scale(int scale) {
  auto* s = new SSkinImgFrame;
  CopyTo(s, scale);
  s->margin_ = CRect(margin_.left * scale / scale_, margin_.top * scale / scale_, margin_.right * scale / scale_,
                     margin_.bottom * scale / scale_);
  return s;
}

SSkinColorRect::SSkinColorRect() {
  for (auto& c : colors_) c = CR_INVALID;
}

void SSkinColorRect::DrawByIndex(IRenderTarget* rt, const CRect& rc, int index, BYTE alpha) {
  if (index < 0 || index > 3) index = 0;
  COLORREF c = colors_[index];
  if (c == CR_INVALID) c = colors_[0];
  auto withAlpha = [alpha](COLORREF col) {
    return (col & 0x00FFFFFF) | (static_cast<COLORREF>(GetAValue(col) * alpha / 255) << 24);
  };
  if (c != CR_INVALID) {
    if (corner_ > 0) rt->FillSolidRoundRect(rc, CPoint(corner_, corner_), withAlpha(c));
    else rt->FillSolidRect(rc, withAlpha(c));
  }
  if (border_ != CR_INVALID) {
    rt->SetPen(withAlpha(border_));
    if (corner_ > 0) rt->DrawRoundRect(rc, CPoint(corner_, corner_));
    else rt->DrawRectangle(rc);
  }
}

ISkinObj* SSkinColorRect::Scale(int scale) {
  auto* s = new SSkinColorRect;
  s->name_ = name_;
  for (int i = 0; i < 4; ++i) s->colors_[i] = colors_[i];
  s->border_ = border_;
  s->scale_ = scale;
  s->corner_ = corner_ * scale / scale_;
  return s;
}

}  // namespace SOUI
