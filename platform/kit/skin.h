#pragma once
// Skins: named pictures an element draws by state (0 normal, 1 hover,
// 2 pushed or selected, 3 disabled) or by index (icon lists). A skin made at
// scale 100 makes its own copy for another scale.
#include <string>

#include "platform/kit/obj_ref.h"
#include "platform/kit/render_target.h"
#include "platform/kit/res_provider.h"
#include "platform/kit/sobject.h"

namespace SOUI {

class ISkinObj : public SObject, public SRefCounted {
  DEF_SOBJECT_EX(SObject, L"skinobj", Skin)
 public:
  // Draws state `state` (a state index, not state bits) or item `index`.
  virtual void DrawByIndex(IRenderTarget* rt, const CRect& rc, int index, BYTE alpha = 255) = 0;
  void DrawByState(IRenderTarget* rt, const CRect& rc, DWORD stateBits, BYTE alpha = 255);
  virtual CSize GetSkinSize() const = 0;
  virtual int GetStates() const { return 1; }
  // The state index for element state bits (disabled 3, pushed 2, hover 1, else 0),
  // falling back to 0 when the skin has fewer states.
  int StateToIndex(DWORD stateBits) const;

  const SStringW& GetName() const { return name_; }
  void SetName(const SStringW& name) { name_ = name; }
  int GetScale() const { return scale_; }
  // A copy for `scale` (new reference); null when the skin cannot scale.
  virtual ISkinObj* Scale(int scale) = 0;

  SOUI_ATTRS_BEGIN()
    ATTR_STRINGW(L"name", name_, FALSE)
    ATTR_INT(L"scale", scale_, FALSE)
  SOUI_ATTRS_END()

 protected:
  SStringW name_;
  int scale_ = 100;
};

// "imglist": one image holding `states` equal parts side by side (or stacked
// when vertical); also icon lists, where a part is an icon.
class SSkinImgList : public ISkinObj {
  DEF_SOBJECT(ISkinObj, L"imglist")
 public:
  ~SSkinImgList() override;
  void DrawByIndex(IRenderTarget* rt, const CRect& rc, int index, BYTE alpha = 255) override;
  CSize GetSkinSize() const override;
  int GetStates() const override { return states_; }
  ISkinObj* Scale(int scale) override;
  void SetImage(SBitmap* bmp);
  SBitmap* GetImage() const { return Image(); }

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"src", OnAttrSrc)
    ATTR_INT(L"states", states_, TRUE)
    ATTR_BOOL(L"vertical", vertical_, TRUE)
    ATTR_BOOL(L"tile", tile_, TRUE)
    ATTR_INT(L"filterLevel", filter_, TRUE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrSrc(const SStringW& value, BOOL loading);
  CRect PartRect(int index) const;
  virtual void DrawPart(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha);
  void CopyTo(SSkinImgList* other, int scale) const;
  // The picture, read and decoded on first use: most skins are for another
  // scale or for a window that is not open yet, and reading them all would
  // slow the program's start and hold their files for nothing.
  SBitmap* Image() const;

  mutable SBitmap* image_ = nullptr;
  mutable SStringW encodedName_;  // the picture's resource while it is not decoded
  mutable SAutoRefPtr<IResProvider> provider_;  // and where it is
  int states_ = 1;
  bool vertical_ = false;
  bool tile_ = false;
  int filter_ = kMedium_FilterLevel;
};

// "imgframe": an image list drawn as a nine-grid with unscaled margins.
class SSkinImgFrame : public SSkinImgList {
  DEF_SOBJECT(SSkinImgList, L"imgframe")
 public:
  ISkinObj* Scale(int scale) override;
  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"margin", OnAttrMargin)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrMargin(const SStringW& value, BOOL loading);
  void DrawPart(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha) override;
  CRect margin_;
};

// "colorrect": a solid colour per state, with an optional frame and corners.
class SSkinColorRect : public ISkinObj {
  DEF_SOBJECT(ISkinObj, L"colorrect")
 public:
  SSkinColorRect();
  void DrawByIndex(IRenderTarget* rt, const CRect& rc, int index, BYTE alpha = 255) override;
  CSize GetSkinSize() const override { return CSize(); }
  int GetStates() const override { return 4; }
  ISkinObj* Scale(int scale) override;

  SOUI_ATTRS_BEGIN()
    ATTR_COLOR(L"normal", colors_[0], TRUE)
    ATTR_COLOR(L"hover", colors_[1], TRUE)
    ATTR_COLOR(L"pushdown", colors_[2], TRUE)
    ATTR_COLOR(L"disable", colors_[3], TRUE)
    ATTR_COLOR(L"border", border_, TRUE)
    ATTR_INT(L"cornerSize", corner_, TRUE)
  SOUI_ATTRS_END()

 private:
  COLORREF colors_[4];
  COLORREF border_ = CR_INVALID;
  int corner_ = 0;
};

}  // namespace SOUI
