/*
 * Stacks the pages in one scroll view and ties it to the tab strip both ways: choosing a tab
 * scrolls to its page, and scrolling chooses the tab of the page at the top. CreateChildren must
 * make the view first, because InsertItem refuses pages without it. UpdateChildrenPosition records
 * the page heights, from which both GetPageOffset and OnScrollOriginChanged work, so it has to run
 * before either gives a useful answer. The two directions are kept from triggering each other by
 * m_scrollOnShow one way and by muted view events the other.
 */
#include "ui/controls/tab_ctrl_ex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/sapplication.h"
#include "platform/os/debug_output.h"

namespace SOUI {

namespace {

// Decimal or "0x" hexadecimal; 0 when the value does not parse.
int IntOrZero(const SStringW& v) {
  int n = 0;
  return attr::ParseInt(v, &n) ? n : 0;
}

// Multiplies in 64 bits and rounds halves away from zero: 15 * 150 / 100 is 22.5 and gives 23, and
// -15 gives -23. A zero divisor gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long half = (p >= 0) == (c > 0) ? std::llabs(c) / 2 : -std::llabs(c) / 2;
  return static_cast<int>((p + half) / c);
}

}  // namespace

// ---------------------------------------------------------------- STabPageEx

BOOL STabPageEx::OnUpdateToolTip(CPoint, SwndToolTipInfo&) { return FALSE; }

// ---------------------------------------------------------------- STabCtrlEx

STabCtrlEx::STabCtrlEx() {
  left_ = true;
  focusInset_ = 2;
  // Until an attribute or the tab skin gives one.
  tabWidth_ = SLayoutSize{-1.f, LayoutUnit::px};
  tabHeight_ = SLayoutSize{-1.f, LayoutUnit::px};
}

void STabCtrlEx::SetTabSize(int width, int height) {
  tabWidth_ = SLayoutSize{static_cast<float>(width), LayoutUnit::px};
  tabHeight_ = SLayoutSize{static_cast<float>(height), LayoutUnit::px};
}

HRESULT STabCtrlEx::Relayout(BOOL loading) {
  if (!loading) RequestRelayout();
  return S_OK;
}

// Takes "width,height" or a width alone, in which case the height becomes 0. A part that does not
// parse also counts as 0.
HRESULT STabCtrlEx::OnAttrTabSize(const SStringW& v, BOOL loading) {
  int wh[2] = {0, 0};
  int comma = v.Find(L',');
  if (comma >= 0) {
    wh[0] = IntOrZero(v.Left(comma));
    wh[1] = IntOrZero(v.Mid(comma + 1));
  } else {
    wh[0] = IntOrZero(v);
  }
  int scale = GetScale();
  SetTabSize(wh[0], wh[1]);
  m_baseTabWidth = MulDiv(wh[0], scale, 100);
  m_baseTabHeight = MulDiv(wh[1], scale, 100);
  return Relayout(loading);
}

HRESULT STabCtrlEx::OnAttrTabWidth(const SStringW& v, BOOL loading) {
  SetTabSize(IntOrZero(v), GetTabHeight());
  m_baseTabWidth = MulDiv(GetTabWidth(), GetScale(), 100);
  m_baseTabHeight = GetTabHeight();
  return Relayout(loading);
}

HRESULT STabCtrlEx::OnAttrTabHeight(const SStringW& v, BOOL loading) {
  SetTabSize(GetTabWidth(), IntOrZero(v));
  m_baseTabHeight = MulDiv(GetTabHeight(), GetScale(), 100);
  m_baseTabWidth = GetTabWidth();
  return Relayout(loading);
}

// An unknown word is refused and leaves the direction as it was.
HRESULT STabCtrlEx::OnAttrTextDir(const SStringW& v, BOOL) {
  if (v == L"hori" || v == L"horizontal") m_textVertical = false;
  else if (v == L"vert" || v == L"vertical") m_textVertical = true;
  else return E_INVALIDARG;
  return S_OK;
}

