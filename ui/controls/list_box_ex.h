#pragma once
// "listboxEx": the kit list box with one image a row, chosen by "imageType"
// (the row's icon from "iconSkin", or a check or radio image showing the
// row's state), paddings inside each row and a gap between rows. It is the
// drop-down list of the program's combo box.
//
//   <liststyle wndclass="listboxEx" itemHeight="30" imageType="check"
//              checkSkin="skin_check" itemPadding="4,0,4,0"/>
#include "platform/kit/slistbox.h"

namespace SOUI {

class SListBoxEx : public SListBox {
  DEF_SOBJECT(SListBox, L"listboxEx")
 public:
  enum ImageType { kImageIcon = 0, kImageCheck = 1, kImageRadio = 2 };

  int GetImageType() const { return m_imageType; }
  // The skin of the image type in force, at the list's scale (or null).
  ISkinObj* GetImageSkin() const;
  // The padding in pixels (left, top, right, bottom).
  CRect GetItemPadding() const;
  int GetInterval() const { return m_interval.toPixelSize(GetScale()); }
  // The rectangle a row is painted in: its row slot, moved down by one
  // interval after the first row and shrunk by the padding.
  CRect GetPaintRect(int index) const;
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  // Forgets the tracked row (a drop-down opening again starts from the
  // selection, not from where the mouse last was).
  void ResetHover() { SetHover(-1); }

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"imageType", OnAttrImageType)
    ATTR_STRINGW(L"checkSkin", m_checkSkinName, TRUE)
    ATTR_STRINGW(L"radioSkin", m_radioSkinName, TRUE)
    ATTR_CUSTOM(L"itemPadding", OnAttrItemPadding)
    ATTR_LAYOUTSIZE(L"interval", m_interval, TRUE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrImageType(const SStringW& v, BOOL loading);
  HRESULT OnAttrItemPadding(const SStringW& v, BOOL loading);
  void DrawItem(IRenderTarget* rt, const CRect& rc, int index) override;
  void OnPaint(IRenderTarget* rt) override;

  int m_imageType = kImageIcon;
  SStringW m_checkSkinName;
  SStringW m_radioSkinName;
  SLayoutSize m_padding[4];
  SLayoutSize m_interval;
};

}  // namespace SOUI
