#pragma once
// A window with its own scroll bars. The bars take their room out of the
// client area; a derived class sets the ranges (SetScrollInfo) and reacts to
// OnScroll, which every bar gesture, the wheel and the program go through.
//
// Attributes: "sbWid" (bar width), "sbArrowSize" (arrow buttons, 0 = none),
// "sbEnable" (bars allowed), "scrollSpeed" (pixels a line), "updateInterval"
// (ms between view updates while the thumb is dragged), "colorScrollbar",
// "colorScrollbarRail", "sbSkin" (a 4-state skin for the thumb).
#include <cstdint>

#include "platform/kit/swindow.h"

namespace SOUI {

// Which bars.
enum : int { SSB_NULL = 0, SSB_HORZ = 1, SSB_VERT = 2, SSB_BOTH = 3 };

// Scroll codes.
enum : int {
  SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
  SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8,
};

// SetScrollInfo masks.
enum : UINT { SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17 };

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = SIF_ALL;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

class SPanel : public SWindow {
  DEF_SOBJECT(SWindow, L"div")
 public:
  SPanel();

  // Shows or hides bars; a hidden bar keeps its range and position.
  BOOL ShowScrollBar(int which, BOOL show);
  BOOL EnableScrollBar(int which, BOOL enable);
  BOOL HasScrollBar(BOOL vertical) const { return (visibleBars_ & (vertical ? SSB_VERT : SSB_HORZ)) != 0; }
  int GetVisibleBars() const { return visibleBars_; }
  BOOL SetScrollInfo(SCROLLINFO si, BOOL vertical);
  BOOL GetScrollInfo(SCROLLINFO* si, BOOL vertical) const;
  const SCROLLINFO& ScrollInfo(BOOL vertical) const { return vertical ? siVer_ : siHor_; }
  BOOL SetScrollPos(BOOL vertical, int pos, BOOL redraw);
  int GetScrollPos(BOOL vertical) const { return (vertical ? siVer_ : siHor_).nPos; }
  BOOL SetScrollRange(BOOL vertical, int minPos, int maxPos, BOOL redraw);
  BOOL GetScrollRange(BOOL vertical, int* minPos, int* maxPos) const;
  // The largest position: max - page + 1 (never below min).
  int GetScrollMaxPos(BOOL vertical) const;

  int GetSbWidth() const;
  int GetSbArrowSize() const;
  // The bar's rectangle in host coordinates (empty when hidden).
  CRect GetScrollBarRect(BOOL vertical) const;
  CRect GetClientRect() const override;
  SWND SwndFromPoint(CPoint pt, bool includeMsgTransparent = false) override;

  // Scrolls by a gesture; true when the position changed. Derived classes
  // override it to follow the position and call the base first.
  virtual BOOL OnScroll(BOOL vertical, UINT code, int pos);
  // The distance of one line (the wheel, the arrow buttons).
  virtual int GetScrollLineSize(BOOL vertical) { (void)vertical; return scrollSpeed_; }

  SOUI_ATTRS_BEGIN()
    ATTR_LAYOUTSIZE(L"sbWid", sbWidth_, TRUE)
    ATTR_LAYOUTSIZE(L"sbArrowSize", sbArrow_, TRUE)
    ATTR_CUSTOM(L"sbEnable", OnAttrSbEnable)
    ATTR_INT(L"scrollSpeed", scrollSpeed_, FALSE)
    ATTR_INT(L"updateInterval", updateInterval_, FALSE)
    ATTR_COLOR(L"colorScrollbar", colorThumb_, TRUE)
    ATTR_COLOR(L"colorScrollbarRail", colorRail_, TRUE)
    ATTR_STRINGW(L"sbSkin", sbSkinName_, TRUE)
  SOUI_ATTRS_END()

 protected:
  // Brings the view up to the new position (the base repaints).
  virtual void ScrollUpdate() { Invalidate(); }
  HRESULT OnAttrSbEnable(const SStringW& v, BOOL loading);
  // Which part of a bar is at pt: -1 none, else one of the codes below.
  enum SbPart { SBP_NONE = -1, SBP_LINEUP, SBP_LINEDOWN, SBP_PAGEUP, SBP_PAGEDOWN, SBP_THUMB };
  int HitTestBar(CPoint pt, BOOL* vertical) const;
  CRect GetThumbRect(BOOL vertical) const;
  // Bar gestures; true when pt was on a bar (derived classes ask first).
  BOOL HandleBarMouse(UINT msg, CPoint pt);
  BOOL IsDraggingThumb() const { return dragBar_ != 0; }

  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnNcPaint(IRenderTarget* rt) override;
  void OnTimer(char id) override;
  void DrawBar(IRenderTarget* rt, BOOL vertical);

  SCROLLINFO siHor_, siVer_;
  int visibleBars_ = SSB_NULL;
  int enabledBars_ = SSB_BOTH;
  SLayoutSize sbWidth_{12.f, LayoutUnit::px};
  SLayoutSize sbArrow_{0.f, LayoutUnit::px};
  int scrollSpeed_ = 10;
  int updateInterval_ = 0;
  COLORREF colorThumb_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
  COLORREF colorRail_ = RGBA(0xF0, 0xF0, 0xF0, 0xFF);
  SStringW sbSkinName_;

  int dragBar_ = 0;         // SSB_VERT or SSB_HORZ while the thumb is dragged
  CPoint dragStart_;
  int dragStartPos_ = 0;
  std::int64_t lastUpdateMs_ = 0;
  bool updatePending_ = false;
  int wheelRest_ = 0;       // part of a notch not yet scrolled (fine wheels)
  static constexpr char kUpdateTimer = 120;
};

}  // namespace SOUI
