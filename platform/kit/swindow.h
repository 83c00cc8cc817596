#pragma once
// The element of the kit: a node of a window's tree with a position, a
// style, a text, state bits and events. Elements are made from XML by their
// tag names (the "window" tag makes a plain SWindow) and paint themselves
// through the render target in OnPaint.
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/event_set.h"
#include "platform/kit/layout_size.h"
#include "platform/kit/render_target.h"
#include "platform/kit/sfont.h"
#include "platform/kit/skin.h"
#include "platform/kit/sobject.h"
#include "platform/kit/swnd_container.h"

namespace SOUI {

typedef unsigned int SWND;  // an element's handle: safe to keep, null once gone

// Element messages of the kit (sent with SSendMessage).
enum : UINT {
  UM_SETSCALE = WM_USER + 1000,     // 2024: wParam = the new scale
  UM_SETLANGUAGE = WM_USER + 1001,  // 2025
  UM_SETCOLORIZE = WM_USER + 1002,  // 2026: wParam = the colour
};

// What the tool tip shows at a point of an element: the element, a key of
// the part under the point (parts with different keys are different tips),
// the part's rectangle in host coordinates and the text.
struct SwndToolTipInfo {
  SWND swnd = 0;
  DWORD dwCookie = 0;
  CRect rcTarget;
  SStringW strTip;
};

enum { GSW_FIRSTCHILD = 0, GSW_LASTCHILD, GSW_PREVSIBLING, GSW_NEXTSIBLING, GSW_PARENT, GSW_OWNER };
#define ICWND_FIRST (reinterpret_cast<SOUI::SWindow*>(0))
#define ICWND_LAST (reinterpret_cast<SOUI::SWindow*>(-1))

// WM_GETDLGCODE answers. SC_WANTMESSAGE (not part of SC_WANTALLKEYS): Escape
// and Return go to the element before the window's accelerators, as while a
// control's drop-down is open. SC_WANTRETURN: Return does (a focused button
// is pressed by it). What the element leaves goes on to the accelerators.
enum : UINT { SC_WANTARROWS = 0x0001, SC_WANTTAB = 0x0002, SC_WANTRETURN = 0x0004, SC_WANTCHARS = 0x0080,
              SC_WANTALLKEYS = 0xFFFF, SC_WANTMESSAGE = 0x10000 };

class SWindow : public SObject {
  DEF_SOBJECT_EX(SObject, L"window", Window)
 public:
  SWindow();
  ~SWindow() override;
  SWindow(const SWindow&) = delete;
  SWindow& operator=(const SWindow&) = delete;

  // ---- identity
  SWND GetSwnd() const { return swnd_; }
  static SWindow* GetWindowFromSwnd(SWND swnd);
  const SStringW& GetName() const { return name_; }
  void SetName(const wchar_t* name) { name_ = name; }
  int GetID() const { return id_; }
  void SetID(int id) { id_ = id; }
  ULONG_PTR GetUserData() const { return userData_; }
  ULONG_PTR SetUserData(ULONG_PTR data) { ULONG_PTR old = userData_; userData_ = data; return old; }

  // ---- tree
  SWindow* GetParent() const { return parent_; }
  SWindow* GetRoot() const;
  SWindow* GetWindow(int code) const;
  SWindow* GetOwner() const { return owner_ ? owner_ : parent_; }
  void SetOwner(SWindow* owner) { owner_ = owner; }
  int GetChildrenCount() const { return static_cast<int>(children_.size()); }
  SWindow* GetChild(int index) const;
  const std::vector<SWindow*>& Children() const { return children_; }
  // The child takes this element's container; `after` is ICWND_FIRST,
  // ICWND_LAST or a child.
  void InsertChild(SWindow* child, SWindow* after = ICWND_LAST);
  // Detaches without deleting; the caller owns the child afterwards.
  BOOL RemoveChild(SWindow* child);
  BOOL DestroyChild(SWindow* child);
  void DestroyAllChildren();
  BOOL IsDescendant(const SWindow* ancestor) const;

