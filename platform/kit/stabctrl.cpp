/*
 * Keeps a list of pages, shows the one at curSel_, and draws and handles the strip of tabs that
 * switches between them. pages_ only orders the pages: the element tree owns them, so adding and
 * removing touches both. Clicks and arrow keys go through SetCurSel, which asks with one event,
 * switches, and reports with another. Painting and hit testing both take a tab's place from
 * GetItemRect, so what is drawn is what reacts.
 */
#include "platform/kit/stabctrl.h"

#include "platform/kit/named_values.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/xml_util.h"

namespace SOUI {

HRESULT STabPage::OnAttrTitle(const SStringW& v, BOOL) {
  title_.SetOwner(this);
  title_.SetText(SNamedString::Resolve(v));
  return S_OK;
}

BOOL STabPage::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == UM_SETLANGUAGE) title_.TranslateText();
  return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
}

STabCtrl::STabCtrl() {
  focusable_ = TRUE;
  eventSet_.addEvent(EVENTID(EventTabSelChanging));
  eventSet_.addEvent(EVENTID(EventTabSelChanged));
  eventSet_.addEvent(EVENTID(EventTabItemHover));
  eventSet_.addEvent(EVENTID(EventTabItemLeave));
}

HRESULT STabCtrl::OnAttrTabAlign(const SStringW& v, BOOL loading) {
  if (v.CompareNoCase(L"left") == 0) left_ = true;
  else if (v.CompareNoCase(L"top") == 0) left_ = false;
  else return E_INVALIDARG;
  return LayoutChanged(loading);
}

int STabCtrl::OnCreate(void*) {
  if ((left_ ? tabWidth_ : tabHeight_).value <= 0.f) focusable_ = FALSE;
  return 0;
}

BOOL STabCtrl::CreateChildren(pugi::xml_node node) {
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    if (NameIs(c, "page")) {
      // While the flag is set InsertItem leaves curSel_ alone. Otherwise a "curSel" of 2 would
      // become 3 as soon as the second page, at index 1, was put in.
      loadingPages_ = true;
      InsertItem(c, -1);
      loadingPages_ = false;
      // The mark makes the base class's CreateChildren pass over the page, which would otherwise
      // build it a second time.
      MarkXmlNodeConsumed(c);
    }
  }
  if (!SWindow::CreateChildren(node)) return FALSE;
  // A selection past the end falls back to the last page, and to -1 with no pages; a negative one
  // becomes 0 if there is a page.
  if (curSel_ >= GetItemCount()) curSel_ = GetItemCount() - 1;
  if (curSel_ < 0 && GetItemCount() > 0) curSel_ = 0;
  ShowPage(curSel_);
  return TRUE;
}

int STabCtrl::InsertItem(pugi::xml_node node, int index) {
  if (!NameIs(node, "page")) return -1;
  auto* page = new STabPage;
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  // The page joins the tree before its XML is read, so that its title and children find the
  // inherited translation context.
  InsertChild(page);
  page->InitFromXml(node);
  pages_.insert(pages_.begin() + index, page);
  if (loadingPages_) return index;  // "curSel" is settled once all are loaded
  // A page put at or before the current one moves that one up: with curSel_ 1, inserting at 0
  // makes it 2 and the same page stays shown. The first page of an empty control is excepted, as
  // curSel_ may already be 0.
  if (curSel_ >= index && GetItemCount() > 1) ++curSel_;
  if (curSel_ < 0) curSel_ = index;
  ShowPage(curSel_);
  Invalidate();
  return index;
}

int STabCtrl::InsertItem(const wchar_t* xml, int index) {
  pugi::xml_document doc;
  std::string text = SStringW(xml).ToUtf8();
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return -1;
  return InsertItem(doc.document_element(), index);
}

BOOL STabCtrl::RemoveItem(int index) {
  STabPage* page = GetItem(index);
  if (!page) return FALSE;
  pages_.erase(pages_.begin() + index);
  // A page need not be a child of the control itself (see STabCtrlEx).
  page->GetParent()->DestroyChild(page);
  RequestRelayout();
  // Keeps the same page selected if an earlier one went. If the current one went, its successor
  // has the same index, and only when it was the last does the selection step back: with 3 pages
  // and curSel_ 2, removing 2 gives 1.
  if (curSel_ > index || curSel_ >= GetItemCount()) --curSel_;
  if (curSel_ < 0 && GetItemCount() > 0) curSel_ = 0;
  ShowPage(curSel_);
  Invalidate();
  return TRUE;
}

