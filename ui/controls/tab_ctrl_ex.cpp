#include "ui/controls/tab_ctrl_ex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/kit/named_values.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/xml_util.h"
#include "platform/os/debug_output.h"

namespace SOUI {

namespace {

// Decimal or "0x" hexadecimal; 0 when the value does not parse.
int IntOrZero(const SStringW& v) {
  int n = 0;
  return attr::ParseInt(v, &n) ? n : 0;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long half = (p >= 0) == (c > 0) ? std::llabs(c) / 2 : -std::llabs(c) / 2;
  return static_cast<int>((p + half) / c);
}

}  // namespace

// ---------------------------------------------------------------- STabPageEx

STabPageEx::STabPageEx() : m_title(this) {}

HRESULT STabPageEx::OnAttrTitle(const SStringW& v, BOOL) {
  m_title.SetOwner(this);
  m_title.SetText(SNamedString::Resolve(v));
  return S_OK;
}

HRESULT STabPageEx::OnAttrIconIndex(const SStringW& v, BOOL) {
  m_iconIndex = IntOrZero(v);
  return S_OK;
}

BOOL STabPageEx::OnUpdateToolTip(CPoint, SwndToolTipInfo&) { return FALSE; }

BOOL STabPageEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == UM_SETLANGUAGE) m_title.TranslateText();
  return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
}

// ---------------------------------------------------------------- STabCtrlEx

STabCtrlEx::STabCtrlEx() {
  focusable_ = TRUE;
  eventSet_.addEvent(EVENTID(EventTabSelChanging));
  eventSet_.addEvent(EVENTID(EventTabSelChanged));
  eventSet_.addEvent(EVENTID(EventTabItemHover));
  eventSet_.addEvent(EVENTID(EventTabItemLeave));
}

HRESULT STabCtrlEx::Relayout(BOOL loading) {
  if (!loading) RequestRelayout();
  return S_OK;
}

HRESULT STabCtrlEx::OnAttrCurSel(const SStringW& v, BOOL) {
  m_curSel = IntOrZero(v);
  return S_OK;
}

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
  m_tabWidth = wh[0];
  tabHeight_ = wh[1];
  m_baseTabWidth = MulDiv(wh[0], scale, 100);
  baseTabHeight_ = MulDiv(wh[1], scale, 100);
  return Relayout(loading);
}

HRESULT STabCtrlEx::OnAttrTabWidth(const SStringW& v, BOOL loading) {
  m_tabWidth = IntOrZero(v);
  m_baseTabWidth = MulDiv(m_tabWidth, GetScale(), 100);
  baseTabHeight_ = tabHeight_;
  return Relayout(loading);
}

HRESULT STabCtrlEx::OnAttrTabHeight(const SStringW& v, BOOL loading) {
  tabHeight_ = IntOrZero(v);
  baseTabHeight_ = MulDiv(tabHeight_, GetScale(), 100);
  m_baseTabWidth = m_tabWidth;
  return Relayout(loading);
}

HRESULT STabCtrlEx::OnAttrTabPos(const SStringW& v, BOOL) {
  m_tabPos = IntOrZero(v);
  return S_OK;
}

HRESULT STabCtrlEx::OnAttrTabInterSize(const SStringW& v, BOOL) {
  m_tabInterSize = IntOrZero(v);
  return S_OK;
}

HRESULT STabCtrlEx::OnAttrIconX(const SStringW& v, BOOL) { m_iconX = IntOrZero(v); return S_OK; }
HRESULT STabCtrlEx::OnAttrIconY(const SStringW& v, BOOL) { iconY_ = IntOrZero(v); return S_OK; }
HRESULT STabCtrlEx::OnAttrTextX(const SStringW& v, BOOL) { m_textX = IntOrZero(v); return S_OK; }
HRESULT STabCtrlEx::OnAttrTextY(const SStringW& v, BOOL) { textY_ = IntOrZero(v); return S_OK; }