  // Depth -1 searches the whole subtree (breadth first); 1 only children.
  SWindow* FindChildByName(const wchar_t* name, int depth = -1) const;
  SWindow* FindChildByID(int id, int depth = -1) const;
  template <class T>
  T* FindChildByName2(const wchar_t* name, int depth = -1) const {
    SWindow* w = FindChildByName(name, depth);
    T* t = w ? sobj_cast<T>(w) : nullptr;
    if (w && !t) ReportWrongClass(name, T::GetClassName());
    if (!w) ReportMissing(name);
    return t;
  }
  template <class T>
  T* FindChildByID2(int id, int depth = -1) const { return sobj_cast<T>(FindChildByID(id, depth)); }

  // Makes children from the element children of `node` (tag = class name).
  virtual BOOL CreateChildren(pugi::xml_node node);
  // Parses `xml` (a fragment; several top-level elements allowed) into children.
  BOOL CreateChildrenFromXml(const wchar_t* xml);
  // A child node a control has taken for itself; CreateChildren skips it.
  static void MarkXmlNodeConsumed(pugi::xml_node node);
  static bool IsXmlNodeConsumed(pugi::xml_node node);
  // Makes one element from a node (and its subtree) without inserting it.
  static SWindow* CreateWindowFromXml(pugi::xml_node node);

  ISwndContainer* GetContainer() const { return container_; }
  void SetContainer(ISwndContainer* container);  // the whole subtree
  HWND GetHostHwnd() const { return container_ ? container_->GetHostHwnd() : nullptr; }

  // ---- attributes and XML
  BOOL InitFromXml(pugi::xml_node node) override;
  void ApplyStyle(const wchar_t* className, BOOL loading);
  SOUI_ATTRS_BEGIN()
    ATTR_STRINGW(L"name", name_, FALSE)
    ATTR_CUSTOM(L"id", OnAttrID)
    ATTR_CUSTOM(L"pos", OnAttrPos)
    ATTR_CUSTOM(L"size", OnAttrSize)
    ATTR_CUSTOM(L"width", OnAttrWidth)
    ATTR_CUSTOM(L"height", OnAttrHeight)
    ATTR_CUSTOM(L"layout", OnAttrLayout)
    ATTR_CUSTOM(L"weight", OnAttrWeight)
    ATTR_CUSTOM(L"gravity", OnAttrGravity)
    ATTR_CUSTOM(L"layout_gravity", OnAttrLayoutGravity)
    ATTR_CUSTOM(L"extend", OnAttrExtend)
    ATTR_CUSTOM(L"margin", OnAttrMargin)
    ATTR_CUSTOM(L"padding", OnAttrPadding)
    ATTR_CUSTOM(L"inset", OnAttrPadding)
    ATTR_CUSTOM(L"interval", OnAttrInterval)
    ATTR_CUSTOM(L"visible", OnAttrVisible)
    ATTR_CUSTOM(L"show", OnAttrVisible)
    ATTR_CUSTOM(L"enable", OnAttrEnable)
    ATTR_CUSTOM(L"class", OnAttrClass)
    ATTR_STRINGW(L"skin", skinName_, TRUE)
    ATTR_STRINGW(L"ncskin", ncSkinName_, TRUE)
    ATTR_COLOR(L"colorBkgnd", colorBkgnd_, TRUE)
    ATTR_COLOR(L"colorBorder", colorBorder_, TRUE)
    ATTR_COLOR(L"colorText", colorText_[0], TRUE)
    ATTR_COLOR(L"colorTextHover", colorText_[1], TRUE)
    ATTR_COLOR(L"colorTextPush", colorText_[2], TRUE)
    ATTR_COLOR(L"colorTextDisable", colorText_[3], TRUE)
    ATTR_CUSTOM(L"font", OnAttrFont)
    ATTR_CUSTOM(L"align", OnAttrAlign)
    ATTR_CUSTOM(L"valign", OnAttrVAlign)
    ATTR_CUSTOM(L"dotted", OnAttrDotted)
    ATTR_CUSTOM(L"multiLines", OnAttrMultiLines)
    ATTR_CUSTOM(L"text", OnAttrText)
    ATTR_CUSTOM(L"tip", OnAttrTip)
    ATTR_STRINGW(L"trCtx", trCtx_, FALSE)
    ATTR_BOOL(L"focusable", focusable_, FALSE)
    ATTR_BOOL(L"drawFocusRect", drawFocusRect_, TRUE)
    ATTR_BOOL(L"clipClient", clipClient_, TRUE)
    ATTR_BOOL(L"msgTransparent", msgTransparent_, FALSE)
    ATTR_INT(L"alpha", alpha_, TRUE)
    ATTR_INT(L"data", userData_, FALSE)
    ATTR_STRINGW(L"cursor", cursor_, FALSE)
  SOUI_ATTRS_END()
  // After any SetAttribute of the chain: repaint when asked (S_OK after loading).
  void AfterSetAttribute(BOOL loading, HRESULT hr) override;
  int GetObjectID() const override { return id_; }
  SStringW GetObjectName() const override { return name_; }

