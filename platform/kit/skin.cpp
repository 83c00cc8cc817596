/*
 * Turns element state bits or an index into a part of a picture, or into a colour, and draws it.
 * Image skins first record only the resource name and its provider; the first call that needs the
 * picture or its size decodes it through Image(), and a set bitmap cancels that pending load.
 * Scale() builds an independent skin whose pixel values are converted from this skin's scale to
 * the new one.
 */
#include "platform/kit/skin.h"

#include "platform/kit/sapplication.h"
#include "platform/os/debug_output.h"

namespace SOUI {

// Disabled wins over pushed, and pushed over hover. With three states, a disabled element gives
// index 3, which is out of range, so it draws part 0.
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
  // The new reference is taken before the old one is dropped, so setting the bitmap already held
  // does not destroy it.
  if (bmp) bmp->AddRef();
  if (image_) image_->Release();
  image_ = bmp;
  // Drops a pending resource, which Image() could otherwise decode later if the bitmap set here is
  // null.
  encodedName_.Empty();
  provider_ = nullptr;
}

HRESULT SSkinImgList::OnAttrSrc(const SStringW& value, BOOL) {
  // A missing file is found now; reading and decoding it wait for the first
  // use, which a skin made for another scale than the one in use may never see.
  SApplication* app = SApplication::getSingletonPtr();
  SStringW type, name;
  SplitResName(value.c_str(), &type, &name);
  IResProvider* provider = app ? app->GetResProviderMgr().FindProvider(type.c_str(), name.c_str()) : nullptr;
  // Fails before anything changes, so the previous picture stays.
  if (!provider) return E_INVALIDARG;
  // Must come before the two assignments below, because SetImage clears both fields.
  SetImage(nullptr);
  encodedName_ = value;
  provider_ = provider;  // a provider lent only for loading the skins stays for their first use
  return S_OK;
}

SBitmap* SSkinImgList::Image() const {
  if (image_ || encodedName_.IsEmpty()) return image_;
  SStringW type, name;
  SplitResName(encodedName_.c_str(), &type, &name);
  std::string bytes;
  auto* bmp = new SBitmap;
  if (provider_ && provider_->GetRawBuffer(type.c_str(), name.c_str(), &bytes) && !bytes.empty() &&
      bmp->LoadFromMemory(bytes.data(), bytes.size())) {
    // Keeps the reference that came with new; the destructor or SetImage releases it.
    image_ = bmp;
  } else {
    bmp->Release();
    OutputDebugStringW((SStringW(L"kit: cannot decode image ") + encodedName_ + L"\n").c_str());
  }
  // Cleared after a failure too, so a broken picture is not read and reported again at each paint.
  encodedName_.Empty();  // tried once
  provider_ = nullptr;
  return image_;
}

CSize SSkinImgList::GetSkinSize() const {
  const SBitmap* image = Image();
  if (!image || states_ <= 0) return CSize();
  // Integer division drops the remainder: 100 pixels in 3 states give parts 33 wide, and the last
  // column is not used.
  return vertical_ ? CSize(image->Width(), image->Height() / states_)
                   : CSize(image->Width() / states_, image->Height());
}

CRect SSkinImgList::PartRect(int index) const {
  CSize sz = GetSkinSize();
  // An index outside the states falls back to part 0. With 16x16 parts side by side, index 2 gives
  // (32, 0, 48, 16).
  if (index < 0 || index >= states_) index = 0;
  return vertical_ ? CRect(0, index * sz.cy, sz.cx, (index + 1) * sz.cy)
                   : CRect(index * sz.cx, 0, (index + 1) * sz.cx, sz.cy);
}

void SSkinImgList::DrawPart(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha) {
  // The expand mode goes in the low 16 bits and the filter level above them.
  rt->DrawBitmapEx(rc, Image(), src, (tile_ ? EM_TILE : EM_STRETCH) | (filter_ << 16), alpha);
}

void SSkinImgList::DrawByIndex(IRenderTarget* rt, const CRect& rc, int index, BYTE alpha) {
  if (!Image() || GetSkinSize().cx <= 0 || GetSkinSize().cy <= 0) return;
  DrawPart(rt, rc, PartRect(index), alpha);
}

void SSkinImgList::CopyTo(SSkinImgList* other, int scale) const {
  other->name_ = name_;
  other->scale_ = scale;
  other->states_ = states_;
  other->vertical_ = vertical_;
  other->tile_ = tile_;
  other->filter_ = filter_;
  if (const SBitmap* image = Image()) {
    // Scales the whole strip, not each part: 48 pixels at scale 100 become 72 at 150. The size is
    // kept at 1 or more for tiny pictures.
    int w = image->Width() * scale / scale_, h = image->Height() * scale / scale_;
    SBitmap* scaled = image->Scale(std::max(1, w), std::max(1, h));
    other->SetImage(scaled);
    // SetImage took its own reference, so the one from Scale is given up here.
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
  // Converted at 100 whatever the skin's own scale; Scale() multiplies the result later.
  margin_ = CRect(m[0].toPixelSize(100), m[1].toPixelSize(100), m[2].toPixelSize(100), m[3].toPixelSize(100));
  return S_OK;
}

void SSkinImgFrame::DrawPart(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha) {
  rt->DrawBitmap9Patch(rc, Image(), src, margin_, (tile_ ? EM_TILE : EM_STRETCH) | (filter_ << 16), alpha);
}

ISkinObj* SSkinImgFrame::Scale(int scale) {
  auto* s = new SSkinImgFrame;
  CopyTo(s, scale);
  // A margin of 6 at scale 100 becomes 9 at 150, in step with the picture.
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
    // Multiplies the colour's own alpha by the caller's: 128 and 128 give 64.
    return (col & 0x00FFFFFF) | (static_cast<COLORREF>(GetAValue(col) * alpha / 255) << 24);
  };
  if (c != CR_INVALID) {
    if (corner_ > 0) rt->FillSolidRoundRect(rc, CPoint(corner_, corner_), withAlpha(c));
    else rt->FillSolidRect(rc, withAlpha(c));
  }
  // The frame does not depend on the fill, so a skin with just a border colour still draws.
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