HRESULT STabCtrlEx::OnAttrTextDir(const SStringW& v, BOOL) {
  if (v == L"hori" || v == L"horizontal") m_textVertical = false;
  else if (v == L"vert" || v == L"vertical") m_textVertical = true;
  else return E_INVALIDARG;
  return S_OK;
}

void STabCtrlEx::OnScaleChanged(int scale) {
  SWindow::OnScaleChanged(scale);
  m_tabWidth = MulDiv(m_baseTabWidth, scale, 100);
  tabHeight_ = MulDiv(baseTabHeight_, scale, 100);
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
    m_curSel = -1;
    return FALSE;
  }
  InsertChild(m_scrollView);
  if (pugi::xml_node style = node.child("socrollviewStyle")) m_scrollView->InitFromXml(style);
  else m_scrollView->SSendMessage(WM_CREATE);
  m_scrollView->SetAttribute(L"viewSize", L"-1,-1", TRUE);
  m_scrollView->SetAttribute(L"layout", L"vbox", TRUE);
  m_scrollView->GetEventSet()->subscribeEvent<EventScrollViewOriginChanged>(
      Subscriber(&STabCtrlEx::OnScrollOriginChanged, this));

  if (pugi::xml_node pages = node.child("pages")) {
    for (pugi::xml_node c : pages.children()) {
      if (c.type() == pugi::node_element) InsertItem(c, -1, true);
    }
  }
  if (m_curSel == -1 || m_curSel >= GetItemCount()) m_curSel = 0;
  if (m_pages.empty()) m_curSel = -1;

  if (ISkinObj* skin = GetSkinAtScale(m_tabSkin)) {
    CSize sz = skin->GetSkinSize();
    if (m_tabWidth == -1) m_tabWidth = sz.cx;
    if (tabHeight_ == -1) tabHeight_ = sz.cy;
  }
  return TRUE;
}

int STabCtrlEx::InsertItem(pugi::xml_node node, int position, bool loading) {
  if (!m_scrollView || std::strcmp(node.name(), "pageex") != 0) return -1;
  if (position < 0 || position > GetItemCount()) position = GetItemCount();
  auto* page = new STabPageEx;
  // The view stacks its children in order: keep that order the list's.
  SWindow* after = position == 0 ? ICWND_FIRST : m_pages[position - 1];
  m_scrollView->InsertChild(page, after);
  page->InitFromXml(node);
  page->SetVisible(TRUE, FALSE);
  m_pages.insert(m_pages.begin() + position, page);
  if (loading) return position;

  UpdateChildrenPosition();
  if (m_curSel >= position) ++m_curSel;
  InvalidateRect(GetStripRect());
  if (m_curSel == -1) Select(position, true);
  return position;
}

int STabCtrlEx::InsertItem(const wchar_t* xml, int position) {
  pugi::xml_document doc;
  std::string text = SStringW(xml ? xml : L"").ToUtf8();
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return -1;
  pugi::xml_node first = doc.document_element();
  if (!first) return -1;
  return InsertItem(first, position, false);
}

bool STabCtrlEx::Select(int index, bool scroll) {
  if (index < 0 || index >= GetItemCount()) return false;
  if (index == m_curSel) {
    if (!m_autoItemHead) return false;
    Apply(index, scroll);
    return true;
  }
  EventTabSelChanging changing(this);
  changing.uOldSel = m_curSel;
  changing.uNewSel = index;
  FireEvent(changing);
  if (changing.bCancel) return false;
  int old = m_curSel;
  Apply(index, scroll);
  EventTabSelChanged changed(this);
  changed.uOldSel = old;
  changed.uNewSel = index;
  FireEvent(changed);
  return true;
}

void STabCtrlEx::Apply(int index, bool scroll) {
  InvalidateItem(m_curSel);
  m_curSel = index;
  InvalidateItem(m_curSel);
  if (scroll && m_scrollView) {
    // Our own scrolling must not come back as a selection by hand.
    SEventSet* events = m_scrollView->GetEventSet();
    bool wasMuted = events->isMuted();
    events->setMutedState(true);
    m_scrollView->SetViewOrigin(CPoint(0, GetPageOffset(index)));
    events->setMutedState(wasMuted);
  }
}

