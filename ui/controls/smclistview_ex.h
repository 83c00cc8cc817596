#pragma once
// "mclistviewex": the program's multi-column virtual list. A header child
// ("header2") gives the columns; the "template" child is the row template.
// Each visible row is an item panel filled by the adapter (IMcAdapterEx);
// the column windows of a row, named by the adapter's GetColumnName, are laid
// side by side with the header's widths. Panels that scroll out wait in a
// bin per view type and are reused (the kit's SListViewBase).
//
// The panels are not children of the view: the view places them, paints
// them below the header and hands them the mouse itself, so that it sees
// every gesture first (plain, Shift and Ctrl clicks for a selection kept by
// the adapter, a rubber band that scrolls at the edges, and dragging the
// selected rows onto another one).
//
//   <mclistviewex name="lv_task" headerHeight="40" canSwapItem="0" dividerSize="1">
//     <header2 matchParent="1"><items><item width="115">任务名称</item>...</items></header2>
//     <template itemHeight="44"><text name="col1"/>...</template>
//   </mclistviewex>
//
// The current row (GetSel) is the one of the selection events
// (EventLVSelChanging, cancellable, and EventLVSelChanged) and of the keys.
#include <cstdint>
#include <vector>

#include "platform/kit/sheaderctrl.h"
#include "platform/kit/slistview_base.h"
#include "ui/controls/mc_adapter_base_ex.h"

namespace SOUI {

// The view's data-set observer is the kit's.
using SMCListViewDataSetObserverEx = SListViewDataSetObserver;

class SMCListViewEx : public SListViewBase {
  DEF_SOBJECT(SPanel, L"mclistviewex")

 public:

  // Binds an adapter (null unbinds); false, changing nothing, before the
  // layout made the item locator.
  bool SetAdapter(IMcAdapterEx* adapter);
  IMcAdapterEx* GetAdapter() const { return static_cast<IMcAdapterEx*>(adapter_.get()); }
  SHeaderCtrl* GetHeaderCtrl() const { return m_header; }

  // Makes `row` the current row and the adapter's only selected row; fires
  // the selection events (a cancelled change keeps the old row).
  void SetSel(int row);
  void EnsureVisible(int row);
  // The visible panel at pt (host coordinates), or null.
  SItemPanel* HitTest(const CPoint& pt) const;
  // A row's rectangle in host coordinates (the header's width, the locator's height).
  CRect GetItemRect(int row) const override;
  int GetHeaderHeight() const { return m_headerHeight.toPixelSize(GetScale()); }
  // The rows' area: the client rectangle below the header.
  CRect GetListRect() const;
  bool IsRubberBandActive() const { return m_band; }
  bool IsDragActive() const { return m_drag; }
  COLORREF GetSwapLineColor() const { return m_swapLineColor; }
  COLORREF GetDropBkColor() const { return m_dropBkColor; }

  // One row changed: every visible row is shown again.
  void OnItemDataChanged(int row) override;

  BOOL CreateChildren(pugi::xml_node node) override;
  void UpdateChildrenPosition() override;
  BOOL OnScroll(BOOL vertical, UINT code, int pos) override;
  BOOL OnSetCursor(const CPoint& pt) override;
  BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // IItemContainer
  void OnItemSetCapture(SItemPanel* item, BOOL capture) override;
  // The panel's children, then its column windows.
  void OnItemRequestRelayout(SItemPanel* item) override;

