/*
 * Implements the base element of the tree: building it from XML, laying it out, painting it and
 * handling its messages. InitFromXml applies the attributes, sends WM_CREATE and then builds the
 * children. RequestRelayout only notifies the container; Move stores a rectangle and places the
 * subtree through UpdateChildrenPosition. ProcessSwndMessage turns message numbers into virtual
 * handlers, and FireEvent carries events up the owners. Elements own their children by raw pointer
 * and are also listed in a handle map, which shows whether a handler has deleted the element.
 * Rectangles are in the container's coordinates, not the parent's.
 */
#include "platform/kit/swindow.h"

#include <strings.h>

#include <cstring>

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "platform/kit/kit_cursor.h"
#include "platform/kit/named_id.h"
#include "platform/kit/named_values.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/ui_def.h"
#include "platform/kit/xml_util.h"
#include "platform/os/debug_output.h"

namespace SOUI {
namespace {

std::unordered_map<SWND, SWindow*>& SwndMap() {
  static std::unordered_map<SWND, SWindow*> m;
  return m;
}
// Starts at 1 because 0 means no element. Numbers are not handed back when an element dies, so an
// old handle finds nothing instead of a stranger.
SWND g_nextSwnd = 1;

// Both axes share the codes: 0 is the near edge, 1 the middle, 2 the far edge and -1 an unknown
// word, which the callers refuse.
int ParseGravity(const SStringW& v) {
  if (v.EqualsNoCase(L"left") || v.EqualsNoCase(L"top")) return 0;
  if (v.EqualsNoCase(L"center") || v.EqualsNoCase(L"middle")) return 1;
  if (v.EqualsNoCase(L"right") || v.EqualsNoCase(L"bottom")) return 2;
  return -1;
}

// The result holds four thicknesses in left, top, right and bottom order, not a rectangle; its
// Width() means nothing.
CRect ToPixels(const SLayoutSize s[4], int scale) {
  return CRect(s[0].toPixelSize(scale), s[1].toPixelSize(scale), s[2].toPixelSize(scale), s[3].toPixelSize(scale));
}

// Turns one pos value into a coordinate on one axis. Between edges 100 and 300 at scale 100, a
// normal value of 10 pixels gives 110, or 290 with minus; 25 percent gives 150, or 250 with minus;
// a centre value of 10 gives 210.
int ResolvePos(const PosItem& p, int nearEdge, int farEdge, int prevNear, int prevFar, bool hasPrev, int scale) {
  int off = p.offset.toPixelSize(scale);
  int signedOff = p.minus ? -off : off;
  switch (p.type) {
    case PosType::normal: return p.minus ? farEdge - off : nearEdge + off;
    case PosType::center: return (nearEdge + farEdge) / 2 + signedOff;
    case PosType::percent: {
      int part = static_cast<int>((farEdge - nearEdge) * p.offset.value / 100.f);
      return p.minus ? farEdge - part : nearEdge + part;
    }
    // Without a previous sibling both prev types count from the near edge.
    case PosType::prevNear: return (hasPrev ? prevNear : nearEdge) + signedOff;
    case PosType::prevFar: return (hasPrev ? prevFar : nearEdge) + signedOff;
    // Positions against the next sibling are not laid out; they count from the near edge.
    case PosType::nextNear:
    case PosType::nextFar:
    case PosType::size: return nearEdge + signedOff;
  }
  return nearEdge;
}

SStringW UnescapeText(const SStringW& v) {
  SStringW s = v;
  s.Replace(L"\\n", L"\n");
  s.Replace(L"\\t", L"\t");
  return s;
}

}  // namespace

SWindow::SWindow() : swnd_(g_nextSwnd++) { SwndMap()[swnd_] = this; }

// Unlinks each child before deleting it, so that the child does not reach back into a
// half-destroyed parent. No WM_DESTROY is sent from here; DestroyChild does that while the object
// is still whole.
SWindow::~SWindow() {
  for (SWindow* c : children_) {
    c->parent_ = nullptr;
    delete c;
  }
  children_.clear();
  if (container_) container_->OnSwndDestroyed(this);
  SwndMap().erase(swnd_);
}

// Answers null for an element that is gone, which is how ProcessSwndMessage and FireEvent find out
// that a handler deleted theirs.
SWindow* SWindow::GetWindowFromSwnd(SWND swnd) {
  auto it = SwndMap().find(swnd);
  return it == SwndMap().end() ? nullptr : it->second;
}

void SWindow::ReportMissing(const wchar_t* name) {
  OutputDebugStringW((SStringW(L"kit: no element named ") + name + L"\n").c_str());
}

void SWindow::ReportWrongClass(const wchar_t* name, const wchar_t* cls) {
  OutputDebugStringW((SStringW(L"kit: element ") + name + L" is not a " + cls + L"\n").c_str());
}

// ---------------------------------------------------------------- tree

SWindow* SWindow::GetRoot() const {
  const SWindow* w = this;
  while (w->parent_) w = w->parent_;
  return const_cast<SWindow*>(w);
}

SWindow* SWindow::GetChild(int index) const {
  return index >= 0 && index < GetChildrenCount() ? children_[index] : nullptr;
}

SWindow* SWindow::GetWindow(int code) const {
  switch (code) {
    case GSW_FIRSTCHILD: return children_.empty() ? nullptr : children_.front();
    case GSW_LASTCHILD: return children_.empty() ? nullptr : children_.back();
    case GSW_PARENT: return parent_;
    case GSW_OWNER: return GetOwner();
    case GSW_PREVSIBLING:
    case GSW_NEXTSIBLING: {
      if (!parent_) return nullptr;
      auto& sib = parent_->children_;
      auto it = std::find(sib.begin(), sib.end(), this);
      if (code == GSW_PREVSIBLING) return it == sib.begin() ? nullptr : *(it - 1);
      return (it + 1) == sib.end() ? nullptr : *(it + 1);
    }
  }
  return nullptr;
}

// Takes over the child, which must come from new because the destructor and DestroyChild delete
// it. An after that is not a child here puts the new one last.
void SWindow::InsertChild(SWindow* child, SWindow* after) {
  if (!child || child == this) return;
  // Also done when the parent is this one, so inserting a present child again moves it instead of
  // listing it twice.
  if (child->parent_) child->parent_->RemoveChild(child);
  child->parent_ = this;
  if (after == ICWND_LAST) {
    children_.push_back(child);
  } else if (after == ICWND_FIRST) {
    children_.insert(children_.begin(), child);
  } else {
    auto it = std::find(children_.begin(), children_.end(), after);
    children_.insert(it == children_.end() ? it : it + 1, child);
  }
  // Hands the container to the whole subtree, which needs it for scale, focus, timers and
  // repainting.
  child->SetContainer(container_);
  RequestRelayout();
}

// Only unlinks: the caller then owns the child and must delete or insert it.
BOOL SWindow::RemoveChild(SWindow* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return FALSE;
  if (container_) {
    // The container forgets focus, hover and capture inside the subtree.
    std::deque<SWindow*> todo{child};
    // Walked before the link is cut, level by level, as a focused element may sit at any depth.
    while (!todo.empty()) {
      SWindow* w = todo.front();
      todo.pop_front();
      container_->OnSwndDestroyed(w);
      for (SWindow* c : w->children_) todo.push_back(c);
    }
  }
  children_.erase(it);
  child->parent_ = nullptr;
  child->SetContainer(nullptr);
  RequestRelayout();
  Invalidate();
  return TRUE;
}

BOOL SWindow::DestroyChild(SWindow* child) {
  if (!child || child->parent_ != this) return FALSE;
  // Sent while the child still hangs in the tree, so its handlers can reach their parents and its
  // event can bubble up.
  child->SSendMessage(WM_DESTROY);
  RemoveChild(child);
  delete child;
  return TRUE;
}

void SWindow::DestroyAllChildren() {
  while (!children_.empty()) DestroyChild(children_.back());
}

BOOL SWindow::IsDescendant(const SWindow* ancestor) const {
  for (const SWindow* w = parent_; w; w = w->parent_)
    if (w == ancestor) return TRUE;
  return FALSE;
}

// Searches breadth-first, so the match nearest to this element wins over deeper ones of the same
// name. The element itself is not tested. A negative depth sets no limit, 1 looks at direct
// children only and 0 finds nothing.
SWindow* SWindow::FindChildByName(const wchar_t* name, int depth) const {
  if (!name || !*name) return nullptr;
  std::deque<std::pair<const SWindow*, int>> todo{{this, 0}};
  while (!todo.empty()) {
    auto [w, level] = todo.front();
    todo.pop_front();
    if (depth >= 0 && level >= depth) continue;
    for (SWindow* c : w->children_) {
      if (c->name_ == name) return c;
      todo.push_back({c, level + 1});
    }
  }
  return nullptr;
}

SWindow* SWindow::FindChildByID(int id, int depth) const {
  std::deque<std::pair<const SWindow*, int>> todo{{this, 0}};
  while (!todo.empty()) {
    auto [w, level] = todo.front();
    todo.pop_front();
    if (depth >= 0 && level >= depth) continue;
    for (SWindow* c : w->children_) {
      if (c->id_ == id) return c;
      todo.push_back({c, level + 1});
    }
  }
  return nullptr;
}

void SWindow::SetContainer(ISwndContainer* container) {
  container_ = container;
  for (SWindow* c : children_) c->SetContainer(container);
}

// The new element has no parent yet and belongs to the caller. It is returned even when
// InitFromXml fails.
SWindow* SWindow::CreateWindowFromXml(pugi::xml_node node) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app || !node) return nullptr;
  SWindow* w = app->GetObjectFactoryMgr().CreateWindowByName(Utf8ToW(node.name()));
  if (w) w->InitFromXml(node);
  return w;
}