int STabCtrlEx::GetPageOffset(int index) const {
  int sum = 0;
  for (int i = 0; i < index && i < GetItemCount(); ++i) sum += m_pages[i]->GetPageHeight();
  return sum;
}

bool STabCtrlEx::OnScrollOriginChanged(EventArgs* evt) {
  auto* e = static_cast<EventScrollViewOriginChanged*>(evt);
  int y = e->ptNewOrigin.y;
  int sum = 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    sum += m_pages[i]->GetPageHeight();
    if (y < sum) {
      Select(i, false);
      break;
    }
  }
  return true;
}

CRect STabCtrlEx::GetStripRect() const {
  CRect rc = GetClientRect();
  return CRect(rc.left, rc.top, rc.left + m_tabWidth, rc.bottom);
}

CRect STabCtrlEx::GetPagesRect() const {
  CRect rc = GetClientRect();
  return CRect(std::min<int>(rc.right, rc.left + std::max(0, m_tabWidth)), rc.top, rc.right, rc.bottom);
}

CRect STabCtrlEx::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount()) return CRect();
  CRect rc = GetClientRect();
  CRect item(rc.left, rc.top, rc.left + m_tabWidth, rc.top + tabHeight_);
  item.OffsetRect(0, index * (tabHeight_ + m_tabInterSize) + m_tabPos);
  return item & GetStripRect();
}

int STabCtrlEx::HitTest(CPoint pt) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemRect(i).PtInRect(pt)) return i;
  return -1;
}

int STabCtrlEx::GetIconState(int index) const {
  STabPageEx* page = GetItem(index);
  if (!page) return -1;
  return page->GetIconIndex() == -1 ? index : page->GetIconIndex();
}

void STabCtrlEx::InvalidateItem(int index) {
  CRect rc = GetItemRect(index);
  if (!rc.IsRectEmpty()) InvalidateRect(rc);
}

void STabCtrlEx::UpdateChildrenPosition() {
  layoutDirty_ = false;
  if (!m_scrollView) return;
  CRect area = GetPagesRect();
  m_scrollView->Move(area);
  for (STabPageEx* page : m_pages) {
    CSize d = page->GetDesiredSize(area.Width(), area.Height());
    page->SetPageHeight(d.cy);
  }
  if (!m_pages.empty() && m_pages.back()->GetPageHeight() < area.Height()) {
    // A short last page is stretched so that it too can come to the top.
    STabPageEx* last = m_pages.back();
    last->SetAttribute(L"height", SStringW(std::to_wstring(area.Height()).c_str()), TRUE);
    last->SetPageHeight(area.Height());
  }
  m_scrollView->UpdateChildrenPosition();
}

BOOL STabCtrlEx::OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo) {
  int hit = HitTest(pt);
  if (hit < 0) return FALSE;
  SStringW tip = m_pages[hit]->GetToolTipText();
  if (tip.IsEmpty()) return FALSE;
  tipInfo.swnd = swnd_;
  tipInfo.dwCookie = static_cast<DWORD>(hit);
  tipInfo.rcTarget = GetItemRect(hit);
  tipInfo.strTip = tip;
  return TRUE;
}

// ---------------------------------------------------------------- painting