void STabCtrl::RemoveAllItems() {
  while (!pages_.empty()) RemoveItem(GetItemCount() - 1);
  curSel_ = -1;
}

STabPage* STabCtrl::GetPage(const wchar_t* name) const { return GetItem(GetPageIndex(name)); }

int STabCtrl::GetPageIndex(const wchar_t* name) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (pages_[i]->GetName() == name) return i;
  return -1;
}

void STabCtrl::ShowPage(int index) {
  for (int i = 0; i < GetItemCount(); ++i) pages_[i]->SetVisible(i == index, FALSE);
  Invalidate();
}

BOOL STabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount() || index == curSel_) return FALSE;
  // Handlers of this event still see the old curSel_; a set bCancel leaves the selection as it
  // was.
  EventTabSelChanging changing(this);
  changing.uOldSel = curSel_;
  changing.uNewSel = index;
  FireEvent(changing);
  if (changing.bCancel) return FALSE;
  int old = curSel_;
  curSel_ = index;
  ShowPage(index);
  RequestRelayout();
  EventTabSelChanged changed(this);
  changed.uOldSel = old;
  changed.uNewSel = index;
  FireEvent(changed);
  return TRUE;
}

BOOL STabCtrl::SetCurSel(const wchar_t* pageName) { return SetCurSel(GetPageIndex(pageName)); }

CRect STabCtrl::StripRect() const {
  CRect rc = GetClientRect();
  int scale = GetScale();
  if (left_) rc.right = std::min(rc.right, rc.left + tabWidth_.toPixelSize(scale));
  else rc.bottom = std::min(rc.bottom, rc.top + tabHeight_.toPixelSize(scale));
  return rc;
}

CRect STabCtrl::GetChildrenLayoutRect() const {
  CRect rc = SWindow::GetChildrenLayoutRect();
  CRect strip = StripRect();
  if (left_) rc.left = std::max(rc.left, strip.right);
  else rc.top = std::max(rc.top, strip.bottom);
  return rc;
}

void STabCtrl::UpdateChildrenPosition() {
  layoutDirty_ = false;
  CRect area = GetChildrenLayoutRect();
  // Pages fill the page area; other children use the usual layout.
  for (SWindow* c : children_) {
    if (c->IsClass(STabPage::GetClassName())) c->Move(area);
  }
  // A second pass with the pages left out of prev, so positions relative to the previous sibling
  // count from the last visible child that is not a page.
  CRect prev;
  bool hasPrev = false;
  for (SWindow* c : children_) {
    if (c->IsClass(STabPage::GetClassName())) continue;
    CRect r = CalcChildPosRect(c, area, prev, hasPrev);
    c->Move(r);
    if (c->IsVisible()) prev = r, hasPrev = true;
  }
}

CRect STabCtrl::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount()) return CRect();
  CRect strip = StripRect();
  int scale = GetScale();
  int w = tabWidth_.toPixelSize(scale), h = tabHeight_.toPixelSize(scale);
  if (w <= 0 || h <= 0) return CRect();
  CRect r;
  if (left_) {
    int top = strip.top + tabPos_ + index * (h + tabInter_);
    r = CRect(strip.left, top, strip.right, top + h);
  } else {
    // Tabs sit one step of w + tabInter_ apart: with w 80, a gap of 4 and tabPos_ 10, tab 2 starts
    // 10 + 2 * 84 = 178 pixels into the strip.
    int left = strip.left + tabPos_ + index * (w + tabInter_);
    r = CRect(left, strip.top, left + w, strip.bottom);
  }
  // Clipped to the strip: a tab wholly beyond it comes back empty, so it is neither painted nor
  // hit.
  return r & strip;
}

int STabCtrl::HitTest(CPoint pt) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemRect(i).PtInRect(pt)) return i;
  return -1;
}