// Lets a derived class build some nodes itself and leave the rest to SWindow::CreateChildren. The
// mark is an attribute in the loaded document, so InitFromXml has to leave it out when applying
// attributes.
void SWindow::MarkXmlNodeConsumed(pugi::xml_node node) {
  if (node && !node.attribute("_consumed")) node.append_attribute("_consumed") = "1";
}

bool SWindow::IsXmlNodeConsumed(pugi::xml_node node) { return node.attribute("_consumed"); }

BOOL SWindow::CreateChildren(pugi::xml_node node) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return FALSE;
  for (auto child : node.children()) {
    if (child.type() != pugi::node_element || IsXmlNodeConsumed(child)) continue;
    if (NameIs(child, "include")) {
      pugi::xml_document doc;
      // An include stands for the children of the other document's root; the root itself makes no
      // element. One that fails to load is passed over.
      if (app->GetResProviderMgr().LoadXmlDocument(doc, AttrW(child, "src"))) CreateChildren(doc.document_element());
      continue;
    }
    SWindow* w = app->GetObjectFactoryMgr().CreateWindowByName(Utf8ToW(child.name()));
    if (!w) {
      OutputDebugStringW((L"kit: unknown element <" + Utf8ToW(child.name()) + L">\n").c_str());
      continue;
    }
    // OnAttrText looks up the translation context through the parents, so the child must be in the
    // tree before its attributes are read.
    InsertChild(w);
    w->InitFromXml(child);
  }
  return TRUE;
}

BOOL SWindow::CreateChildrenFromXml(const wchar_t* xml) {
  pugi::xml_document doc;
  // The wrapper gives the fragment the single root that a document has, so xml may hold several
  // elements side by side.
  std::string text = "<children>" + SStringW(xml).ToUtf8() + "</children>";
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return FALSE;
  return CreateChildren(doc.document_element());
}

// ---------------------------------------------------------------- attributes

BOOL SWindow::InitFromXml(pugi::xml_node node) {
  if (!node) return FALSE;
  // Three layers are applied in turn and the later one wins: the defaults of the object class, the
  // style named by "class", then the node's own attributes. In another order a style could
  // override what the element states itself.
  pugi::xml_node def = SUiDef::getSingleton().GetObjDefAttr().GetDefAttribute(GetObjectClass());
  for (auto a : def.attributes()) SetAttribute(Utf8ToW(a.name()), Utf8ToW(a.value()), TRUE);
  pugi::xml_attribute cls = FindAttributeNoCase(node, "class");
  if (cls) ApplyStyle(Utf8ToW(cls.value()), TRUE);
  bool hasText = false;
  for (auto a : node.attributes()) {
    if (a == cls || strcmp(a.name(), "_consumed") == 0) continue;
    if (strcasecmp(a.name(), "text") == 0) hasText = true;
    SetAttribute(Utf8ToW(a.name()), Utf8ToW(a.value()), TRUE);
  }
  if (!hasText) {
    // Text between the tags serves only when no text attribute is present; blanks around it, such
    // as the XML's indentation, are dropped.
    SStringW inner = Utf8ToW(node.child_value());
    inner.Trim();
    if (!inner.IsEmpty()) OnAttrText(inner, TRUE);
  }
  // An id written in the XML wins over one looked up from the name.
  if (!idExplicit_ && !name_.IsEmpty()) id_ = SNamedID::String2Value(name_);
  // Attributes are complete at this point, children not yet made. A nonzero answer from OnCreate
  // ends the setup without children.
  if (SSendMessage(WM_CREATE) != 0) return FALSE;
  CreateChildren(node);
  OnInitFinished(node);
  RequestRelayout();
  return TRUE;
}

void SWindow::ApplyStyle(const wchar_t* className, BOOL loading) {
  pugi::xml_node style = SStylePoolMgr::GetStyle(className);
  if (!style) {
    OutputDebugStringW((SStringW(L"kit: no style class ") + className + L"\n").c_str());
    return;
  }
  for (auto a : style.attributes()) {
    // This attribute names the style itself and is not meant for the element.
    if (strcasecmp(a.name(), "name") == 0) continue;
    SetAttribute(Utf8ToW(a.name()), Utf8ToW(a.value()), loading);
  }
}