void STabCtrlEx::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  rt->PushClipRect(GetStripRect());
  ISkinObj* inter = GetSkinAtScale(tabInterSkin_);
  for (int i = 0; i < GetItemCount(); ++i) {
    CRect rc = GetItemRect(i);
    if (rc.IsRectEmpty()) continue;
    DWORD state = i == m_curSel ? 2 : i == m_hover ? 1 : 0;
    if (i > 0 && inter) {
      CRect gap(rc.left, rc.top - m_tabInterSize, rc.right, rc.top);
      inter->DrawByIndex(rt, gap, 0);
    }
    DrawItem(rt, rc, i, state);
  }
  rt->PopClip();
  if (ISkinObj* frame = GetSkinAtScale(frameSkin_)) frame->DrawByIndex(rt, GetPagesRect(), 0);
  if (IsFocused() && focusable_ && drawFocusRect_ && m_curSel >= 0) {
    CRect rc = GetItemRect(m_curSel);
    rc.DeflateRect(2, 2);
    DrawDefFocusRect(rt, rc);
  }
  AfterPaint(rt, painter);
}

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
  int st = (state == 2 || state == 4 || state == 6) ? 2 : static_cast<int>(state & 1);
  if (ISkinObj* skin = GetSkinAtScale(m_tabSkin)) skin->DrawByIndex(rt, rc, std::min(st, skin->GetStates() - 1));
  COLORREF oldColor = rt->SetTextColor(GetTextColor(st));

  if (ISkinObj* icons = GetSkinAtScale(iconSkin_)) {
    CSize sz = icons->GetSkinSize();
    CRect ir(CPoint(rc.left + m_iconX, rc.top + iconY_), sz);
    icons->DrawByIndex(rt, ir, GetIconState(index));
  }

  SStringW text = m_pages[index]->GetTitle();
  if (m_textX != -1 && textY_ != -1) {
    CPoint at(rc.left + m_textX, rc.top + textY_);
    if (m_textVertical) DrawVerticalText(rt, text, at);
    else rt->TextOut(at.x, at.y, text, -1);
  } else {
    CRect box = rc;
    UINT format = GetTextFormat();
    if (textY_ != -1) {
      box.top += textY_;
      format &= DT_CENTER | DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS;
    } else if (m_textX != -1) {
      box.left += m_textX;
      format &= DT_VCENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS;
    }
    if (m_textVertical) {
      CSize sz = MeasureVerticalText(rt, text);
      DrawVerticalText(rt, text, CPoint(box.left + (box.Width() - sz.cx) / 2, box.top + (box.Height() - sz.cy) / 2));
    } else {
      rt->DrawText(text, -1, &box, format);
    }
  }
  rt->SetTextColor(oldColor);
}

// ---------------------------------------------------------------- input

void STabCtrlEx::OnLButtonDown(UINT flags, CPoint pt) {
  SWindow::OnLButtonDown(flags, pt);
  Select(HitTest(pt), true);
}

void STabCtrlEx::UpdateHover(int hit) {
  if (hit == m_hover) return;
  int old = m_hover;
  m_hover = hit;
  if (old != -1) {
    if (old != m_curSel) InvalidateItem(old);
    EventTabItemLeave leave(this);
    leave.iLeave = old;
    FireEvent(leave);
  }
  if (m_hover != -1) {
    if (m_hover != m_curSel) InvalidateItem(m_hover);
    EventTabItemHover hover(this);
    hover.iHover = m_hover;
    FireEvent(hover);
  }
}

void STabCtrlEx::OnMouseMove(UINT, CPoint pt) { UpdateHover(HitTest(pt)); }

void STabCtrlEx::OnMouseLeave() {
  SWindow::OnMouseLeave();
  UpdateHover(-1);
}

void STabCtrlEx::OnKeyDown(UINT ch, UINT, UINT) {
  int last = GetItemCount() - 1;
  switch (ch) {
    case VK_LEFT:
    case VK_UP:
      if (m_curSel - 1 < 0 || !Select(m_curSel - 1, true)) Select(last, true);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      if (!Select(m_curSel + 1, true)) Select(0, true);
      break;
    case VK_HOME: Select(0, true); break;
    case VK_END: Select(last, true); break;
    default: break;
  }
}

void STabCtrlEx::OnDestroy() {
  if (m_scrollView) {
    DestroyChild(m_scrollView);  // sends it the destroy message first
    m_scrollView = nullptr;
  }
  m_pages.clear();
  SWindow::OnDestroy();
}

}  // namespace SOUI