  SOUI_ATTRS_BEGIN()
    ATTR_LAYOUTSIZE(L"headerHeight", m_headerHeight, FALSE)
    ATTR_STRINGW(L"dividerSkin", dividerSkinName_, TRUE)
    ATTR_LAYOUTSIZE(L"dividerSize", dividerSize_, FALSE)
    ATTR_INT(L"wantTab", wantTab_, FALSE)
    ATTR_INT(L"canSwapItem", m_canSwapItem, FALSE)
    ATTR_CUSTOM(L"colorSwapLine", OnAttrColorSwapLine)
    ATTR_CUSTOM(L"colorDropBk", OnAttrColorDropBk)
    ATTR_INT(L"dropBkAlpha", m_dropBkAlpha, FALSE)
    ATTR_CUSTOM(L"hscrollshow", OnAttrHScrollShow)
    ATTR_CUSTOM(L"vscrollshow", OnAttrVScrollShow)
    ATTR_INT(L"droplineheight", m_dropLineHeight, TRUE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrColorSwapLine(const SStringW& v, BOOL loading);
  HRESULT OnAttrColorDropBk(const SStringW& v, BOOL loading);
  HRESULT OnAttrHScrollShow(const SStringW& v, BOOL loading);
  HRESULT OnAttrVScrollShow(const SStringW& v, BOOL loading);

  void UpdateScrollBar() override;
  void UpdateRowsGeometry() override;
  void UpdateHeaderCtrl();
  int GetRowsPageHeight() const override;
  // The hover row keeps its hover; the selection is the adapter's.
  void BeginRowsUpdate() override;
  DWORD GetRowState(int row) const override;
  void ApplyRowState(SItemPanel* panel, DWORD state, bool reused) override;
  // The panels are no children: the view shows, hides and paints them.
  void OnPanelCreated(SItemPanel* panel) override;
  void OnPanelShown(SItemPanel* panel, bool reused) override;
  void OnPanelRecycled(SItemPanel* panel) override;
  void OnPanelFilled(SItemPanel* panel) override;
  void OnPanelsDestroyed() override;
  // Lays the row's column windows side by side with the header's widths.
  void LayoutColumns(SItemPanel* panel);
  // The panel's focused element (if any) gives the focus back to the view.
  void ClearPanelFocus(SItemPanel* panel);
  void ScrollUpdate() override;

  BOOL OnItemClick(EventArgs* e) override;
  BOOL OnHeaderSizeChanging(EventArgs* e);
  BOOL OnHeaderClick(EventArgs* e);

  void OnPaint(IRenderTarget* rt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnSize(UINT type, CSize size) override;
  void OnSetFocus(SWND old) override;
  void OnKillFocus(SWND next) override;
  void OnDestroy() override;
  void OnTimer(char id) override;
  void OnColorize(COLORREF color) override;
  void OnScaleChanged(int scale) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;

  // ---- mouse gestures (smclistview_ex_gestures.cpp)
  void OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam);
  // The steps of a mouse message. Those answering bool answer false when the
  // message is done with (or a handler closed the window).
  // A move with the button held: the band follows or the drag goes on; the
  // row under the point after any scroll.
  SItemPanel* OnButtonMove(const CPoint& pt, SItemPanel* hit);
  void ExtendRubberBand(const CPoint& pt, SItemPanel* hit);
  // Selection by the press (Shift, Ctrl, plain); the start of a band or a drag.
  bool OnLeftButtonDown(WPARAM wParam, const CPoint& pt, SItemPanel* hit);
  // Hover, then every message but a release into the row that holds the mouse.
  bool HoverAndForward(UINT msg, WPARAM wParam, LPARAM lParam, const CPoint& pt, SItemPanel* hit);
  // The end of a band or a drag; the release into the row.
  void OnLeftButtonUp(WPARAM wParam, LPARAM lParam, const CPoint& pt, SItemPanel* hit);
  // Drops the dragged rows where the drag ended (a drag that never moved is a click).
  bool DropDragged(LPARAM lParam, const CPoint& pt, SItemPanel* hit);
  // The panel whose element took the mouse, if any.
  SItemPanel* PanelHoldingMouse() const;
  void OnMouseLeaveView();
  // Sends a mouse message into a panel: to the element holding the mouse,
  // else to the panel's element under the point.
  LRESULT ForwardToPanel(SItemPanel* panel, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled = nullptr);
  void SetHoverChild(SWindow* w, const CPoint& pt);
  void TrackHover(SItemPanel* hit, const CPoint& pt);
  // The panel's element under pt (the panel when none of its children takes it).
  SWindow* PanelTarget(SItemPanel* panel, const CPoint& pt) const;
  void EndRubberBand();
  void FollowBandAfterScroll(bool moved, int distance);
  CRect GetBandRect() const;
  void DrawGestures(IRenderTarget* rt);

  static constexpr char kAutoScrollTimer = 110;
  static constexpr int kAutoScrollMs = 10;
  static constexpr std::uint64_t kDragDelayMs = 100;

  SItemPanel* m_capturedPanel = nullptr;
  CPoint m_bandAnchor;
  CPoint m_bandCurrent;
  bool m_band = false;
  bool m_drag = false;
  bool m_dragMoved = false;
  bool m_dropAbove = false;
  SItemPanel* m_hoverPanel = nullptr;
  int m_hoverRow = -1;  // while the rows are built anew
  COLORREF m_swapLineColor = 0xFF000000;
  COLORREF m_dropBkColor = 0x00FF0000;
  bool m_autoScrollUp = false;
  bool m_autoScrollDown = false;
  int m_canSwapItem = 1;
  int m_dropBkAlpha = 88;
  int m_hscrollAllowed = 1;
  int m_vscrollAllowed = 1;
  std::uint64_t m_pressTime = 0;
  SHeaderCtrl* m_header = nullptr;
  SLayoutSize m_headerHeight{30.f, LayoutUnit::dp};
  bool m_timerRunning = false;
  int m_dropLineHeight = 1;
  SWND m_innerCapture = 0;  // an element inside a panel that took the mouse
  SWND m_innerHover = 0;    // the element inside the hover panel under the mouse
};

}  // namespace SOUI