void SWindow::AfterSetAttribute(BOOL loading, HRESULT hr) {
  // Handlers answer S_OK for a change that needs a repaint, and S_FALSE for one that does not or
  // that has seen to it already.
  if (!loading && hr == S_OK) Invalidate();
}

HRESULT SWindow::LayoutChanged(BOOL loading) {
  // While loading nothing is requested per attribute, as InitFromXml asks for one layout at its
  // end. Later changes also involve the parent, since a new size can move the siblings.
  if (!loading) {
    RequestRelayout();
    if (parent_) parent_->RequestRelayout();
    Invalidate();
  }
  return S_FALSE;
}

HRESULT SWindow::OnAttrID(const SStringW& v, BOOL) {
  int id;
  if (!attr::ParseInt(v, &id)) return E_INVALIDARG;
  id_ = id;
  idExplicit_ = true;
  return S_FALSE;
}

HRESULT SWindow::OnAttrPos(const SStringW& v, BOOL loading) {
  // Parsed into a local, so a malformed value leaves the old position in place.
  SPosition p;
  if (!attr::ParsePosition(v, &p, attr::DefaultUnit())) return E_INVALIDARG;
  pos_ = p;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrSize(const SStringW& v, BOOL loading) {
  SLayoutSize s[2];
  if (!attr::ParseLayoutSize2(v, s, attr::DefaultUnit())) return E_INVALIDARG;
  size_[0] = s[0];
  size_[1] = s[1];
  // The flags tell a written size from the default one; only with them set do the layouts take the
  // value as fixed.
  sizeSet_[0] = sizeSet_[1] = true;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrWidth(const SStringW& v, BOOL loading) {
  SLayoutSize s;
  if (!attr::ParseLayoutSize(v, &s, attr::DefaultUnit())) return E_INVALIDARG;
  size_[0] = s;
  sizeSet_[0] = true;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrHeight(const SStringW& v, BOOL loading) {
  SLayoutSize s;
  if (!attr::ParseLayoutSize(v, &s, attr::DefaultUnit())) return E_INVALIDARG;
  size_[1] = s;
  sizeSet_[1] = true;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrLayout(const SStringW& v, BOOL loading) {
  if (v.EqualsNoCase(L"vbox") || v.EqualsNoCase(L"vertical")) layoutKind_ = LayoutKind::vbox;
  else if (v.EqualsNoCase(L"hbox") || v.EqualsNoCase(L"horizontal")) layoutKind_ = LayoutKind::hbox;
  else if (v.IsEmpty() || v.EqualsNoCase(L"soui") || v.EqualsNoCase(L"absolute")) layoutKind_ = LayoutKind::absolute;
  else return E_INVALIDARG;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrWeight(const SStringW& v, BOOL loading) {
  float w;
  if (!attr::ParseFloat(v, &w) || w < 0) return E_INVALIDARG;
  weight_ = w;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrGravity(const SStringW& v, BOOL loading) {
  int g = ParseGravity(v);
  if (g < 0) return E_INVALIDARG;
  gravity_ = g;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrLayoutGravity(const SStringW& v, BOOL loading) {
  int g = ParseGravity(v);
  if (g < 0) return E_INVALIDARG;
  // The element's own choice, which LayoutLinear prefers to the gravity_ of the parent.
  layoutGravity_ = g;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrExtend(const SStringW& v, BOOL loading) {
  if (!attr::ParseLayoutRect(v, extend_, attr::DefaultUnit())) return E_INVALIDARG;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrMargin(const SStringW& v, BOOL loading) {
  if (!attr::ParseLayoutRect(v, margin_, attr::DefaultUnit())) return E_INVALIDARG;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrPadding(const SStringW& v, BOOL loading) {
  if (!attr::ParseLayoutRect(v, padding_, attr::DefaultUnit())) return E_INVALIDARG;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrInterval(const SStringW& v, BOOL loading) {
  SLayoutSize s;
  if (!attr::ParseLayoutSize(v, &s, attr::DefaultUnit()) || s.value < 0) return E_INVALIDARG;
  interval_ = s;
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrVisible(const SStringW& v, BOOL loading) {
  SetVisible(attr::ParseBool(v), !loading);
  return S_FALSE;
}

HRESULT SWindow::OnAttrEnable(const SStringW& v, BOOL loading) {
  EnableWindow(attr::ParseBool(v), !loading);
  return S_FALSE;
}

HRESULT SWindow::OnAttrClass(const SStringW& v, BOOL loading) {
  ApplyStyle(v, loading);
  return LayoutChanged(loading);
}

HRESULT SWindow::OnAttrFont(const SStringW& v, BOOL loading) {
  SFontDesc f;
  if (!SFontDesc::Parse(v, &f)) return E_INVALIDARG;
  font_ = f;
  fontSet_ = true;
  LayoutChanged(loading);
  return S_OK;
}

HRESULT SWindow::OnAttrAlign(const SStringW& v, BOOL) {
  UINT a;
  if (!attr::ParseTextAlign(v, false, &a)) return E_INVALIDARG;
  // Clears only the horizontal bits, so a vertical alignment set earlier stays.
  textAlign_ = (textAlign_ & ~(DT_CENTER | DT_RIGHT)) | a;
  return S_OK;
}

HRESULT SWindow::OnAttrVAlign(const SStringW& v, BOOL) {
  UINT a;
  if (!attr::ParseTextAlign(v, true, &a)) return E_INVALIDARG;
  textAlign_ = (textAlign_ & ~(DT_VCENTER | DT_BOTTOM)) | a;
  return S_OK;
}

HRESULT SWindow::OnAttrDotted(const SStringW& v, BOOL) {
  dotted_ = attr::ParseBool(v);
  return S_OK;
}

HRESULT SWindow::OnAttrMultiLines(const SStringW& v, BOOL loading) {
  multiLines_ = attr::ParseBool(v);
  LayoutChanged(loading);
  return S_OK;
}

HRESULT SWindow::OnAttrText(const SStringW& v, BOOL loading) {
  // Resolved and unescaped first, translated last, so tr sees the text with real line breaks.
  // rawText_ is kept for translating again on UM_SETLANGUAGE.
  rawText_ = UnescapeText(SNamedString::Resolve(v));
  text_ = tr(rawText_);
  if (!loading) OnContentChanged();
  return S_OK;
}

HRESULT SWindow::OnAttrTip(const SStringW& v, BOOL) {
  tip_ = tr(UnescapeText(SNamedString::Resolve(v)));
  return S_FALSE;
}

BOOL SWindow::OnUpdateToolTip(CPoint, SwndToolTipInfo& tipInfo) {
  if (tip_.IsEmpty()) return FALSE;
  tipInfo.swnd = swnd_;
  // The whole element is one part, hence the constant key and rect_ as target.
  tipInfo.dwCookie = 0;
  tipInfo.rcTarget = rect_;
  tipInfo.strTip = tip_;
  return TRUE;
}

// ---------------------------------------------------------------- geometry

int SWindow::GetScale() const { return container_ ? container_->GetScale() : 100; }

CRect SWindow::GetMargin() const { return ToPixels(margin_, GetScale()); }
CRect SWindow::GetPadding() const { return ToPixels(padding_, GetScale()); }
// Extend lies outside rect_, where LayoutLinear keeps it free, whereas margin and padding are
// taken off inside it, margin first.
CRect SWindow::GetExtend() const { return ToPixels(extend_, GetScale()); }

CRect SWindow::GetClientRect() const {
  CRect rc = rect_;
  rc.DeflateRect(GetMargin());
  // Margins wider than the element leave an empty rectangle, not an inverted one: a span of 0 to 4
  // with margins of 3 becomes 3 to 1, which is set to 3 to 3.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

CRect SWindow::GetChildrenLayoutRect() const {
  CRect rc = GetClientRect();
  rc.DeflateRect(GetPadding());
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

CRect SWindow::GetTextRect() const { return GetChildrenLayoutRect(); }

void SWindow::Move(const CRect& rcIn) {
  CRect rc = rcIn;
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  CRect old = rect_;
  // Repaints the place being left; the call at the end does the new one.
  if (old != rc) Invalidate();
  rect_ = rc;
  if (old.Size() != rc.Size()) {
    SSendMessage(WM_SIZE, 0, MAKELPARAM(rc.Width(), rc.Height()));
    EventSwndSize evt(this);
    evt.szWnd = rc.Size();
    FireEvent(evt);
  }
  // Needed even with an unchanged rectangle, as children may have changed size or visibility; this
  // call carries the layout down the tree.
  UpdateChildrenPosition();
  if (old != rc) Invalidate();
}

void SWindow::Move(int x, int y, int cx, int cy) {
  if (cx < 0) cx = rect_.Width();
  if (cy < 0) cy = rect_.Height();
  Move(CRect(x, y, x + cx, y + cy));
}

bool SWindow::SizeFollowsContent() const {
  if (!parent_) return true;
  if (sizeSet_[0] && size_[0].isSpecified() && sizeSet_[1] && size_[1].isSpecified()) return false;
  // Four pos values place the element whatever it holds, and a parent that
  // wraps its absolute children measures only those placed by two values.
  return !(parent_->layoutKind_ == LayoutKind::absolute && pos_.count == 4);
}

void SWindow::RequestRelayout() {
  layoutDirty_ = true;
  if (container_) container_->OnSwndRelayout();
}

CRect SWindow::CalcChildPosRect(SWindow* child, const CRect& area, const CRect& prev, bool hasPrev) {
  int scale = GetScale();
  const SPosition& p = child->pos_;
  bool haveDesired = false;
  CSize desired;
  // Measures at most once, since GetDesiredSize walks the child's subtree and both axes may ask.
  auto want = [&]() -> CSize {
    if (!haveDesired) {
      desired = child->GetDesiredSize(area.Width(), area.Height());
      haveDesired = true;
    }
    return desired;
  };
  auto sizeOf = [&](int axis, int start, int farEdge) {
    const SLayoutSize& s = child->size_[axis];
    // Without a written size the child fills the area if it has no pos, and takes its desired size
    // if pos gives a corner. In an area from 0 to 300, a child wanting 80 spans 0 to 300 without
    // pos, and 10 to 90 with a left of 10.
    if (!child->sizeSet_[axis]) return p.count == 0 ? farEdge - start : (axis ? want().cy : want().cx);
    if (s.isSpecified()) return s.toPixelSize(scale);
    if (s.isMatchParent()) return farEdge - start;
    return axis ? want().cy : want().cx;
  };
  if (p.count == 0) {
    int x = area.left, y = area.top;
    return CRect(x, y, x + sizeOf(0, x, area.right), y + sizeOf(1, y, area.bottom));
  }
  int x1 = ResolvePos(p.items[0], area.left, area.right, prev.left, prev.right, hasPrev, scale);
  int y1 = ResolvePos(p.items[1], area.top, area.bottom, prev.top, prev.bottom, hasPrev, scale);
  int x2, y2;
  if (p.count == 4) {
    // A size value is an extent from the first corner; the other types are coordinates of their
    // own.
    x2 = p.items[2].type == PosType::size ? x1 + p.items[2].offset.toPixelSize(scale)
                                          : ResolvePos(p.items[2], area.left, area.right, prev.left, prev.right, hasPrev, scale);
    y2 = p.items[3].type == PosType::size ? y1 + p.items[3].offset.toPixelSize(scale)
                                          : ResolvePos(p.items[3], area.top, area.bottom, prev.top, prev.bottom, hasPrev, scale);
  } else {
    x2 = x1 + sizeOf(0, x1, area.right);
    y2 = y1 + sizeOf(1, y1, area.bottom);
  }
  // Far edges that fall before the near ones give an empty rectangle at the first corner.
  return CRect(x1, y1, std::max(x1, x2), std::max(y1, y2));
}

void SWindow::LayoutLinear(const CRect& area, bool vertical) {
  int scale = GetScale();
  int gap = interval_.toPixelSize(scale);
  int mainAvail = vertical ? area.Height() : area.Width();
  struct Item { SWindow* w; CRect ext; int base; float weight; };
  std::vector<Item> items;
  int used = 0;
  float totalWeight = 0;
  for (SWindow* c : children_) {
    if (!c->IsVisible()) continue;
    Item it{c, c->GetExtend(), 0, c->weight_};
    const SLayoutSize& s = c->size_[vertical ? 1 : 0];
    if (s.isSpecified() && c->sizeSet_[vertical ? 1 : 0]) {
      it.base = s.toPixelSize(scale);
    } else if (s.isMatchParent()) {
      // Filling the parent is treated as a weight of 1 from a base of 0, so several such children
      // share the room.
      if (it.weight <= 0) it.weight = 1;
    } else if (it.weight <= 0) {
      CSize d = c->GetDesiredSize(area.Width(), area.Height());
      it.base = vertical ? d.cy : d.cx;
    }
    used += it.base + (vertical ? it.ext.top + it.ext.bottom : it.ext.left + it.ext.right);
    totalWeight += it.weight;
    items.push_back(it);
  }
  if (!items.empty()) used += gap * static_cast<int>(items.size() - 1);
  // Weighted children share what is left over, and give up what is missing
  // (down to nothing) when the fixed sizes do not fit.
  int remain = mainAvail - used;
  // With nobody to give way, the children keep their sizes and run past the far edge.
  if (remain < 0 && totalWeight <= 0) remain = 0;
  int cursor = vertical ? area.top : area.left;
  int given = 0;
  float weightSeen = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    Item& it = items[i];
    int mainSize = it.base;
    if (it.weight > 0 && totalWeight > 0) {
      weightSeen += it.weight;
      // Rounds the running total, not each share, so no pixel is lost: 100 left over for three
      // weights of 1 gives 33, 33 and 34. With -30 for two equal weights, each gives up 15, though
      // a size stops at 0.
      int share = static_cast<int>(remain * weightSeen / totalWeight) - given;
      given += share;
      mainSize = std::max(0, mainSize + share);
    }
    SWindow* c = it.w;
    int axis = vertical ? 0 : 1;
    const SLayoutSize& cs = c->size_[axis];
    int crossNear = vertical ? area.left + it.ext.left : area.top + it.ext.top;
    int crossFar = vertical ? area.right - it.ext.right : area.bottom - it.ext.bottom;
    int crossSize;
    if (cs.isSpecified() && c->sizeSet_[axis]) crossSize = cs.toPixelSize(scale);
    else if (cs.isMatchParent()) crossSize = crossFar - crossNear;
    else {
      CSize d = c->GetDesiredSize(area.Width(), area.Height());
      crossSize = vertical ? d.cx : d.cy;
    }
    // The child's own gravity comes first, then this element's, then the near edge.
    int g = c->layoutGravity_ >= 0 ? c->layoutGravity_ : (gravity_ >= 0 ? gravity_ : 0);
    int crossPos = g == 1 ? (crossNear + crossFar - crossSize) / 2 : g == 2 ? crossFar - crossSize : crossNear;
    cursor += vertical ? it.ext.top : it.ext.left;
    CRect rc = vertical ? CRect(crossPos, cursor, crossPos + crossSize, cursor + mainSize)
                        : CRect(cursor, crossPos, cursor + mainSize, crossPos + crossSize);
    c->Move(rc);
    cursor += mainSize + (vertical ? it.ext.bottom : it.ext.right) + gap;
  }
}

void SWindow::UpdateChildrenPosition() {
  layoutDirty_ = false;
  CRect area = GetChildrenLayoutRect();
  if (layoutKind_ == LayoutKind::absolute) {
    CRect prev;
    bool hasPrev = false;
    for (SWindow* c : children_) {
      CRect rc = CalcChildPosRect(c, area, prev, hasPrev);
      c->Move(rc);
      // Hidden children are placed too but do not count as the previous sibling, so what follows
      // closes the gap.
      if (c->IsVisible()) {
        prev = rc;
        hasPrev = true;
      }
    }
  } else {
    LayoutLinear(area, layoutKind_ == LayoutKind::vbox);
  }
}

CSize SWindow::GetDesiredSize(int parentWidth, int parentHeight) {
  int scale = GetScale();
  CRect m = GetMargin(), pad = GetPadding();
  int extW = m.left + m.right + pad.left + pad.right;
  int extH = m.top + m.bottom + pad.top + pad.bottom;
  // A written size covers margin and padding as well; it replaces the measured total at the end.
  bool fixedW = sizeSet_[0] && size_[0].isSpecified(), fixedH = sizeSet_[1] && size_[1].isSpecified();
  CSize sz;
  if (!fixedW || !fixedH) {
    CSize content;
    if (!text_.IsEmpty()) {
      UINT fmt = multiLines_ ? DT_WORDBREAK : DT_SINGLELINE;
      SFontDesc f = GetDrawFont();
      if (multiLines_) {
        int width = (fixedW ? size_[0].toPixelSize(scale) : parentWidth) - extW;
        SAutoRefPtr<IRenderTarget> rt;
        rt.Attach(IRenderTarget::CreateForMeasure(scale));
        rt->SelectFont(f);
        CRect rc(0, 0, std::max(1, width), 10000);
        // DT_CALCRECT makes DrawText write the wrapped text's size into rc without drawing.
        rt->DrawText(text_, -1, &rc, DT_WORDBREAK | DT_CALCRECT);
        content = rc.Size();
      } else {
        content = MeasureTextSize(f, scale, text_, fmt);
      }
    }
    if (ISkinObj* skin = GetBkgndSkin()) {
      CSize s = skin->GetSkinSize();
      // The skin's size is for the whole element, so the frame is taken off here and comes back in
      // sz: a skin 40 wide with 10 of margins asks for 30 of content.
      content.cx = std::max(content.cx, s.cx - extW);
      content.cy = std::max(content.cy, s.cy - extH);
    }
    int gap = interval_.toPixelSize(scale);
    int mainSum = 0, crossMax = 0, count = 0;
    // Children are measured in the room they get: a fixed size wraps their
    // text as the layout will.
    const int roomW = (fixedW ? size_[0].toPixelSize(scale) : parentWidth) - extW;
    const int roomH = (fixedH ? size_[1].toPixelSize(scale) : parentHeight) - extH;
    for (SWindow* c : children_) {
      if (!c->IsVisible()) continue;
      CSize d = c->GetDesiredSize(roomW, roomH);
      CRect e = c->GetExtend();
      if (layoutKind_ == LayoutKind::vbox) {
        mainSum += d.cy + e.top + e.bottom;
        crossMax = std::max<int>(crossMax, d.cx + e.left + e.right);
      } else if (layoutKind_ == LayoutKind::hbox) {
        mainSum += d.cx + e.left + e.right;
        crossMax = std::max<int>(crossMax, d.cy + e.top + e.bottom);
      } else if (c->pos_.count == 2 && !c->pos_.items[0].minus && !c->pos_.items[1].minus &&
                 c->pos_.items[0].type == PosType::normal && c->pos_.items[1].type == PosType::normal) {
        // Only children placed by two plain offsets are counted; an offset from the far edge or
        // the centre, or a percentage, would depend on the size being worked out here.
        content.cx = std::max(content.cx, c->pos_.items[0].offset.toPixelSize(scale) + d.cx);
        content.cy = std::max(content.cy, c->pos_.items[1].offset.toPixelSize(scale) + d.cy);
      }
      ++count;
    }
    if (count && layoutKind_ != LayoutKind::absolute) {
      // One gap fewer than visible children: three of height 20 with a gap of 5 need 70.
      mainSum += gap * (count - 1);
      if (layoutKind_ == LayoutKind::vbox) content = CSize(std::max<int>(content.cx, crossMax), std::max<int>(content.cy, mainSum));
      else content = CSize(std::max<int>(content.cx, mainSum), std::max<int>(content.cy, crossMax));
    }
    sz = CSize(content.cx + extW, content.cy + extH);
  }
  if (fixedW) sz.cx = size_[0].toPixelSize(scale);
  if (fixedH) sz.cy = size_[1].toPixelSize(scale);
  return sz;
}

// ---------------------------------------------------------------- state

DWORD SWindow::ModifyState(DWORD add, DWORD remove, BOOL update) {
  DWORD old = state_;
  // A bit in both masks ends up set, as add is applied last. When nothing changes, no handler or
  // event runs.
  state_ = (state_ & ~remove) | add;
  if (state_ != old) {
    OnStateChanged(old, state_);
    EventSwndStateChanged evt(this);
    evt.dwOldState = old;
    evt.dwNewState = state_;
    FireEvent(evt);
    if (update) Invalidate();
  }
  return old;
}

BOOL SWindow::IsVisible(BOOL checkParent) const {
  if (!visible_) return FALSE;
  return !checkParent || !parent_ || parent_->IsVisible(TRUE);
}

void SWindow::SetVisible(BOOL visible, BOOL update) {
  bool v = visible != FALSE;
  if (v == visible_) return;
  // Must come before visible_ is cleared, because InvalidateRect ignores hidden elements.
  if (!v) Invalidate();
  visible_ = v;
  ModifyState(v ? 0 : WndState_Invisible, v ? WndState_Invisible : 0, FALSE);
  // Focus may not stay on something unseen, so it is dropped if it lies anywhere in the hidden
  // subtree.
  if (!v && container_) {
    SWindow* focus = container_->GetFocus();
    if (focus && (focus == this || focus->IsDescendant(this))) container_->OnSetSwndFocus(nullptr);
  }
  SSendMessage(WM_SHOWWINDOW, v);
  EventSwndVisibleChanged evt(this);
  evt.bVisible = v;
  FireEvent(evt);
  // A linear layout leaves out hidden children, so the siblings may move.
  if (parent_) parent_->RequestRelayout();
  if (update && v) Invalidate();
}

// Children that are visible themselves hear that what they sit in was shown
// or hidden, so their animations and timers follow their window.
void SWindow::NotifyChildrenShown(bool shown) {
  // By index: a handler may add or remove children.
  for (size_t i = 0; i < children_.size(); ++i) {
    SWindow* child = children_[i];
    // A child hidden on its own hears nothing, and neither does its subtree. The others pass the
    // message on, as the WM_SHOWWINDOW case calls this method again for them; lParam tells that a
    // parent was the cause.
    if (child->visible_) child->SSendMessage(WM_SHOWWINDOW, shown, shown ? SW_PARENTOPENING : SW_PARENTCLOSING);
  }
}

BOOL SWindow::IsDisabled(BOOL checkParent) const {
  // Only the element's own bit is stored; being disabled by a parent is worked out on each call.
  if (state_ & WndState_Disable) return TRUE;
  return checkParent && parent_ && parent_->IsDisabled(TRUE);
}

void SWindow::EnableWindow(BOOL enable, BOOL update) {
  ModifyState(enable ? 0 : WndState_Disable, enable ? WndState_Disable : 0, update);
  if (!enable && IsFocused()) KillFocus();
  SSendMessage(WM_ENABLE, enable);
}

void SWindow::SetCheck(BOOL check) { ModifyState(check ? WndState_Check : 0, check ? 0 : WndState_Check); }

BOOL SWindow::IsFocused() const { return container_ && container_->GetFocus() == this; }
void SWindow::SetFocus() {
  // Refused while the element or a parent is hidden or disabled.
  if (container_ && IsVisible(TRUE) && !IsDisabled(TRUE)) container_->OnSetSwndFocus(this);
}
void SWindow::KillFocus() {
  if (IsFocused()) container_->OnSetSwndFocus(nullptr);
}
SWindow* SWindow::SetCapture() { return container_ ? container_->OnSetSwndCapture(this) : nullptr; }
BOOL SWindow::ReleaseCapture() {
  return container_ && container_->GetCapture() == this ? container_->OnReleaseSwndCapture() : FALSE;
}

// ---------------------------------------------------------------- text

SStringW SWindow::GetWindowText(BOOL raw) const { return raw ? rawText_ : text_; }

// Text set by the program is shown as given, without translation. Comparing the two stored texts
// first matters after a translation: the raw text may match while the shown one differs.
void SWindow::SetWindowText(const wchar_t* text) {
  // The same text again changes nothing: no relayout, no repaint (clocks set
  // their text on every tick).
  if (text_ == rawText_ && rawText_ == (text ? text : L"")) return;
  rawText_ = text ? text : L"";
  text_ = rawText_;
  OnContentChanged();
  Invalidate();
}

COLORREF SWindow::GetTextColor(int i) const {
  if (i < 0 || i > 3) i = 0;
  // A state without a colour of its own uses the one at index 0.
  return colorText_[i] != CR_INVALID ? colorText_[i] : colorText_[0];
}

SStringW SWindow::GetTrCtx() const {
  for (const SWindow* w = this; w; w = w->parent_)
    if (!w->trCtx_.IsEmpty()) return w->trCtx_;
  return L"text";
}

SStringW SWindow::tr(const SStringW& text) const {
  return SApplication::tr(text, GetTrCtx());
}

// ---------------------------------------------------------------- painting

void SWindow::Invalidate() { InvalidateRect(rect_); }

void SWindow::InvalidateRect(const CRect& rc) {
  if (container_ && visible_ && !rc.IsRectEmpty() && !IsUpdateLocked()) container_->OnSwndInvalidate(rc);
}

bool SWindow::ScrollPixels(const CRect& rc, int dx) {
  // Shifting finished pixels works only where this element painted last; whatever lies above it
  // would be dragged along.
  if (!container_ || IsUpdateLocked() || !PaintsLastIn(rc)) return false;
  return container_->ScrollSwndPixels(rc, dx);
}

bool SWindow::PaintsLastIn(const CRect& rc) const {
  if (!visible_ || rc.IsRectEmpty()) return false;
  if ((rc & GetClientRect()) != rc || alpha_ < 255) return false;
  // Nothing painted after this element may lie over rc: no child, and
  // nothing painted after its tree.
  for (const SWindow* child : children_)
    if (child->visible_ && !(child->rect_ & rc).IsRectEmpty()) return false;
  return IsTopmostOver(rc);
}

bool SWindow::IsTopmostOver(const CRect& rc) const {
  for (const SWindow* w = this; w->parent_; w = w->parent_) {
    const SWindow* parent = w->parent_;
    if (parent->alpha_ < 255 || (rc & parent->GetClientRect()) != rc) return false;
    // Later siblings paint over earlier ones, so only those after w can cover rc; the climb
    // repeats this at each level.
    const auto at = std::find(parent->children_.begin(), parent->children_.end(), w);
    for (auto it = at == parent->children_.end() ? at : at + 1; it != parent->children_.end(); ++it)
      if ((*it)->visible_ && !((*it)->rect_ & rc).IsRectEmpty()) return false;
  }
  return true;
}

bool SWindow::PaintsOpaqueOver(const CRect& rc) const {
  // A skin does not count, only a fully opaque background colour over all of rc.
  return visible_ && alpha_ == 255 && colorBkgnd_ != CR_INVALID && GetAValue(colorBkgnd_) == 255 &&
         (rc & GetClientRect()) == rc;
}

BOOL SWindow::IsUpdateLocked(BOOL checkParent) const {
  for (const SWindow* w = this; w; w = checkParent ? w->parent_ : nullptr)
    if (w->updateLock_ > 0) return TRUE;
  return FALSE;
}

ISkinObj* SWindow::GetSkinAtScale(const SStringW& name) const {
  return name.IsEmpty() ? nullptr : GETSKIN(name, GetScale());
}

void SWindow::RedrawTree(IRenderTarget* rt, const CRect& dirty) {
  if (!visible_ || rect_.IsRectEmpty()) return;
  CRect inter;
  if (!inter.IntersectRect(rect_, dirty)) return;
  rt->PushClipRect(rect_);
  bool group = alpha_ < 255;
  // The subtree is drawn into a group and blended as one, so overlapping children do not show
  // through each other; an alpha_ of 51 blends at 0.2.
  if (group) cairo_push_group(rt->GetCairo());
  // Background, content, children and border are painted in that order, so the border lies over
  // the children.
  SSendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(rt));
  SSendMessage(WM_PAINT, reinterpret_cast<WPARAM>(rt));
  if (!children_.empty()) {
    rt->PushClipRect(clipClient_ ? GetClientRect() : rect_);
    // A copy, so that a handler changing children_ does not invalidate the loop's iterators.
    std::vector<SWindow*> kids = children_;
    for (SWindow* c : kids) c->RedrawTree(rt, dirty);
    rt->PopClip();
  }
  SSendMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(rt));
  if (group) {
    cairo_pop_group_to_source(rt->GetCairo());
    cairo_paint_with_alpha(rt->GetCairo(), std::clamp(alpha_, 0, 255) / 255.0);
  }
  rt->PopClip();
}

// Pairs with AfterPaint, which puts back the font and colour kept in painter. For the text colour,
// disabled outranks pressed and pressed outranks hovered.
void SWindow::BeforePaint(IRenderTarget* rt, SPainter& painter) {
  rt->SetScale(GetScale());
  painter.oldFont = rt->SelectFont(GetDrawFont());
  int idx = 0;
  if (IsDisabled(TRUE)) idx = 3;
  else if (state_ & WndState_PushDown) idx = 2;
  else if (state_ & WndState_Hover) idx = 1;
  painter.oldTextColor = rt->SetTextColor(GetTextColor(idx));
}

void SWindow::AfterPaint(IRenderTarget* rt, SPainter& painter) {
  rt->SelectFont(painter.oldFont);
  rt->SetTextColor(painter.oldTextColor);
}

UINT SWindow::GetTextFormat() const {
  UINT fmt = textAlign_;
  fmt |= multiLines_ ? DT_WORDBREAK : DT_SINGLELINE;
  if (dotted_) fmt |= DT_END_ELLIPSIS;
  return fmt;
}

void SWindow::DrawText(IRenderTarget* rt, const SStringW& text, CRect rc, UINT format) {
  rt->DrawText(text, -1, &rc, format);
}

void SWindow::DrawDefFocusRect(IRenderTarget* rt, CRect rc) {
  // As desktops do: no mark while the mouse is used, then a thin frame just
  // inside the element: the accent colour with a white line within, so that
  // it shows on light elements and on accent-coloured ones alike.
  if (container_ && !container_->ShowsFocusCues()) return;
  const int width = std::max(1, GetScale() / 100);
  cairo_t* cr = rt->GetCairo();
  cairo_save(cr);
  cairo_set_line_width(cr, width);
  auto frame = [&](double inset) {
    cairo_rectangle(cr, rc.left + inset, rc.top + inset, rc.Width() - 2 * inset, rc.Height() - 2 * inset);
    cairo_stroke(cr);
  };
  cairo_set_source_rgba(cr, 0x2F / 255.0, 0x7C / 255.0, 0xF6 / 255.0, 1.0);
  // A stroke is centred on its path, so half the width is added: at width 1 the blue line covers 1
  // to 2 pixels from the edge and the white one 2 to 3.
  frame(1 + width / 2.0);
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
  frame(1 + width * 1.5);
  cairo_restore(cr);
}

BOOL SWindow::OnEraseBkgnd(IRenderTarget* rt) {
  CRect rc = GetClientRect();
  if (colorBkgnd_ != CR_INVALID) rt->FillSolidRect(rc, colorBkgnd_);
  // Being disabled by a parent is not in state_, so the bit is added for the skin.
  if (ISkinObj* skin = GetBkgndSkin()) skin->DrawByState(rt, rc, IsDisabled(TRUE) ? (state_ | WndState_Disable) : state_);
  return TRUE;
}

void SWindow::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  if (!text_.IsEmpty()) DrawText(rt, text_, GetTextRect(), GetTextFormat());
  if (IsFocused() && focusable_ && drawFocusRect_) DrawFocus(rt);
  AfterPaint(rt, painter);
}

void SWindow::OnNcPaint(IRenderTarget* rt) {
  CRect m = GetMargin();
  if (ISkinObj* nc = GetSkinAtScale(ncSkinName_); nc && (m.left | m.top | m.right | m.bottom) != 0) {
    // The skin covers the whole element but shows only in the border bands.
    const CRect r = rect_;
    // The side bands stop short of the top and bottom ones, so a translucent skin is not laid
    // twice over the corners.
    const CRect bands[4] = {CRect(r.left, r.top, r.right, r.top + m.top),
                            CRect(r.left, r.bottom - m.bottom, r.right, r.bottom),
                            CRect(r.left, r.top + m.top, r.left + m.left, r.bottom - m.bottom),
                            CRect(r.right - m.right, r.top + m.top, r.right, r.bottom - m.bottom)};
    for (const CRect& band : bands) {
      if (band.IsRectEmpty()) continue;
      rt->PushClipRect(band);
      nc->DrawByState(rt, r, IsDisabled(TRUE) ? (state_ | WndState_Disable) : state_);
      rt->PopClip();
    }
    return;
  }
  if (colorBorder_ == CR_INVALID || (m.left | m.top | m.right | m.bottom) == 0) return;
  CRect r = rect_;
  rt->FillSolidRect(CRect(r.left, r.top, r.right, r.top + m.top), colorBorder_);
  rt->FillSolidRect(CRect(r.left, r.bottom - m.bottom, r.right, r.bottom), colorBorder_);
  rt->FillSolidRect(CRect(r.left, r.top + m.top, r.left + m.left, r.bottom - m.bottom), colorBorder_);
  rt->FillSolidRect(CRect(r.right - m.right, r.top + m.top, r.right, r.bottom - m.bottom), colorBorder_);
}

// ---------------------------------------------------------------- timers and events

BOOL SWindow::SetTimer(char id, UINT elapseMs) {
  return container_ && id >= 0 ? container_->SetSwndTimer(this, id, elapseMs) : FALSE;
}

void SWindow::KillTimer(char id) {
  if (container_) container_->KillSwndTimer(this, id);
}

BOOL SWindow::FireEvent(EventArgs& evt) {
  // A muted element also stops events that bubble up to it from below.
  if (eventSet_.isMuted()) return FALSE;
  // Kept aside because a handler may delete this element; afterwards the handle map can tell
  // without touching a member.
  const SWND self = swnd_;
  eventSet_.FireEvent(evt);
  if (GetWindowFromSwnd(self) != this) return evt.handled != 0;  // a handler destroyed this element
  if (evt.handled != 0 || !evt.bubbleUp) return evt.handled != 0;
  // Climbs owner by owner until one handles the event, and ends at the container.
  if (SWindow* owner = GetOwner()) return owner->FireEvent(evt);
  return container_ ? container_->OnFireEvent(evt) : FALSE;
}

BOOL SWindow::FireCommand() {
  EventCmd evt(this);
  return FireEvent(evt);
}

// ---------------------------------------------------------------- messages

LRESULT SWindow::SSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
  LRESULT result = 0;
  BOOL h = ProcessSwndMessage(msg, wParam, lParam, result);
  if (handled) *handled = h;
  return result;
}

BOOL SWindow::ProcessSwndMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  const SWND self = swnd_;
  // Handlers can send further messages to the same element, so the outer call's flag is saved and
  // restored.
  BOOL saved = msgHandled_;
  // Handled is assumed; a handler can take this back with SetMsgHandled(FALSE), as
  // STabCtrl::OnKeyDown does.
  msgHandled_ = TRUE;
  CPoint pt(GET_X_LPARAM(l), GET_Y_LPARAM(l));
  auto* rt = reinterpret_cast<IRenderTarget*>(w);
  switch (msg) {
    case WM_CREATE: result = OnCreate(reinterpret_cast<void*>(l)); break;
    case WM_DESTROY: OnDestroy(); break;
    case WM_SIZE: OnSize(static_cast<UINT>(w), CSize(LOWORD(l), HIWORD(l))); break;
    case WM_ERASEBKGND: result = OnEraseBkgnd(rt); break;
    case WM_PAINT: OnPaint(rt); break;
    case WM_NCPAINT: OnNcPaint(rt); break;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(w), pt); break;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(w), pt); break;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(w), pt); break;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(w), pt); break;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(w), pt); break;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(w), pt); break;
    case WM_MOUSEHOVER: OnMouseHover(static_cast<UINT>(w), pt); break;
    case WM_MOUSELEAVE: OnMouseLeave(); break;
    case WM_MOUSEWHEEL: result = OnMouseWheel(LOWORD(w), static_cast<short>(GET_WHEEL_DELTA_WPARAM(w)), pt); break;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(w), LOWORD(l), HIWORD(l)); break;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(w), LOWORD(l), HIWORD(l)); break;
    case WM_CHAR: OnChar(static_cast<UINT>(w), LOWORD(l), HIWORD(l)); break;
    case WM_SETFOCUS: OnSetFocus(static_cast<SWND>(w)); break;
    case WM_KILLFOCUS: OnKillFocus(static_cast<SWND>(w)); break;
    case WM_TIMER: OnTimer(static_cast<char>(w)); break;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(w), static_cast<UINT>(l));
      NotifyChildrenShown(w != 0);
      break;
    case WM_ENABLE: OnEnable(static_cast<BOOL>(w), static_cast<UINT>(l)); break;
    case WM_GETDLGCODE: result = OnGetDlgCode(); break;
    case WM_SETCURSOR:
      result = OnSetCursor(pt);
      if (!result) msgHandled_ = FALSE;
      break;
    case WM_NCCALCSIZE:
      // The border or the scroll bars changed: the client area is new.
      UpdateChildrenPosition();
      Invalidate();
      break;
    case UM_SETCOLORIZE:
      colorize_ = static_cast<COLORREF>(w);
      OnColorize(colorize_);
      // Goes over a copy because a child's handler may change children_.
      for (SWindow* c : std::vector<SWindow*>(children_)) c->SSendMessage(UM_SETCOLORIZE, w);
      Invalidate();
      break;
    case UM_SETSCALE:
      OnScaleChanged(static_cast<int>(w));
      for (SWindow* c : std::vector<SWindow*>(children_)) c->SSendMessage(UM_SETSCALE, w);
      RequestRelayout();
      Invalidate();
      break;
    case UM_SETLANGUAGE:
      text_ = tr(rawText_);
      for (SWindow* c : std::vector<SWindow*>(children_)) c->SSendMessage(UM_SETLANGUAGE, w);
      RequestRelayout();
      Invalidate();
      break;
    default: msgHandled_ = FALSE; break;
  }
  // Checked before msgHandled_ is restored, which would otherwise write into freed memory.
  if (GetWindowFromSwnd(self) != this) return TRUE;  // a handler destroyed this element
  BOOL handled = msgHandled_;
  msgHandled_ = saved;
  return handled;
}