void STabCtrlEx::OnScaleChanged(int scale) {
  STabCtrl::OnScaleChanged(scale);
  // Worked out from the stored base, not from the current size, so that repeated scale changes do
  // not add up rounding errors.
  SetTabSize(MulDiv(m_baseTabWidth, scale, 100), MulDiv(m_baseTabHeight, scale, 100));
  RequestRelayout();
  Invalidate();
}

BOOL STabCtrlEx::CreateChildren(pugi::xml_node node) {
  SApplication* app = SApplication::getSingletonPtr();
  SWindow* view = app ? app->GetObjectFactoryMgr().CreateWindowByName(SScrollView::GetClassName()) : nullptr;
  m_scrollView = view ? sobj_cast<SScrollView>(view) : nullptr;
  if (!m_scrollView) {
    // Every page lives in the view: without it the control stays empty.
    delete view;
    OutputDebugStringW(L"tabctrlex: the scroll view cannot be created\n");
    curSel_ = -1;
    return FALSE;
  }
  InsertChild(m_scrollView);
  if (pugi::xml_node style = node.child("socrollviewStyle")) m_scrollView->InitFromXml(style);
  else m_scrollView->SSendMessage(WM_CREATE);
  // Set after the style, so the markup cannot replace the vertical stacking that the offset sums
  // rely on.
  m_scrollView->SetAttribute(L"viewSize", L"-1,-1", TRUE);
  m_scrollView->SetAttribute(L"layout", L"vbox", TRUE);
  m_scrollView->GetEventSet()->subscribeEvent<EventScrollViewOriginChanged>(
      Subscriber(&STabCtrlEx::OnScrollOriginChanged, this));

  if (pugi::xml_node pages = node.child("pages")) {
    // While this is set, InsertItem only adds the page; layout and selection are not repeated for
    // each one. The index is settled once after the loop.
    loadingPages_ = true;
    for (pugi::xml_node c : pages.children()) {
      if (c.type() == pugi::node_element) InsertItem(c, -1);
    }
    loadingPages_ = false;
  }
  // An index past the end falls back to the first page, and an empty control ends with -1.
  if (curSel_ == -1 || curSel_ >= GetItemCount()) curSel_ = 0;
  if (pages_.empty()) curSel_ = -1;

  if (ISkinObj* skin = GetSkinAtScale(tabSkinName_)) {
    CSize sz = skin->GetSkinSize();
    // -1 marks a size nobody gave, and only that one comes from the skin: a width of 120 with no
    // height and an 80 x 30 skin gives 120 x 30.
    SetTabSize(GetTabWidth() == -1 ? sz.cx : GetTabWidth(), GetTabHeight() == -1 ? sz.cy : GetTabHeight());
  }
  return TRUE;
}

// Returns the index used, or -1 when there is no view or the element is not "pageex". A position
// out of range appends.
int STabCtrlEx::InsertItem(pugi::xml_node node, int position) {
  if (!m_scrollView || std::strcmp(node.name(), "pageex") != 0) return -1;
  if (position < 0 || position > GetItemCount()) position = GetItemCount();
  auto* page = new STabPageEx;
  // The view stacks its children in order: keep that order the list's.
  SWindow* after = position == 0 ? ICWND_FIRST : pages_[position - 1];
  m_scrollView->InsertChild(page, after);
  page->InitFromXml(node);
  page->SetVisible(TRUE, FALSE);
  pages_.insert(pages_.begin() + position, page);
  if (loadingPages_) return position;

  // Must come before the Select below, which scrolls by the page heights measured here.
  UpdateChildrenPosition();
  // A page put at or before the current one pushes it along: with 2 selected, inserting at 1 makes
  // it 3, so the same page stays selected.
  if (curSel_ >= position) ++curSel_;
  InvalidateRect(StripRect());
  if (curSel_ == -1) Select(position, true);
  return position;
}

bool STabCtrlEx::Select(int index, bool scroll) {
  // Clicking the current tab again still matters here, as the user may have scrolled within its
  // page: the view goes back to the page's start.
  if (m_autoItemHead && index >= 0 && index == curSel_) {
    InvalidateRect(GetItemRect(index));
    if (scroll) ScrollToPage(index);
    return true;
  }
  // ShowPage reads this flag. A selection that comes from scrolling passes false, or the view
  // would jump to the page's top under the user's hand. It goes back to true for any other change
  // of page.
  m_scrollOnShow = scroll;
  const bool selected = SetCurSel(index) != FALSE;
  m_scrollOnShow = true;
  return selected;
}

