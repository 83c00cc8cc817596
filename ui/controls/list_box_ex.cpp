/*
 * Lays out and paints a list whose rows can each carry one image. The attribute handlers set the
 * image type and the paddings; GetImageSkin turns the type into a skin that both measuring and
 * drawing use, so the width and the picture follow the same choice. Painting runs from OnPaint,
 * which picks the rows in view, through GetPaintRect, which places each one, to DrawItem, which
 * layers background, item skin, image and text in that order.
 */
#include "ui/controls/list_box_ex.h"

#include <algorithm>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/render_target.h"

namespace SOUI {

HRESULT SListBoxEx::OnAttrImageType(const SStringW& v, BOOL) {
  if (v.EqualsNoCase(L"icon")) m_imageType = kImageIcon;
  else if (v.EqualsNoCase(L"check")) m_imageType = kImageCheck;
  else if (v.EqualsNoCase(L"radio")) m_imageType = kImageRadio;
  else return E_FAIL;
  return S_OK;
}

// Parses into a local array and copies it only once exactly four sizes have been read, so a bad
// value leaves the old padding in force.
HRESULT SListBoxEx::OnAttrItemPadding(const SStringW& v, BOOL) {
  // Exactly four sizes: left, top, right, bottom.
  SLayoutSize parsed[4];
  int count = 0;
  size_t start = 0;
  while (true) {
    size_t comma = v.find(L',', start);
    SStringW part = v.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    // The count test comes first: a fifth part would otherwise be parsed into parsed[4], past the
    // end of the array.
    if (count == 4 || !attr::ParseLayoutSize(part.Trim(), &parsed[count], attr::DefaultUnit()))
      return E_INVALIDARG;
    ++count;
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  if (count != 4) return E_INVALIDARG;
  std::copy(parsed, parsed + 4, m_padding);
  return S_OK;
}

ISkinObj* SListBoxEx::GetImageSkin() const {
  switch (m_imageType) {
    case kImageCheck: return GetSkinAtScale(m_checkSkinName);
    case kImageRadio: return GetSkinAtScale(m_radioSkinName);
    default: return GetIconSkin();
  }
}

CRect SListBoxEx::GetItemPadding() const {
  int scale = GetScale();
  return CRect(m_padding[0].toPixelSize(scale), m_padding[1].toPixelSize(scale), m_padding[2].toPixelSize(scale),
               m_padding[3].toPixelSize(scale));
}

CRect SListBoxEx::GetPaintRect(int index) const {
  CRect rc = GetItemRect(index);
  if (index > 0) rc.OffsetRect(0, GetInterval());
  CRect pad = GetItemPadding();
  return CRect(rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom);
}

// Takes the kit's size and replaces the width or the height only where no specified size was set
// for it.
CSize SListBoxEx::GetDesiredSize(int parentWidth, int parentHeight) {
  CSize sz = SListBox::GetDesiredSize(parentWidth, parentHeight);
  // The longest text by characters (the first of equal length) decides.
  const Item* longest = nullptr;
  for (const Item& it : items_)
    if (!longest || it.text.GetLength() > longest->text.GetLength()) longest = &it;
  SFontDesc font = fontSet_ ? font_ : SFontDesc::Default();
  int textWidth = longest ? MeasureTextSize(font, GetScale(), longest->text).cx : 0;
  ISkinObj* image = GetImageSkin();
  CRect m = GetMargin();
  int w = (image ? image->GetSkinSize().cx : 0) + std::max(0, IconX()) + std::max(0, TextX()) + textWidth + m.left +
          m.right;
  int count = GetCount();
  // Gaps lie only between rows: three rows of 30 with an interval of 4 and no margins give 90 + 8
  // = 98.
  int h = m.top + m.bottom + GetItemHeight() * count + (count > 1 ? GetInterval() * (count - 1) : 0);
  if (!(sizeSet_[0] && size_[0].isSpecified())) sz.cx = w;
  if (!(sizeSet_[1] && size_[1].isSpecified())) sz.cy = h;
  return sz;
}

void SListBoxEx::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  CRect client = GetClientRect();
  int rowHeight = std::max(1, GetItemHeight());
  int first = GetTopIndex();
  // One row beyond the whole ones covers a row cut off at the bottom: a client height of 100 with
  // rows of 30 gives first + 4. An empty list gives -1, so the loop draws nothing.
  int last = std::min(GetCount() - 1, first + client.Height() / rowHeight + 1);
  for (int i = first; i <= last; ++i) DrawItem(rt, GetPaintRect(i), i);
  AfterPaint(rt, painter);
}

void SListBoxEx::DrawItem(IRenderTarget* rt, const CRect& rc, int index) {
  if (index < 0 || index >= GetCount()) return;
  const Item& it = items_[index];
  ISkinObj* itemSkin = GetSkinAtScale(itemSkinName_);
  COLORREF bk = (index & 1) && colorItemBkgnd2_ != CR_INVALID ? colorItemBkgnd2_ : colorItemBkgnd_;
  COLORREF text = CR_INVALID;
  int state = 0;
  if (index == sel_) {
    state = 2;
    if (!itemSkin && colorSelBkgnd_ != CR_INVALID) bk = colorSelBkgnd_;
    text = colorSelText_;
  } else if (hotTrack_ && index == hover_) {
    state = 1;
    if (!itemSkin && colorHotBkgnd_ != CR_INVALID) bk = colorHotBkgnd_;
    text = colorSelText_;
  }
  if (bk != CR_INVALID) rt->FillSolidRect(rc, bk);
  // A skin with fewer states falls back to its last one: with two states, a selected row (2) draws
  // index 1.
  if (itemSkin) itemSkin->DrawByIndex(rt, rc, std::min(state, itemSkin->GetStates() - 1));
  COLORREF oldColor = rt->GetTextColor();
  if (text != CR_INVALID) rt->SetTextColor(text);

  CRect textRc = rc;
  ISkinObj* image = GetImageSkin();
  // An icon of -1 means no image, for the check and radio types too; the text then starts at the
  // row's left edge unless TextX is set.
  if (image && it.icon != -1) {
    CSize isz = image->GetSkinSize();
    int x = rc.left + std::max(0, IconX());
    int y = IconY() >= 0 ? rc.top + IconY() : rc.top + std::max(0, (GetItemHeight() - static_cast<int>(isz.cy)) / 2);
    // Check and radio images show the row's state; without an item skin
    // every row is drawn normal.
    int imageState = m_imageType == kImageIcon ? it.icon : (itemSkin ? state : 0);
    image->DrawByIndex(rt, CRect(x, y, x + isz.cx, y + isz.cy), imageState);
    textRc.left = x + isz.cx;
  }
  if (TextX() >= 0) textRc.left = rc.left + TextX();
  UINT fmt = DT_SINGLELINE | (textAlign_ & (DT_CENTER | DT_RIGHT));
  if (TextY() >= 0) textRc.top = rc.top + TextY();
  else fmt |= DT_VCENTER;
  if (dotted_) fmt |= DT_END_ELLIPSIS;
  rt->DrawText(it.text, -1, &textRc, fmt);
  rt->SetTextColor(oldColor);
}

}  // namespace SOUI
