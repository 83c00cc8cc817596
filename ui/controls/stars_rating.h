#pragma once
// "starsrating": a row of "starnums" stars ("starfore"), of which the first
// "starchoosenums" are drawn again in the chosen image ("starchoose"), with
// "stargap" pixels between two stars. The chosen count follows the mouse:
// moving over a star chooses it and every star before it.
#include "platform/kit/swindow.h"

namespace SOUI {

class SStarsRating : public SWindow {
  DEF_SOBJECT(SWindow, L"starsrating")
 public:
  int GetStarCount() const { return m_starNums; }
  int GetChosenCount() const { return m_chooseNums; }
  int GetGap() const { return m_gap; }

  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  CRect GetTextRect() const override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  SOUI_ATTRS_BEGIN()
    ATTR_STRINGW(L"starfore", m_foreSkinName, TRUE)
    ATTR_STRINGW(L"starchoose", m_chooseSkinName, TRUE)
    ATTR_INT(L"stargap", m_gap, TRUE)
    ATTR_INT(L"starnums", m_starNums, TRUE)
    ATTR_INT(L"starchoosenums", m_chooseNums, TRUE)
  SOUI_ATTRS_END()

 protected:
  // Skins come from the pool at the window's scale each time, so a new scale
  // takes the scaled copies.
  ISkinObj* ForeSkin() const { return GetSkinAtScale(m_foreSkinName); }
  ISkinObj* ChooseSkin() const { return GetSkinAtScale(m_chooseSkinName); }
  void DrawRow(IRenderTarget* rt, ISkinObj* skin, int count);
  void OnMouseOver(int x);

  SStringW m_foreSkinName;
  SStringW m_chooseSkinName;
  int m_gap = 0;
  int m_starNums = 1;
  int m_chooseNums = 1;
};

}  // namespace SOUI