void STabCtrlEx::ShowPage(int index) {
  InvalidateRect(StripRect());
  if (m_scrollOnShow && index >= 0) ScrollToPage(index);
}

void STabCtrlEx::ScrollToPage(int index) {
  if (!m_scrollView) return;
  // Our own scrolling must not come back as a selection by hand.
  SEventSet* events = m_scrollView->GetEventSet();
  // The earlier state is restored rather than plainly unmuted, so a caller that had muted the
  // events keeps them muted.
  bool wasMuted = events->isMuted();
  events->setMutedState(true);
  m_scrollView->SetViewOrigin(CPoint(0, GetPageOffset(index)));
  events->setMutedState(wasMuted);
}

// Adds up the pages before the index: heights 300, 200 and 400 give 500 for index 2. An index past
// the end gives the whole height.
int STabCtrlEx::GetPageOffset(int index) const {
  int sum = 0;
  for (int i = 0; i < index && i < GetItemCount(); ++i) sum += GetItem(i)->GetPageHeight();
  return sum;
}

bool STabCtrlEx::OnScrollOriginChanged(EventArgs* evt) {
  auto* e = static_cast<EventScrollViewOriginChanged*>(evt);
  int y = e->ptNewOrigin.y;
  int sum = 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    sum += GetItem(i)->GetPageHeight();
    // The first page whose bottom lies below the origin wins: with heights 300 and 200, y 299 is
    // page 0 and y 300 is page 1. Past the last page the selection stays.
    if (y < sum) {
      Select(i, false);
      break;
    }
  }
  return true;
}

int STabCtrlEx::GetIconState(int index) const {
  STabPageEx* page = GetItem(index);
  if (!page) return -1;
  // A page without its own icon index uses its position in the strip.
  return page->GetIconIndex() == -1 ? index : page->GetIconIndex();
}

// The order matters: the view gets its area, the pages are measured against it, the last one is
// stretched, and only then does the view lay out its children.
void STabCtrlEx::UpdateChildrenPosition() {
  layoutDirty_ = false;
  if (!m_scrollView) return;
  CRect area = GetChildrenLayoutRect();
  m_scrollView->Move(area);
  for (int i = 0; i < GetItemCount(); ++i) {
    CSize d = GetItem(i)->GetDesiredSize(area.Width(), area.Height());
    GetItem(i)->SetPageHeight(d.cy);
  }
  STabPageEx* last = GetItem(GetItemCount() - 1);
  if (last && last->GetPageHeight() < area.Height()) {
    // A short last page is stretched so that it too can come to the top.
    last->SetAttribute(L"height", SStringW(std::to_wstring(area.Height()).c_str()), TRUE);
    // The recorded height has to follow the attribute, since the offset sums read this value and
    // not the window.
    last->SetPageHeight(area.Height());
  }
  m_scrollView->UpdateChildrenPosition();
}

BOOL STabCtrlEx::OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) {
  int hit = HitTest(pt);
  if (hit < 0) return FALSE;
  SStringW tip = GetItem(hit)->GetToolTipText();
  if (tip.IsEmpty()) return FALSE;
  tipInfo.swnd = swnd_;
  tipInfo.dwCookie = static_cast<DWORD>(hit);
  tipInfo.rcTarget = GetItemRect(hit);
  tipInfo.strTip = tip;
  return TRUE;
}

// ---------------------------------------------------------------- painting

CSize STabCtrlEx::MeasureVerticalText(IRenderTarget* rt, const SStringW& text) {
  CSize total;
  for (int i = 0; i < text.GetLength(); ++i) {
    SIZE sz{0, 0};
    rt->MeasureText(text.c_str() + i, 1, &sz);
    total.cx = std::max<int>(total.cx, sz.cx);
    total.cy += sz.cy;
  }
  return total;
}