SWND SWindow::SwndFromPoint(CPoint pt, bool includeMsgTransparent) {
  if (!visible_ || !rect_.PtInRect(pt)) return 0;
  // Back to front, as the child painted last lies on top. A point outside rect_ does not reach the
  // children.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    SWND s = (*it)->SwndFromPoint(pt, includeMsgTransparent);
    if (s) return s;
  }
  // A msgTransparent_ element lets the point through itself, while its children can still be hit.
  return msgTransparent_ && !includeMsgTransparent ? 0 : swnd_;
}

BOOL SWindow::OnSetCursor(const CPoint&) {
  if (cursor_.IsEmpty()) return FALSE;
  HCURSOR c = LoadCursor(cursor_);
  if (!c) return FALSE;
  SetCursor(c);
  return TRUE;
}

void SWindow::OnDestroy() {
  // The element's own event fires first, before its children are told.
  EventSwndDestroy evt(this);
  FireEvent(evt);
  for (SWindow* c : std::vector<SWindow*>(children_)) c->SSendMessage(WM_DESTROY);
}

void SWindow::OnLButtonDown(UINT, CPoint) {
  if (focusable_) SetFocus();
  // Capture brings the release here even when the cursor has left the element.
  SetCapture();
  ModifyState(WndState_PushDown, 0);
}