  // ---- geometry and layout
  CRect GetWindowRect() const { return rect_; }
  void GetWindowRect(RECT* rc) const { *rc = rect_; }
  virtual CRect GetClientRect() const;
  void GetClientRect(RECT* rc) const { *rc = GetClientRect(); }
  virtual CRect GetChildrenLayoutRect() const;
  virtual CRect GetTextRect() const;
  CRect GetMargin() const;   // the non-client border, in pixels
  CRect GetPadding() const;  // inside the client area, in pixels
  CRect GetExtend() const;   // outside, in linear layouts
  // Positions the element (host coordinates) and lays out its children.
  void Move(const CRect& rc);
  void Move(int x, int y, int cx = -1, int cy = -1);
  // Lays out the children again now.
  virtual void UpdateChildrenPosition();
  void UpdateLayout() { UpdateChildrenPosition(); }
  // Asks the container to lay the tree out again before the next paint.
  void RequestRelayout();
  bool IsLayoutDirty() const { return layoutDirty_; }
  // Wanted size with the parent's size (for wrap-content).
  virtual CSize GetDesiredSize(int parentWidth, int parentHeight);
  const SPosition& GetPosition() const { return pos_; }
  void SetPosition(const SPosition& pos) { pos_ = pos; RequestRelayout(); }
  SLayoutSize GetLayoutWidth() const { return size_[0]; }
  SLayoutSize GetLayoutHeight() const { return size_[1]; }
  float GetWeight() const { return weight_; }
  int GetScale() const;
  virtual void OnScaleChanged(int scale) { (void)scale; }

  // ---- state, visibility, focus, capture
  DWORD GetState() const { return state_; }
  // Clears `remove` and sets `add` bits; fires the state event and repaints.
  DWORD ModifyState(DWORD add, DWORD remove, BOOL update = TRUE);
  BOOL IsVisible(BOOL checkParent = FALSE) const;
  void SetVisible(BOOL visible, BOOL update = TRUE);
  BOOL IsDisabled(BOOL checkParent = FALSE) const;
  void EnableWindow(BOOL enable, BOOL update = TRUE);
  BOOL IsChecked() const { return (state_ & WndState_Check) != 0; }
  virtual void SetCheck(BOOL check);
  BOOL IsFocusable() const { return focusable_; }
  void SetFocusable(BOOL f) { focusable_ = f; }
  BOOL IsFocused() const;
  void SetFocus();
  void KillFocus();
  SWindow* SetCapture();
  BOOL ReleaseCapture();
  BOOL IsMsgTransparent() const { return msgTransparent_; }