void STabCtrl::OnLButtonDown(UINT, CPoint pt) {
  if (focusable_) SetFocus();
  int hit = HitTest(pt);
  if (hit >= 0) SetCurSel(hit);
}

void STabCtrl::OnMouseMove(UINT, CPoint pt) {
  int hit = HitTest(pt);
  if (hit == hover_) return;
  if (hover_ >= 0) {
    EventTabItemLeave evt(this);
    evt.iLeave = hover_;
    FireEvent(evt);
  }
  hover_ = hit;
  if (hover_ >= 0) {
    EventTabItemHover evt(this);
    evt.iHover = hover_;
    FireEvent(evt);
  }
  Invalidate();
}

void STabCtrl::OnMouseLeave() {
  SWindow::OnMouseLeave();
  if (hover_ >= 0) {
    EventTabItemLeave evt(this);
    evt.iLeave = hover_;
    FireEvent(evt);
    hover_ = -1;
    Invalidate();
  }
}

void STabCtrl::OnKeyDown(UINT ch, UINT, UINT) {
  bool prev = ch == (left_ ? VK_UP : VK_LEFT), next = ch == (left_ ? VK_DOWN : VK_RIGHT);
  // At either end an arrow key still counts as handled but changes nothing; keys other than the
  // two arrows are handed back as unhandled.
  if (prev && curSel_ > 0) SetCurSel(curSel_ - 1);
  else if (next && curSel_ + 1 < GetItemCount()) SetCurSel(curSel_ + 1);
  else if (!prev && !next) SetMsgHandled(FALSE);
}

void STabCtrl::DrawItem(IRenderTarget* rt, const CRect& rc, int index, DWORD state) {
  if (ISkinObj* skin = GetSkinAtScale(tabSkinName_)) {
    int idx = (state & WndState_Check) ? 2 : (state & WndState_Hover) ? 1 : 0;
    // A skin with fewer states than needed falls back to its last one, so one with 2 states draws
    // the current tab with state 1.
    skin->DrawByIndex(rt, rc, std::min(idx, skin->GetStates() - 1));
  } else if (state & WndState_Check) {
    rt->FillSolidRect(rc, RGBA(0xE0, 0xE8, 0xF8, 0xFF));
  }
  CRect text = rc;
  if (ISkinObj* icons = GetSkinAtScale(iconSkinName_)) {
    CSize sz = icons->GetSkinSize();
    int icon = pages_[index]->GetIconIndex() >= 0 ? pages_[index]->GetIconIndex() : index;
    CRect ir(rc.left + iconX_, rc.top + iconY_, rc.left + iconX_ + sz.cx, rc.top + iconY_ + sz.cy);
    icons->DrawByIndex(rt, ir, icon);
    text.left = ir.right;
  }
  UINT fmt = DT_SINGLELINE | DT_END_ELLIPSIS;
  // A set text-x counts from the tab's edge, not from the icon, and drops the horizontal
  // alignment.
  if (textX_ >= 0) text.left = rc.left + textX_;
  else fmt |= textAlign_ & (DT_CENTER | DT_RIGHT);
  if (textY_ >= 0) text.top = rc.top + textY_;
  else fmt |= DT_VCENTER;
  rt->DrawText(pages_[index]->GetTitle(), -1, &text, fmt);
}

void STabCtrl::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  if (ISkinObj* frame = GetSkinAtScale(frameSkinName_)) frame->DrawByIndex(rt, GetChildrenLayoutRect(), 0);
  for (int i = 0; i < GetItemCount(); ++i) {
    CRect r = GetItemRect(i);
    if (r.IsRectEmpty()) continue;
    DWORD st = (i == curSel_ ? WndState_Check : 0) | (i == hover_ ? WndState_Hover : 0);
    DrawItem(rt, r, i, st);
  }
  if (IsFocused() && focusable_ && drawFocusRect_ && curSel_ >= 0 && !GetItemRect(curSel_).IsRectEmpty()) {
    CRect focus = GetItemRect(curSel_);
    focus.DeflateRect(focusInset_, focusInset_);
    DrawDefFocusRect(rt, focus);
  }
  AfterPaint(rt, painter);
}

}  // namespace SOUI