void SWindow::OnLButtonUp(UINT, CPoint pt) {
  ReleaseCapture();
  // A release without a press on this element is no click.
  if (!(state_ & WndState_PushDown)) return;
  ModifyState(0, WndState_PushDown);
  if (!rect_.PtInRect(pt)) return;
  // Without an id or a name no command is fired. Nothing follows the call, since a handler may
  // destroy the element.
  if (id_ || !name_.IsEmpty()) FireCommand();
}

void SWindow::OnMouseHover(UINT, CPoint) {
  ModifyState(WndState_Hover, 0);
  EventSwndMouseHover evt(this);
  FireEvent(evt);
}

void SWindow::OnMouseLeave() {
  ModifyState(0, WndState_Hover);
  EventSwndMouseLeave evt(this);
  FireEvent(evt);
}

BOOL SWindow::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  if (!parent_) return FALSE;
  // Climbs parent by parent until an override takes the wheel; the root answers FALSE. The flags
  // and the delta go back into the two halves that ProcessSwndMessage unpacks, and the mask cuts a
  // negative delta's sign extension: -120 stays 0xFF88 in the upper word.
  return static_cast<BOOL>(parent_->SSendMessage(WM_MOUSEWHEEL, MAKELPARAM(flags, delta) & 0xFFFFFFFF, MAKELPARAM(pt.x, pt.y)));
}

void SWindow::OnSetFocus(SWND) {
  // The focus mark has to appear; OnKillFocus repaints to remove it.
  Invalidate();
  EventSetFocus evt(this);
  FireEvent(evt);
}

void SWindow::OnKillFocus(SWND) {
  Invalidate();
  EventKillFocus evt(this);
  FireEvent(evt);
}

}  // namespace SOUI