  // ---- text
  virtual SStringW GetWindowText(BOOL raw = FALSE) const;
  virtual void SetWindowText(const wchar_t* text);
  SStringW GetToolTipText() const { return tip_; }
  void SetToolTipText(const wchar_t* tip) { tip_ = tip; }
  // The tip at pt (host coordinates), asked at every mouse move over the
  // element; FALSE shows none. The default: the "tip" text for the whole element.
  virtual BOOL OnUpdateToolTip(CPoint pt, SwndToolTipInfo& tipInfo);
  UINT GetTextAlign() const { return textAlign_; }
  // The DT_* format the element draws its text with: alignment plus single
  // line or word break and the end ellipsis.
  UINT GetTextFormat() const;
  const SFontDesc& GetFont() const { return font_; }
  // The font the text is drawn and measured with: the element's own, else the default.
  SFontDesc GetDrawFont() const { return fontSet_ ? font_ : SFontDesc::Default(); }
  void SetFont(const SFontDesc& font) { font_ = font; fontSet_ = true; RequestRelayout(); Invalidate(); }
  COLORREF GetTextColor(int stateIndex) const;
  SStringW GetTrCtx() const;
  // Translated with the element's context (trCtx, inherited; "text" by default).
  SStringW tr(const SStringW& text) const;

  // ---- painting
  void Invalidate();
  void InvalidateRect(const CRect& rc);
  // Moves what this element shows in `rc` (inside its client rectangle)
  // `dx` pixels sideways on the screen, dropping what leaves `rc`, for an
  // element whose pixels there move as one (a scrolling picture on its own
  // solid background). True when the window did: only what came into view
  // needs to be invalidated. False (something is drawn over the element, a
  // see-through parent, a window that cannot): invalidate all of `rc`.
  bool ScrollPixels(const CRect& rc, int dx);
  // Whether the element itself paints the pixels of `rc` last, as they show:
  // shown, opaque, and nothing over it there (no child, nothing painted
  // after its tree; see IsTopmostOver).
  bool PaintsLastIn(const CRect& rc) const;
  // Whether nothing painted after this element's own tree touches `rc`:
  // no later sibling of it or of a parent, no parent's border, no parent
  // drawn as a see-through group. Then this element's tree alone decides
  // the pixels there over whatever lies below it.
  bool IsTopmostOver(const CRect& rc) const;
  // Whether the element's own background paints all of `rc` opaquely
  // (a solid colour, and the element not see-through): nothing below it
  // shows there.
  virtual bool PaintsOpaqueOver(const CRect& rc) const;
  // Paints this element and its visible children (host coordinates).
  void RedrawTree(IRenderTarget* rt, const CRect& dirty);
  // Selects the font and text colour by state; AfterPaint restores them.
  struct SPainter {
    SFontDesc oldFont;
    COLORREF oldTextColor = 0;
  };
  void BeforePaint(IRenderTarget* rt, SPainter& painter);
  void AfterPaint(IRenderTarget* rt, SPainter& painter);
  // The skin named by an attribute at this element's scale (or null).
  ISkinObj* GetSkinAtScale(const SStringW& name) const;
  ISkinObj* GetBkgndSkin() const { return GetSkinAtScale(skinName_); }
  COLORREF GetBkgndColor() const { return colorBkgnd_; }
  void DrawDefFocusRect(IRenderTarget* rt, CRect rc);
  // The focus mark of the default painting; controls draw their own here
  // (or nothing).
  virtual void DrawFocus(IRenderTarget* rt) { DrawDefFocusRect(rt, GetClientRect()); }
  // While locked (this element or an ancestor) invalidations are dropped;
  // the caller invalidates once after the last unlock.
  void LockUpdate() { ++updateLock_; }
  void UnlockUpdate() { if (updateLock_ > 0) --updateLock_; }
  BOOL IsUpdateLocked(BOOL checkParent = TRUE) const;
  // The colour of the last colorize message (UM_SETCOLORIZE), 0 for none.
  COLORREF GetColorizeColor() const { return colorize_; }

  // ---- timers (id 0..127)
  BOOL SetTimer(char id, UINT elapseMs);
  void KillTimer(char id);

  // ---- events
  SEventSet* GetEventSet() { return &eventSet_; }
  template <class T>
  bool subscribeEvent(const Subscriber& sub) { return eventSet_.subscribeEvent<T>(sub); }
  bool subscribeEvent(int id, const Subscriber& sub) { return eventSet_.subscribeEvent(id, sub); }
  // Fires to this element's subscribers, then up through its owners, then to
  // the host's event hook, until handled or bubbleUp is cleared.
  virtual BOOL FireEvent(EventArgs& evt);
  BOOL FireCommand();