void STabCtrlEx::DrawVerticalText(IRenderTarget* rt, const SStringW& text, CPoint at) {
  int y = at.y;
  for (int i = 0; i < text.GetLength(); ++i) {
    SIZE sz{0, 0};
    rt->MeasureText(text.c_str() + i, 1, &sz);
    rt->TextOut(at.x, y, text.c_str() + i, 1);
    y += sz.cy;
  }
}

void STabCtrlEx::DrawItem(IRenderTarget* rt, const CRect& rc, int index, DWORD state) {
  rt->PushClipRect(StripRect());
  // The separator fills the gap above the tab, so the first tab has none.
  if (ISkinObj* inter = GetSkinAtScale(m_tabInterSkin); inter && index > 0) {
    CRect gap(rc.left, rc.top - tabInter_, rc.right, rc.top);
    inter->DrawByIndex(rt, gap, 0);
  }
  const int st = (state & WndState_Check) ? 2 : (state & WndState_Hover) ? 1 : 0;
  // Selected wins over hovered, and a skin with fewer images uses its last one: with two images, a
  // selected tab draws image 1 instead of 2.
  if (ISkinObj* skin = GetSkinAtScale(tabSkinName_)) skin->DrawByIndex(rt, rc, std::min(st, skin->GetStates() - 1));
  COLORREF oldColor = rt->SetTextColor(GetTextColor(st));

  if (ISkinObj* icons = GetSkinAtScale(iconSkinName_)) {
    CSize sz = icons->GetSkinSize();
    CRect ir(CPoint(rc.left + iconX_, rc.top + iconY_), sz);
    icons->DrawByIndex(rt, ir, GetIconState(index));
  }

  SStringW text = GetItem(index)->GetTitle();
  // -1 means an offset is not set. With both set the text starts at that exact point; with one,
  // that axis is fixed and the other keeps its alignment.
  if (textX_ != -1 && textY_ != -1) {
    CPoint at(rc.left + textX_, rc.top + textY_);
    if (m_textVertical) DrawVerticalText(rt, text, at);
    else rt->TextOut(at.x, at.y, text, -1);
  } else {
    CRect box = rc;
    UINT format = GetTextFormat();
    if (textY_ != -1) {
      box.top += textY_;
      // The mask drops the vertical alignment flags, so the text starts at the shifted top; the
      // branch below does the same for the horizontal ones.
      format &= DT_CENTER | DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS;
    } else if (textX_ != -1) {
      box.left += textX_;
      format &= DT_VCENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS;
    }
    if (m_textVertical) {
      CSize sz = MeasureVerticalText(rt, text);
      // Stacked text is centred both ways in what is left of the box; the format flags play no
      // part.
      DrawVerticalText(rt, text, CPoint(box.left + (box.Width() - sz.cx) / 2, box.top + (box.Height() - sz.cy) / 2));
    } else {
      rt->DrawText(text, -1, &box, format);
    }
  }
  rt->SetTextColor(oldColor);
  rt->PopClip();
}

// ---------------------------------------------------------------- input

void STabCtrlEx::OnLButtonDown(UINT flags, CPoint pt) {
  SWindow::OnLButtonDown(flags, pt);
  Select(HitTest(pt), true);
}

void STabCtrlEx::OnKeyDown(UINT ch, UINT, UINT) {
  int last = GetItemCount() - 1;
  switch (ch) {
    case VK_LEFT:
    case VK_UP:
      // Going back from the first tab wraps to the last. Going forward relies on Select failing
      // past the end and then wraps to the first.
      if (curSel_ - 1 < 0 || !Select(curSel_ - 1, true)) Select(last, true);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      if (!Select(curSel_ + 1, true)) Select(0, true);
      break;
    case VK_HOME: Select(0, true); break;
    case VK_END: Select(last, true); break;
    default: SetMsgHandled(FALSE); break;  // Escape, Enter and the rest are the dialog's
  }
}

void STabCtrlEx::OnDestroy() {
  if (m_scrollView) {
    DestroyChild(m_scrollView);  // sends it the destroy message first
    m_scrollView = nullptr;
  }
  // The list holds plain pointers to the view's children, so it is emptied without deleting them
  // once the view has been destroyed.
  pages_.clear();
  STabCtrl::OnDestroy();
}

}  // namespace SOUI