  // ---- messages to the element
  LRESULT SSendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL* handled = nullptr);
  // Dispatches to the handlers below; true when handled.
  virtual BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
  BOOL IsMsgHandled() const { return msgHandled_; }
  // The deepest visible element at pt (itself when no child is there).
  virtual SWND SwndFromPoint(CPoint pt, bool includeMsgTransparent = false);
  virtual UINT OnGetDlgCode() const { return 0; }
  // WM_SETCURSOR (lParam the point): sets the element's "cursor", if it has
  // one, and answers TRUE; FALSE lets the parent decide.
  virtual BOOL OnSetCursor(const CPoint& pt);

 protected:
  // Message handlers; a handler that calls SetMsgHandled(FALSE) passes on.
  virtual int OnCreate(void*) { return 0; }
  virtual void OnDestroy();
  virtual void OnSize(UINT type, CSize size) { (void)type; (void)size; }
  virtual BOOL OnEraseBkgnd(IRenderTarget* rt);
  virtual void OnPaint(IRenderTarget* rt);
  virtual void OnNcPaint(IRenderTarget* rt);
  virtual void OnLButtonDown(UINT flags, CPoint pt);
  virtual void OnLButtonUp(UINT flags, CPoint pt);
  virtual void OnLButtonDblClk(UINT flags, CPoint pt) { OnLButtonDown(flags, pt); }
  virtual void OnRButtonDown(UINT flags, CPoint pt) { (void)flags; (void)pt; SetMsgHandled(FALSE); }
  virtual void OnRButtonUp(UINT flags, CPoint pt) { (void)flags; (void)pt; SetMsgHandled(FALSE); }
  virtual void OnMouseMove(UINT flags, CPoint pt) { (void)flags; (void)pt; }
  virtual void OnMouseHover(UINT flags, CPoint pt);
  virtual void OnMouseLeave();
  virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags) { (void)ch; (void)repeat; (void)flags; SetMsgHandled(FALSE); }
  virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags) { (void)ch; (void)repeat; (void)flags; SetMsgHandled(FALSE); }
  virtual void OnChar(UINT ch, UINT repeat, UINT flags) { (void)ch; (void)repeat; (void)flags; SetMsgHandled(FALSE); }
  virtual void OnSetFocus(SWND old);
  virtual void OnKillFocus(SWND next);
  virtual void OnTimer(char id) { (void)id; SetMsgHandled(FALSE); }
  // status 0: this element's own visibility changed; SW_PARENTOPENING or
  // SW_PARENTCLOSING: the window or element it sits in was shown or hidden.
  virtual void OnShowWindow(BOOL show, UINT status) { (void)show; (void)status; }
  virtual void OnEnable(BOOL enable, UINT status) { (void)enable; (void)status; }
  virtual void OnStateChanged(DWORD oldState, DWORD newState) { (void)oldState; (void)newState; }
  virtual void OnColorize(COLORREF color) { (void)color; }
  // The default text painting (text rect, state colours, alignment).
  void DrawText(IRenderTarget* rt, const SStringW& text, CRect rc, UINT format);
  // New content (a text) lays the window out again only where its size
  // follows the content; a repaint is the caller's.
  virtual void OnContentChanged() {
    if (SizeFollowsContent()) RequestRelayout();
  }
  // Whether this element's content can change its own rectangle or its
  // parent's wrapped size.
  bool SizeFollowsContent() const;

  // Position of a child in the absolute (pos) layout.
  CRect CalcChildPosRect(SWindow* child, const CRect& area, const CRect& prevRect, bool hasPrev);
  void LayoutLinear(const CRect& area, bool vertical);

  HRESULT OnAttrID(const SStringW& v, BOOL loading);
  HRESULT OnAttrPos(const SStringW& v, BOOL loading);
  HRESULT OnAttrSize(const SStringW& v, BOOL loading);
  HRESULT OnAttrWidth(const SStringW& v, BOOL loading);
  HRESULT OnAttrHeight(const SStringW& v, BOOL loading);
  HRESULT OnAttrLayout(const SStringW& v, BOOL loading);
  HRESULT OnAttrWeight(const SStringW& v, BOOL loading);
  HRESULT OnAttrGravity(const SStringW& v, BOOL loading);
  HRESULT OnAttrLayoutGravity(const SStringW& v, BOOL loading);
  HRESULT OnAttrExtend(const SStringW& v, BOOL loading);
  HRESULT OnAttrMargin(const SStringW& v, BOOL loading);
  HRESULT OnAttrPadding(const SStringW& v, BOOL loading);
  HRESULT OnAttrInterval(const SStringW& v, BOOL loading);
  HRESULT OnAttrVisible(const SStringW& v, BOOL loading);
  HRESULT OnAttrEnable(const SStringW& v, BOOL loading);
  HRESULT OnAttrClass(const SStringW& v, BOOL loading);
  HRESULT OnAttrFont(const SStringW& v, BOOL loading);
  HRESULT OnAttrAlign(const SStringW& v, BOOL loading);
  HRESULT OnAttrVAlign(const SStringW& v, BOOL loading);
  HRESULT OnAttrDotted(const SStringW& v, BOOL loading);
  HRESULT OnAttrMultiLines(const SStringW& v, BOOL loading);
  HRESULT OnAttrText(const SStringW& v, BOOL loading);
  HRESULT OnAttrTip(const SStringW& v, BOOL loading);
  HRESULT LayoutChanged(BOOL loading);

  static void ReportMissing(const wchar_t* name);
  static void ReportWrongClass(const wchar_t* name, const wchar_t* cls);

  SWND swnd_;
  SStringW name_;
  int id_ = 0;
  bool idExplicit_ = false;
  ULONG_PTR userData_ = 0;
  SWindow* parent_ = nullptr;
  SWindow* owner_ = nullptr;
  std::vector<SWindow*> children_;
  void NotifyChildrenShown(bool shown);
  ISwndContainer* container_ = nullptr;

  CRect rect_;
  SPosition pos_;
  SLayoutSize size_[2] = {{SIZE_WRAP_CONTENT, LayoutUnit::px}, {SIZE_WRAP_CONTENT, LayoutUnit::px}};
  bool sizeSet_[2] = {false, false};
  float weight_ = 0.f;
  enum class LayoutKind { absolute, vbox, hbox } layoutKind_ = LayoutKind::absolute;
  int gravity_ = -1;        // children's cross-axis alignment: 0 near, 1 centre, 2 far
  int layoutGravity_ = -1;  // this element's own, overriding the parent's
  SLayoutSize extend_[4], margin_[4], padding_[4];
  SLayoutSize interval_;
  bool layoutDirty_ = true;

  DWORD state_ = WndState_Normal;
  bool visible_ = true;
  BOOL focusable_ = FALSE;
  BOOL drawFocusRect_ = TRUE;
  BOOL clipClient_ = FALSE;
  BOOL msgTransparent_ = FALSE;
  int alpha_ = 255;
  SStringW cursor_;

  SStringW skinName_, ncSkinName_;
  COLORREF colorBkgnd_ = CR_INVALID;
  COLORREF colorBorder_ = CR_INVALID;
  COLORREF colorText_[4] = {RGBA(0, 0, 0, 255), CR_INVALID, CR_INVALID, RGBA(128, 128, 128, 255)};
  SFontDesc font_;
  bool fontSet_ = false;
  UINT textAlign_ = DT_LEFT | DT_TOP;
  bool multiLines_ = false;
  bool dotted_ = false;
  SStringW text_;      // as shown (translated)
  SStringW rawText_;   // as given
  SStringW tip_;
  SStringW trCtx_;

  SEventSet eventSet_;
  BOOL msgHandled_ = TRUE;
  int updateLock_ = 0;
  COLORREF colorize_ = 0;
};

}  // namespace SOUI
