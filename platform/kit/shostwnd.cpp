/*
 * Runs a top-level window whose contents are a tree of elements: a message window receives posted
 * messages and timers, while a native window made by the backend shows the picture and is told of
 * geometry, cursor and capture. Input, timer and layout messages enter through
 * HandleWindowMessage, go to ProcessWindowMessage, and from there to the element under the pointer
 * or with the focus. Focus, capture and hover are kept as SWND numbers and looked up again before
 * use, since a handler may destroy its element. Invalidation and layout requests gather in dirty_
 * and relayoutPending_ until a paint or a posted message takes them up. A root removed during a
 * dispatch is deleted when the outermost dispatch returns.
 */
#include "platform/kit/shostwnd.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/scaption.h"
#include "platform/kit/sscrollview.h"
#include "platform/kit/stooltip.h"
#include "platform/kit/win_api.h"
#include "platform/kit/work_area_fit.h"
#include "platform/kit/xml_util.h"
#include "platform/os/debug_output.h"
#include "platform/os/thread_util.h"

namespace SOUI {
namespace {

// The windows that exist now, in order of creation: Create appends and DestroyWindow removes.
// GetEnabledPopup relies on this order to find the newest.
std::vector<SHostWnd*>& Hosts() {
  static std::vector<SHostWnd*> v;
  return v;
}

// Bit 31 marks an element's timer, so that WM_TIMER can tell it from the host's own, such as
// TIMER_HOST_TIMELINE.
constexpr UINT_PTR kElementTimerFlag = 0x80000000u;

bool IsModifierKey(UINT vk) {
  return vk == VK_CONTROL || vk == VK_SHIFT || vk == VK_MENU || vk == VK_LWIN || vk == VK_RWIN;
}
// Packs 24 bits of the SWND and 7 bits of the timer's id below the flag; WM_TIMER takes them apart
// again. SWND 5 with id 3 gives 0x80000000 | 0x280 | 3 = 0x80000283; shifted right by 7 and masked
// that is 5 again, and the low 7 bits are 3.
UINT_PTR ElementTimerId(SWND swnd, int id) { return kElementTimerFlag | ((swnd & 0xFFFFFF) << 7) | (id & 0x7F); }

}  // namespace

// The host's scale is set before the base class handles the message, so that whatever runs there
// already reads the new one. A value outside 50 to 500 leaves the host's scale as it was, but the
// message still goes on.
BOOL SRootWindow::ProcessSwndMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == UM_SETSCALE && w >= 50 && w <= 500) host_->scale_ = static_cast<int>(w);
  return SWindow::ProcessSwndMessage(msg, w, l, result);
}

SHostWnd::SHostWnd(const wchar_t* layoutName) : layoutName_(layoutName ? layoutName : L"") {}

// By now the derived parts are gone, so WM_DESTROY sent from here reaches only this class's
// handlers. A derived class that overrides them destroys the window in its own destructor, as
// SHostDialog does.
SHostWnd::~SHostWnd() {
  if (m_hWnd) DestroyWindow();
  delete root_;
  // Makes ReapRoots delete the parked roots even if the host is being deleted within a dispatch:
  // no later call could do it.
  dispatchDepth_ = 0;
  ReapRoots();
}

// Deletes the roots parked by DestroyWindow, but not while a message is being handled, as one of
// their elements may still be on the call stack. The list is swapped out first, so a call made
// while deleting finds it empty.
void SHostWnd::ReapRoots() {
  if (dispatchDepth_ > 0) return;
  std::vector<SRootWindow*> dead;
  dead.swap(deadRoots_);
  for (SRootWindow* r : dead) delete r;
}

SHostWnd* SHostWnd::FromHwnd(HWND hwnd) {
  if (!hwnd) return nullptr;
  for (SHostWnd* h : Hosts())
    if (h->m_hWnd == hwnd) return h;
  return nullptr;
}

std::vector<SHostWnd*> SHostWnd::AllHosts() { return Hosts(); }

// The newest visible, enabled window that this one owns directly or through others. If A owns B
// and B owns C, asking A gives C, or B when C is disabled. The limit of 16 steps ends the walk
// should the owners form a ring.
SHostWnd* SHostWnd::GetEnabledPopup() const {
  const auto& hosts = Hosts();
  for (auto it = hosts.rbegin(); it != hosts.rend(); ++it) {
    SHostWnd* h = *it;
    if (h == this || !h->visible_ || !h->enabled_ || (h->exStyle_ & WS_EX_NOACTIVATE)) continue;
    SHostWnd* o = FromHwnd(h->owner_);
    for (int depth = 0; o && depth < 16; ++depth, o = FromHwnd(o->owner_))
      if (o == this) return h;
  }
  return nullptr;
}

// The order matters: the message window and the root must exist before WM_CREATE, whose handler
// fills the root from the layout, and the native window comes after it because its size may come
// from that layout. Calling this on an existing window returns its handle and ignores the
// arguments.
HWND SHostWnd::Create(HWND owner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
  if (m_hWnd) return m_hWnd;
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return nullptr;
  owner_ = owner;
  threadId_ = ::GetCurrentThreadId();
  style_ = style;
  exStyle_ = exStyle;
  keepOnScreen_ = !(exStyle & WS_EX_TOOLWINDOW);
  m_hWnd = CreateMessageWindow(this);
  Hosts().push_back(this);
  delete root_;
  root_ = new SRootWindow(this);
  root_->SetContainer(this);
  // Provisional: WM_CREATE handlers can read the position, while the size is settled below once
  // the layout is loaded.
  windowRect_ = CRect(x, y, x + cx, y + cy);
  AttachKitToolTip(this);
  LRESULT created = ::SendMessage(m_hWnd, WM_CREATE, 0, 0);
  if (created != 0) {
    OutputDebugStringW((L"kit: cannot create window from " + layoutName_ + L"\n").c_str());
    DestroyWindow();
    return nullptr;
  }
  // A size of zero or less takes the layout's, and the minimum wins over both: cx 0 with a layout
  // width of 300 pixels and a minimum of 400 gives 400.
  int w = cx > 0 ? cx : layoutSize_[0].toPixelSize(scale_);
  int h = cy > 0 ? cy : layoutSize_[1].toPixelSize(scale_);
  CSize minSz = GetMinSize();
  w = std::max<int>(w, minSz.cx);
  h = std::max<int>(h, minSz.cy);
  windowRect_ = CRect(x, y, x + w, y + h);
  native_ = app->GetBackend()->CreateNativeWindow(this, owner, style, exStyle, windowRect_);
  native_->SetTitle(title_);
  // Work queued during WM_CREATE could not be posted, as there was no native window to ask. A
  // backend that reports the first paint starts it through OnNativeFirstPaint instead.
  if (!afterFirstPaint_.empty() && !native_->ReportsFirstPaint()) PostAfterFirstPaint();
  UpdateLayoutNow();
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return m_hWnd;
}

// WM_DESTROY goes out first, while the handle, the root and the timers still exist. destroying_
// turns away a second call made by one of its handlers, which gets FALSE.
BOOL SHostWnd::DestroyWindow() {
  if (!m_hWnd || destroying_) return FALSE;
  destroying_ = true;
  HWND hwnd = m_hWnd;
  HandleWindowMessage(hwnd, WM_DESTROY, 0, 0);
  DetachKitToolTip(this);
  // The owner becomes active while this handle is still valid; activity would otherwise stay with
  // a window that is gone.
  if (SOUI::GetActiveWindow() == hwnd) SOUI::SetActiveWindow(owner_);
  KillAllTimers(hwnd);
  DestroyMessageWindow(hwnd);
  Hosts().erase(std::remove(Hosts().begin(), Hosts().end(), this), Hosts().end());
  native_.reset();
  elementTimers_.clear();
  timeline_.clear();
  accels_.clear();
  focus_ = capture_ = hover_ = 0;
  // The root is parked, not deleted, since this call may come from a handler of one of its own
  // elements, such as a close button. It is detached from the host first, and ReapRoots below
  // frees it at once if no dispatch is running.
  if (root_) {
    root_->SetContainer(nullptr);
    deadRoots_.push_back(root_);
    root_ = nullptr;
  }
  m_hWnd = nullptr;
  visible_ = false;
  destroying_ = false;
  // A window made again has its own first picture to wait for.
  afterFirstPaint_.clear();
  afterPaintPosted_ = firstPainted_ = false;
  ReapRoots();
  if (SApplication* app = SApplication::getSingletonPtr()) app->OnHostDestroyed(hwnd);
  return TRUE;
}

// Short-lived adapter that writes the attributes of the layout's top node straight into the host's
// fields. The root must exist before it is used: the title is translated through it and trCtx is
// passed on to it.
class SHostWnd::LayoutAttrs : public SObject {
  DEF_SOBJECT(SObject, L"hostattrs")
 public:
  explicit LayoutAttrs(SHostWnd& host) : host_(host) {}

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"title", OnAttrTitle)
    ATTR_LAYOUTSIZE(L"width", host_.layoutSize_[0], FALSE)
    ATTR_LAYOUTSIZE(L"height", host_.layoutSize_[1], FALSE)
    ATTR_LAYOUTSIZE2(L"size", host_.layoutSize_, FALSE)
    ATTR_LAYOUTSIZE2(L"minsize", host_.minSize_, FALSE)
    ATTR_BOOL(L"resize", host_.resizable_, FALSE)
    ATTR_BOOL(L"resizable", host_.resizable_, FALSE)
    ATTR_BOOL(L"translucent", host_.translucent_, FALSE)
    ATTR_BOOL(L"toolWindow", host_.toolWindow_, FALSE)
    ATTR_BOOL(L"appWnd", host_.appWnd_, FALSE)
    ATTR_BOOL(L"keepOnScreen", host_.keepOnScreen_, FALSE)
    ATTR_CUSTOM(L"trCtx", OnAttrTrCtx)
    // Not the root's name: a click on the background fires no command.
    ATTR_STRINGW(L"name", host_.hostName_, FALSE)
  SOUI_ATTRS_END()

 private:
  HRESULT OnAttrTitle(const SStringW& v, BOOL) {
    host_.title_ = host_.root_->tr(v);
    return S_FALSE;
  }
  HRESULT OnAttrTrCtx(const SStringW& v, BOOL loading) { return host_.root_->SetAttribute(L"trCtx", v, loading); }

  SHostWnd& host_;
};

BOOL SHostWnd::InitFromXml(pugi::xml_node xml) {
  if (!xml) return FALSE;
  LayoutAttrs(*this).InitFromXml(xml);
  pugi::xml_node rootNode = ChildNoCase(xml, "root");
  if (rootNode) root_->InitFromXml(rootNode);
  // A dimension the layout leaves at zero or less is measured from the contents, given ample room,
  // and stored in pixels. A width of 400 with a height of 0 and contents wanting 250 becomes 400
  // by 250.
  if (layoutSize_[0].value <= 0 || layoutSize_[1].value <= 0) {
    CSize d = root_->GetDesiredSize(10000, 10000);
    if (layoutSize_[0].value <= 0) layoutSize_[0] = SLayoutSize{static_cast<float>(d.cx), LayoutUnit::px};
    if (layoutSize_[1].value <= 0) layoutSize_[1] = SLayoutSize{static_cast<float>(d.cy), LayoutUnit::px};
  }
  return TRUE;
}

// Zero lets Create go on; -1, for a layout that is missing or has no document element, makes it
// destroy the window and return null. Without a layout name the root stays empty and that counts
// as success.
int SHostWnd::OnCreate(void*) {
  if (layoutName_.IsEmpty()) return 0;
  SApplication* app = SApplication::getSingletonPtr();
  pugi::xml_document doc;
  if (!app->GetResProviderMgr().LoadXmlDocument(doc, layoutName_)) return -1;
  return InitFromXml(doc.document_element()) ? 0 : -1;
}

void SHostWnd::OnDestroy() {
  if (root_) root_->SSendMessage(WM_DESTROY);
}

// A scale of 0 stands for the window's current one.
CSize SHostWnd::GetMinSize(int scale) const {
  if (!scale) scale = scale_;
  return CSize(minSize_[0].toPixelSize(scale), minSize_[1].toPixelSize(scale));
}

// Entry point for the window's messages, also called directly by the methods here. dispatchDepth_
// counts nested calls, so roots are freed only when the outermost one ends. The host itself must
// outlive the call, as its members are read after the handlers return.
LRESULT SHostWnd::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  ++dispatchDepth_;
  if (msg == UM_AFTER_FIRST_PAINT) {
    // The kit's own: no message map sees it.
    afterPaintPosted_ = false;
    std::vector<std::function<void()>> work;
    work.swap(afterFirstPaint_);  // what the work asks for now waits for the next turn
    for (auto& w : work) w();
  } else if (!ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0)) {
    result = DefWindowProc(msg, wParam, lParam);
  }
  --dispatchDepth_;
  if (!deadRoots_.empty()) ReapRoots();
  return result;
}

LRESULT SHostWnd::DefWindowProc(UINT msg, WPARAM, LPARAM) {
  // Reached only if no override handled WM_CLOSE; SHostDialog does handle it and ends its loop
  // instead.
  if (msg == WM_CLOSE) DestroyWindow();
  return 0;
}

// TRUE means that the message is consumed and lResult holds its answer; FALSE passes it to
// DefWindowProc. Only map 0 is served here. Mouse and key messages to a disabled window are
// consumed without effect.
BOOL SHostWnd::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD msgMapID) {
  if (msgMapID != 0) return FALSE;
  lResult = 0;
  switch (msg) {
    case WM_CREATE: lResult = OnCreate(reinterpret_cast<void*>(lParam)); return TRUE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MOUSEWHEEL: case WM_MOUSEHWHEEL: case WM_MOUSELEAVE:
      if (enabled_) OnMouseEvent(msg, wParam, lParam);
      return TRUE;
    case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
      // The modifiers' state is the program's, kept also by a window that takes no keys now.
      if (msg != WM_CHAR && IsModifierKey(static_cast<UINT>(wParam)))
        SetKitKeyState(static_cast<UINT>(wParam), msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN);
      if (enabled_) OnKeyEvent(msg, wParam, lParam);
      return TRUE;
    case WM_IME_STARTCOMPOSITION: case WM_IME_COMPOSITION: case WM_IME_ENDCOMPOSITION:
      if (SWindow* focus = GetFocus(); enabled_ && focus && !focus->IsDisabled(TRUE))
        focus->SSendMessage(msg, wParam, lParam);
      return TRUE;
    case WM_TIMER:
      if (wParam == TIMER_HOST_TIMELINE) {
        // Runs over a copy, because a handler may add or remove handlers during the frame; the
        // search skips one that was removed earlier in the same round.
        std::vector<ITimelineHandler*> handlers = timeline_;
        for (ITimelineHandler* h : handlers)
          if (std::find(timeline_.begin(), timeline_.end(), h) != timeline_.end()) h->OnNextFrame();
        return TRUE;
      }
      if (wParam & kElementTimerFlag) {
        SWND swnd = static_cast<SWND>((wParam >> 7) & 0xFFFFFF);
        if (SWindow* w = SWindow::GetWindowFromSwnd(swnd)) w->SSendMessage(WM_TIMER, wParam & 0x7F);
        else ::KillTimer(m_hWnd, wParam);  // its element is gone (one set from another thread outlived it)
        return TRUE;
      }
      return FALSE;
    case WM_SIZE:
      // ApplyGeometry lays out before it sends WM_SIZE, so the root usually fits already and the
      // work is not done twice.
      if (root_ && root_->GetWindowRect() != GetClientRect()) UpdateLayoutNow();
      return TRUE;
    case WM_SYSCOMMAND:
      // Windows keeps the low four bits of a system command for its own use, so they are masked
      // off before comparing: 0xF012 becomes 0xF010.
      OnSysCommand(static_cast<UINT>(wParam & 0xFFF0));
      return TRUE;
    case UM_HOST_RELAYOUT:
      // A paint or mouse event may have done the layout since this was posted; the flag is then
      // clear and nothing is left to do.
      if (relayoutPending_) UpdateLayoutNow();
      return TRUE;
    case UM_POST_TO_ELEMENT:
      // The element is named by its SWND, not by a pointer, as it may be gone when the message
      // arrives. lParam carries the message number, so the element gets no parameters.
      if (SWindow* w = SWindow::GetWindowFromSwnd(static_cast<SWND>(wParam))) w->SSendMessage(static_cast<UINT>(lParam));
      return TRUE;
    default: return FALSE;
  }
}

// ---------------------------------------------------------------- input

void SHostWnd::UpdateHover(CPoint pt) {
  SWND hit = root_ ? root_->SwndFromPoint(pt) : 0;
  // During a capture only the capturing element can be hovered, and a hit on its descendants
  // counts as a hit on it. If 7 has the capture, the pointer over its child gives 7 and over a
  // neighbour gives 0, so 7 is told when the pointer leaves.
  if (SWindow* cap = GetCapture()) {
    SWindow* h = SWindow::GetWindowFromSwnd(hit);
    hit = (h == cap || (h && h->IsDescendant(cap))) ? capture_ : 0;
  }
  if (hit == hover_) return;
  SWND old = hover_;
  // Stored before the messages go out, so that a handler sees the new state. A disabled element is
  // recorded too but gets no WM_MOUSEHOVER.
  hover_ = hit;
  if (SWindow* w = SWindow::GetWindowFromSwnd(old)) w->SSendMessage(WM_MOUSELEAVE);
  if (SWindow* w = SWindow::GetWindowFromSwnd(hit)) {
    if (!w->IsDisabled(TRUE)) w->SSendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
  }
}

void SHostWnd::SetAppWindow(bool shown) {
  appWnd_ = shown;
  // A tool window gets no taskbar entry, whatever was asked; appWnd_ still remembers the request.
  if (native_) native_->SetTaskbarEntry(shown && !toolWindow_);
}

void SHostWnd::UpdateCursor(CPoint pt) {
  SWindow* w = GetCapture();
  if (!w && root_) w = SWindow::GetWindowFromSwnd(root_->SwndFromPoint(pt));
  // Cleared so that the cursor of an earlier move is not taken for this one's. WM_SETCURSOR is
  // then offered from the innermost element outwards until one handles it; if no cursor was set,
  // the arrow is used.
  SetCursor(nullptr);
  const SWND self = root_ ? root_->GetSwnd() : 0;
  for (; w; w = w->GetParent()) {
    BOOL handled = FALSE;
    const SWND swnd = w->GetSwnd();
    w->SSendMessage(WM_SETCURSOR, 0, MAKELPARAM(pt.x, pt.y), &handled);
    // The handler may have destroyed the element or the whole tree; stopping here keeps the loop
    // from asking a deleted element for its parent.
    if (handled || !SWindow::GetWindowFromSwnd(swnd) || !SWindow::GetWindowFromSwnd(self)) break;
  }
  HCURSOR c = GetCursor();
  if (!c) c = LoadCursor(IDC_ARROW);
  if (c == shownCursor_) return;
  shownCursor_ = c;
  if (native_) native_->SetCursor(CursorThemeName(c));
}

void SHostWnd::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!root_) return;
  // Hit testing needs the elements' current places, so a waiting layout is done first.
  if (relayoutPending_) UpdateLayoutNow();
  CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  if (msg == WM_MOUSELEAVE) {
    SWND old = hover_;
    hover_ = 0;
    if (SWindow* w = SWindow::GetWindowFromSwnd(old)) w->SSendMessage(WM_MOUSELEAVE);
    ToolTipRelayMouse(this, msg, wParam, lParam);
    return;
  }
  UpdateHover(pt);
  if (msg == WM_MOUSEMOVE) UpdateCursor(pt);
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) SetFocusCues(false);
  ToolTipRelayMouse(this, msg, wParam, lParam);
  // Looked up only now: the hover, cursor and tooltip steps above run handlers that may have
  // changed the capture or the tree.
  SWindow* target = GetCapture();
  if (!target) target = SWindow::GetWindowFromSwnd(root_->SwndFromPoint(pt));
  if (!target || target->IsDisabled(TRUE)) return;
  target->SSendMessage(msg, wParam, lParam);
}

void SHostWnd::SetFocusCues(bool shown) {
  if (focusCues_ == shown) return;
  focusCues_ = shown;
  if (SWindow* focus = GetFocus()) focus->Invalidate();
}

// A key is offered in turn to a focused element that claims it first, to the accelerators, to Tab
// navigation, to the focused element and at last to OnUnhandledKey. The first taker ends the walk.
void SHostWnd::OnKeyEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
  UINT vk = static_cast<UINT>(wParam);
  bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  if (msg == WM_KEYDOWN && (vk == VK_TAB || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN))
    SetFocusCues(true);
  // wParam of WM_CHAR is a character, not a key: '[' is 0x5B, the same number as VK_LWIN, and
  // would pass for a modifier.
  const bool modifier = msg != WM_CHAR && IsModifierKey(vk);
  SWindow* focus = GetFocus();
  // An open drop-down takes Escape and Return first: they close it, not the
  // window. A focused button takes Return first: it is pressed, not the
  // window's default.
  const UINT code = focus && !focus->IsDisabled(TRUE) ? focus->OnGetDlgCode() : 0;
  const bool focusFirst = ((vk == VK_ESCAPE || vk == VK_RETURN) && (code & SC_WANTMESSAGE) != 0) ||
                          (vk == VK_RETURN && (code & SC_WANTRETURN) != 0);
  BOOL handled = FALSE;
  if (focusFirst) {
    focus->SSendMessage(msg, wParam, lParam, &handled);
    if (handled) return;
  }
  if (down && !modifier) {
    CAccelerator acc(vk, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0,
                     msg == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0, GetKeyState(VK_LWIN) < 0);
    auto it = accels_.find(acc);
    if (it != accels_.end()) {
      // Copied, since a handler may register or unregister targets. The last registered is asked
      // first, so a newer target can take a key from an older one.
      std::vector<IAcceleratorTarget*> targets = it->second;
      for (auto t = targets.rbegin(); t != targets.rend(); ++t)
        if ((*t)->OnAcceleratorPressed(acc)) return;
    }
  }
  focus = GetFocus();  // an accelerator's handler may have moved it
  if (msg == WM_KEYDOWN && vk == VK_TAB && !(focus && (focus->OnGetDlgCode() & SC_WANTTAB))) {
    // GetKeyState is negative while the key is down, so Tab alone moves forward and Shift+Tab
    // backward.
    MoveFocus(GetKeyState(VK_SHIFT) >= 0);
    return;
  }
  // An element that was asked first is not sent the key again; its refusal still stands in
  // handled. Only WM_KEYDOWN goes on to OnUnhandledKey, so characters, releases and Alt
  // combinations do not trigger a dialog's buttons.
  if (!focusFirst && focus && !focus->IsDisabled(TRUE)) focus->SSendMessage(msg, wParam, lParam, &handled);
  if (!handled && msg == WM_KEYDOWN) OnUnhandledKey(static_cast<UINT>(wParam));
}

void SHostWnd::MoveFocus(bool forward) {
  if (!root_) return;
  // Focusable, visible and enabled elements in tree order; those of the
  // caption (the window's own buttons) after the fields, so that Tab starts
  // at the window's first field.
  std::vector<SWindow*> order, caption;
  // An explicit stack walks the tree depth first. Children are pushed in reverse so that the first
  // is popped first, and skipping a hidden or disabled element skips everything below it.
  std::vector<std::pair<SWindow*, bool>> todo{{root_, false}};
  while (!todo.empty()) {
    auto [w, inCaption] = todo.back();
    todo.pop_back();
    if (!w->IsVisible() || w->IsDisabled()) continue;
    inCaption = inCaption || sobj_cast<SCaption>(w) != nullptr;
    if (w != root_ && w->IsFocusable()) (inCaption ? caption : order).push_back(w);
    const auto& kids = w->Children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.emplace_back(*it, inCaption);
  }
  order.insert(order.end(), caption.begin(), caption.end());
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), GetFocus());
  SWindow* next;
  // Wraps at both ends. With A, B, C in order, forward from C gives A and backward from A gives C;
  // if the focus is on none of them, forward starts at A and backward at C.
  if (it == order.end()) next = forward ? order.front() : order.back();
  else if (forward) next = (it + 1 == order.end()) ? order.front() : *(it + 1);
  else next = (it == order.begin()) ? order.back() : *(it - 1);
  next->SetFocus();
}

void SHostWnd::OnSetSwndFocus(SWindow* swnd) {
  SWND next = swnd ? swnd->GetSwnd() : 0;
  if (next == focus_) return;
  SWND old = focus_;
  // Set before either element is told, so that both handlers see the new focus.
  focus_ = next;
  if (SWindow* w = SWindow::GetWindowFromSwnd(old)) w->SSendMessage(WM_KILLFOCUS, next);
  // The WM_KILLFOCUS handler may have moved the focus or destroyed swnd. OnSwndDestroyed clears
  // focus_ in the latter case, so comparing it also guards the pointer.
  if (swnd && focus_ == next) swnd->SSendMessage(WM_SETFOCUS, old);
  // The scrolling views it lies in show it, the innermost first.
  for (SWindow* p = swnd ? swnd->GetParent() : nullptr; p && focus_ == next && SWindow::GetWindowFromSwnd(next);
       p = p->GetParent())
    if (auto* view = sobj_cast<SScrollView>(p)) view->EnsureVisible(swnd->GetWindowRect());
}

void SHostWnd::ImeStartComposition() {
  imeText_.clear();
  imeCursor_ = 0;
  PostMessage(WM_IME_STARTCOMPOSITION);
}

void SHostWnd::ImeComposition(const SStringW& text, int cursor) {
  // The state is stored at once but the message is posted, so the focused element reads the latest
  // text, which may be newer than the one this message was posted for.
  imeText_ = text;
  // The cursor is held within the text: for four characters, 9 becomes 4 and -1 becomes 0.
  imeCursor_ = std::clamp(cursor, 0, text.GetLength());
  PostMessage(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
}

void SHostWnd::ImeEndComposition() {
  imeText_.clear();
  imeCursor_ = 0;
  PostMessage(WM_IME_ENDCOMPOSITION);
}

void SHostWnd::SetImeCaretRect(const CRect& rc) {
  if (rc == imeCaret_) return;
  imeCaret_ = rc;
  if (native_) native_->SetImeCaretRect(rc);
}

void SHostWnd::CancelImeComposition() {
  imeText_.clear();
  imeCursor_ = 0;
  if (native_) native_->CancelImeComposition();
}

// Returns the element that had the capture, or null. The native window is told too, so that it
// captures the pointer only while an element does.
SWindow* SHostWnd::OnSetSwndCapture(SWindow* swnd) {
  SWindow* old = GetCapture();
  capture_ = swnd ? swnd->GetSwnd() : 0;
  if (native_) native_->SetCapture(capture_ != 0);
  return old;
}

BOOL SHostWnd::OnReleaseSwndCapture() {
  capture_ = 0;
  if (native_) native_->SetCapture(false);
  return TRUE;
}

// Drops what still names the element and stops its recorded timers. Timers set by
// SetSwndTimerFromAnyThread are not in elementTimers_; WM_TIMER stops those when it finds no
// element.
void SHostWnd::OnSwndDestroyed(SWindow* swnd) {
  SWND s = swnd->GetSwnd();
  if (focus_ == s) focus_ = 0;
  if (capture_ == s) OnReleaseSwndCapture();
  if (hover_ == s) hover_ = 0;
  auto it = elementTimers_.find(s);
  if (it != elementTimers_.end()) {
    for (int id : it->second) ::KillTimer(m_hWnd, ElementTimerId(s, id));
    elementTimers_.erase(it);
  }
}

BOOL SHostWnd::SetSwndTimer(SWindow* swnd, char id, UINT elapseMs) {
  // An id has 7 bits in the timer's number, so it runs from 0 to 127; a negative one would be
  // changed by the mask.
  if (!m_hWnd || !swnd || id < 0) return FALSE;
  elementTimers_[swnd->GetSwnd()].insert(id);
  return ::SetTimer(m_hWnd, ElementTimerId(swnd->GetSwnd(), id), elapseMs) != 0;
}

// Touches no member of the host, so the timer is not recorded in elementTimers_.
BOOL SHostWnd::SetSwndTimerFromAnyThread(HWND host, SWND swnd, char id, UINT elapseMs) {
  return id >= 0 && ::SetTimer(host, ElementTimerId(swnd, id), elapseMs) != 0 ? TRUE : FALSE;
}

void SHostWnd::KillSwndTimer(SWindow* swnd, char id) {
  if (!m_hWnd || !swnd) return;
  ::KillTimer(m_hWnd, ElementTimerId(swnd->GetSwnd(), id));
  auto it = elementTimers_.find(swnd->GetSwnd());
  if (it != elementTimers_.end()) it->second.erase(id);
}

bool SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler) {
  if (!handler || !m_hWnd || std::find(timeline_.begin(), timeline_.end(), handler) != timeline_.end()) return false;
  timeline_.push_back(handler);
  // One timer of 10 ms serves all the handlers: the first to register starts it and the last to
  // leave stops it.
  if (timeline_.size() == 1) ::SetTimer(m_hWnd, TIMER_HOST_TIMELINE, 10);
  return true;
}

bool SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler) {
  auto it = std::find(timeline_.begin(), timeline_.end(), handler);
  if (it == timeline_.end()) return false;
  timeline_.erase(it);
  if (timeline_.empty() && m_hWnd) ::KillTimer(m_hWnd, TIMER_HOST_TIMELINE);
  return true;
}

void SHostWnd::RegisterAccelerator(const CAccelerator& accel, IAcceleratorTarget* target) {
  if (!target) return;
  auto& v = accels_[accel];
  if (std::find(v.begin(), v.end(), target) == v.end()) v.push_back(target);
}

void SHostWnd::UnregisterAccelerator(const CAccelerator& accel, IAcceleratorTarget* target) {
  auto it = accels_.find(accel);
  if (it == accels_.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), target), v.end());
  // Entries without targets are removed, so that a key found in accels_ has at least one.
  if (v.empty()) accels_.erase(it);
}

void SHostWnd::UnregisterAccelerators(IAcceleratorTarget* target) {
  for (auto it = accels_.begin(); it != accels_.end();) {
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), target), v.end());
    it = v.empty() ? accels_.erase(it) : std::next(it);
  }
}

SMessageLoop* SHostWnd::GetMsgLoop() {
  SApplication* app = SApplication::getSingletonPtr();
  return app ? app->GetMsgLoop() : nullptr;
}

// ---------------------------------------------------------------- window state

void SHostWnd::ApplyGeometry(const CRect& rcIn, bool sendSize) {
  CRect rc = rcIn;
  CSize minSz = GetMinSize();
  if (rc.Width() < minSz.cx) rc.right = rc.left + minSz.cx;
  if (rc.Height() < minSz.cy) rc.bottom = rc.top + minSz.cy;
  bool sized = rc.Size() != windowRect_.Size();
  bool moved = rc.TopLeft() != windowRect_.TopLeft();
  windowRect_ = rc;
  if (native_) native_->SetGeometry(rc);
  if (moved && m_hWnd) HandleWindowMessage(m_hWnd, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
  if (sized) UpdateLayoutNow();
  if (sized && m_hWnd && sendSize) {
    HandleWindowMessage(m_hWnd, WM_SIZE, zoomed_ ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(rc.Width(), rc.Height()));
  }
}

// Returns whether the window was visible before. WM_SHOWWINDOW, activation and the notice to the
// application follow only when visibility changes.
BOOL SHostWnd::ShowWindow(int cmd) {
  if (!m_hWnd) return FALSE;
  BOOL wasVisible = visible_;
  const bool normal = cmd != SW_HIDE && cmd != SW_MINIMIZE && cmd != SW_SHOWMINIMIZED && cmd != SW_MAXIMIZE;
  // Done before showing, so that the window does not appear in one place and then jump to another.
  if (!wasVisible && normal && !iconic_ && !zoomed_) KeepOnWorkArea();
  switch (cmd) {
    case SW_HIDE: visible_ = false; break;
    case SW_MINIMIZE: case SW_SHOWMINIMIZED: iconic_ = true; visible_ = true; break;
    case SW_MAXIMIZE: OnSysCommand(SC_MAXIMIZE); visible_ = true; break;
    case SW_RESTORE: case SW_SHOWNORMAL:
      if (iconic_ || zoomed_) OnSysCommand(SC_RESTORE);
      visible_ = true;
      break;
    default: visible_ = true; break;
  }
  if (native_) native_->Show(cmd);
  if (wasVisible != static_cast<BOOL>(visible_)) {
    HandleWindowMessage(m_hWnd, WM_SHOWWINDOW, visible_, 0);
    if (root_) root_->SSendMessage(WM_SHOWWINDOW, visible_, visible_ ? SW_PARENTOPENING : SW_PARENTCLOSING);
    if (visible_ && cmd != SW_SHOWNOACTIVATE && !(exStyle_ & WS_EX_NOACTIVATE)) SOUI::SetActiveWindow(m_hWnd);
    if (visible_)
      if (SApplication* app = SApplication::getSingletonPtr()) app->OnHostShown(this);
  }
  return wasVisible;
}

// Returns nonzero if the window was disabled before, as Win32 does.
BOOL SHostWnd::EnableWindow(BOOL enable) {
  BOOL wasDisabled = !enabled_;
  enabled_ = enable != FALSE;
  if (native_) native_->SetEnabled(enabled_);
  if (!enabled_) {
    // A disabled window passes no mouse events on, so the capturing element would never see the
    // button go up.
    if (GetCapture()) OnReleaseSwndCapture();
  }
  // Equality means a change: disabled before (1) and enabled now (1) sends WM_ENABLE, while
  // enabled before (0) and enabled now (1) does not.
  if (m_hWnd && wasDisabled == static_cast<BOOL>(enabled_)) HandleWindowMessage(m_hWnd, WM_ENABLE, enabled_, 0);
  return wasDisabled;
}

BOOL SHostWnd::MoveWindow(int x, int y, int cx, int cy, BOOL) {
  if (!m_hWnd) return FALSE;
  ApplyGeometry(CRect(x, y, x + cx, y + cy), true);
  return TRUE;
}

// The flags mask out position, size or stacking order; what they exclude keeps its present value.
// Geometry is applied before showing, so that the window appears in its final place.
BOOL SHostWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!m_hWnd) return FALSE;
  CRect rc = windowRect_;
  if (!(flags & SWP_NOMOVE)) rc.MoveToXY(x, y);
  if (!(flags & SWP_NOSIZE)) {
    rc.right = rc.left + cx;
    rc.bottom = rc.top + cy;
  }
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST) exStyle_ |= WS_EX_TOPMOST;
    else if (insertAfter == HWND_NOTOPMOST) exStyle_ &= ~WS_EX_TOPMOST;
    if (native_) native_->SetTopmost(IsTopmost());
  }
  ApplyGeometry(rc, true);
  if (flags & SWP_SHOWWINDOW) ShowWindow(flags & SWP_NOACTIVATE ? SW_SHOWNOACTIVATE : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return TRUE;
}

BOOL SHostWnd::GetWindowRect(RECT* rc) const {
  if (!rc || !m_hWnd) return FALSE;
  *rc = windowRect_;
  return TRUE;
}

BOOL SHostWnd::GetClientRect(RECT* rc) const {
  if (!rc || !m_hWnd) return FALSE;
  *rc = GetClientRect();
  return TRUE;
}

// Client and window share their top left corner, so only the offset is added: (10, 10) in a window
// at (100, 50) is (110, 60) on the screen.
BOOL SHostWnd::ClientToScreen(POINT* pt) const {
  if (!pt) return FALSE;
  pt->x += windowRect_.left;
  pt->y += windowRect_.top;
  return TRUE;
}

BOOL SHostWnd::ScreenToClient(POINT* pt) const {
  if (!pt) return FALSE;
  pt->x -= windowRect_.left;
  pt->y -= windowRect_.top;
  return TRUE;
}

// Centres over the parent, or the owner if none is given; one that is hidden or minimised is
// passed over for the first screen. A 400 by 300 window over an 800 by 600 one at (100, 100) goes
// to (300, 250). A hidden window is fitted to the work area later, by ShowWindow.
BOOL SHostWnd::CenterWindow(HWND parent) {
  if (!m_hWnd) return FALSE;
  SApplication* app = SApplication::getSingletonPtr();
  CRect area;
  SHostWnd* p = FromHwnd(parent ? parent : owner_);
  if (p && p->IsWindowVisible() && !p->IsIconic()) {
    area = p->GetWindowRect();
  } else {
    auto screens = app->GetBackend()->Screens();
    area = screens.empty() ? CRect(0, 0, 1920, 1080) : screens[0];
  }
  int w = windowRect_.Width(), h = windowRect_.Height();
  int x = area.left + (area.Width() - w) / 2, y = area.top + (area.Height() - h) / 2;
  ApplyGeometry(CRect(x, y, x + w, y + h), true);
  if (visible_ && !iconic_ && !zoomed_) KeepOnWorkArea();
  return TRUE;
}

void SHostWnd::KeepOnWorkArea() {
  if (!m_hWnd || !root_ || !keepOnScreen_) return;
  MONITORINFO info;
  if (!GetMonitorInfoW(MonitorFromRect(&windowRect_, MONITOR_DEFAULTTONEAREST), &info)) return;
  // Sizes in dp follow the scale; a layout in pixels keeps its size.
  const bool rescalable = attr::DefaultUnit() == LayoutUnit::dp || layoutSize_[1].unit == LayoutUnit::dp;
  const SWorkAreaFit fit = FitToWorkArea(windowRect_, scale_, rescalable, CRect(info.rcWork));
  // The scale goes first: it reaches scale_ through the root, and ApplyGeometry then works out the
  // minimum size with it. With the old scale that minimum could enlarge the fitted rectangle
  // again.
  if (fit.scale != scale_) root_->SSendMessage(UM_SETSCALE, fit.scale);
  if (fit.rect != windowRect_) ApplyGeometry(fit.rect, true);
}

BOOL SHostWnd::SetWindowText(const wchar_t* text) {
  title_ = text ? text : L"";
  if (native_) native_->SetTitle(title_);
  return TRUE;
}

void SHostWnd::OnSysCommand(UINT cmd) {
  SApplication* app = SApplication::getSingletonPtr();
  switch (cmd) {
    case SC_MINIMIZE:
      iconic_ = true;
      if (native_) native_->Show(SW_MINIMIZE);
      HandleWindowMessage(m_hWnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(windowRect_.Width(), windowRect_.Height()));
      break;
    case SC_MAXIMIZE: {
      // A second maximise must not overwrite restoreRect_ with the maximised rectangle, or there
      // would be no size to return to.
      if (zoomed_) break;
      restoreRect_ = windowRect_;
      zoomed_ = true;
      iconic_ = false;
      auto screens = app->GetBackend()->Screens();
      ApplyGeometry(screens.empty() ? windowRect_ : screens[0], true);
      break;
    }
    case SC_RESTORE:
      // Undoes one state at a time. zoomed_ survives minimising, so a window minimised while
      // maximised comes back maximised, and a second restore returns it to restoreRect_.
      if (iconic_) {
        iconic_ = false;
        if (native_) native_->Show(SW_RESTORE);
        HandleWindowMessage(m_hWnd, WM_SIZE, zoomed_ ? SIZE_MAXIMIZED : SIZE_RESTORED,
                            MAKELPARAM(windowRect_.Width(), windowRect_.Height()));
      } else if (zoomed_) {
        zoomed_ = false;
        ApplyGeometry(restoreRect_, true);
      }
      break;
    // Goes through WM_CLOSE rather than destroying directly, so that a derived class can decide
    // what closing means.
    case SC_CLOSE: HandleWindowMessage(m_hWnd, WM_CLOSE, 0, 0); break;
    default: break;
  }
}

// ---------------------------------------------------------------- painting

void SHostWnd::OnSwndInvalidate(const CRect& rc) {
  // Adds to one bounding rectangle, clipped to the client area: (0, 0, 10, 10) and (90, 90, 100,
  // 100) together make (0, 0, 100, 100).
  dirty_ = dirty_ | (rc & GetClientRect());
  if (native_) native_->Invalidate(rc);
}

void SHostWnd::UpdateWindow() {
  // With a layout waiting, the elements' places are out of date; the picture is left to the paint
  // that follows it.
  if (native_ && !relayoutPending_) native_->PresentNow();
}

bool SHostWnd::ScrollSwndPixels(const CRect& rc, int dx) {
  // A layout waiting to be done may move the element: all of it is drawn then.
  if (!native_ || relayoutPending_ || (rc & GetClientRect()) != rc) return false;
  return native_->Scroll(rc, dx);
}

void SHostWnd::OnSwndRelayout() {
  // Many requests make one layout: the first posts the message and the rest are dropped until it
  // is done.
  if (relayoutPending_ || !m_hWnd || destroying_) return;
  relayoutPending_ = true;
  ::PostMessage(m_hWnd, UM_HOST_RELAYOUT, 0, 0);
}

void SHostWnd::UpdateLayoutNow() {
  relayoutPending_ = false;
  if (!root_) return;
  root_->Move(GetClientRect());  // lays the children out as well
  // Moving the children may have asked for a layout again, which this pass has covered. The
  // message posted for it then finds the flag clear.
  relayoutPending_ = false;
  OnSwndInvalidate(GetClientRect());
}

CRect SHostWnd::TakeDirtyRect() {
  CRect d = dirty_;
  dirty_ = CRect();
  return d;
}

void SHostWnd::PaintTo(IRenderTarget* rt, const CRect& dirty) {
  if (!root_) return;
  if (relayoutPending_) UpdateLayoutNow();
  rt->SetScale(scale_);
  rt->PushClipRect(dirty);
  // Starts at the deepest element that hides everything behind it: if an opaque panel holds all of
  // the dirty rectangle with nothing over it, the root's background is not drawn there.
  PaintFrom(dirty)->RedrawTree(rt, dirty);
  rt->PopClip();
}

SWindow* SHostWnd::PaintFrom(const CRect& dirty) const {
  // Down the elements that hold all of `dirty`, each the last painted there;
  // the deepest that covers it opaquely with nothing drawn over it.
  SWindow* from = root_;
  for (SWindow* w = root_; w;) {
    SWindow* next = nullptr;
    for (SWindow* child : w->Children())
      if (child->IsVisible() && !(child->GetWindowRect() & dirty).IsRectEmpty()) next = child;
    // A topmost child that holds only part of the rectangle ends the descent, as the rest shows
    // what lies around it.
    if (!next || (next->GetWindowRect() & dirty) != dirty) break;
    if (next->PaintsOpaqueOver(dirty) && next->IsTopmostOver(dirty)) from = next;
    w = next;
  }
  return from;
}

void SHostWnd::RunAfterFirstPaint(std::function<void()> work) {
  afterFirstPaint_.push_back(std::move(work));
  // Asked while the window is being made, before its native window: Create
  // decides once that exists.
  if (firstPainted_ || (native_ && !native_->ReportsFirstPaint())) PostAfterFirstPaint();
}

void SHostWnd::OnNativeFirstPaint() {
  if (firstPainted_) return;
  firstPainted_ = true;
  // Posted: the picture is finished and sent to the display before the
  // loop comes back for the work.
  if (!afterFirstPaint_.empty()) PostAfterFirstPaint();
}

void SHostWnd::PostAfterFirstPaint() {
  // At most one message is under way. If posting fails the flag stays false, so a later request
  // tries again.
  if (afterPaintPosted_ || !m_hWnd) return;
  afterPaintPosted_ = ::PostMessage(m_hWnd, UM_AFTER_FIRST_PAINT, 0, 0);
}

// Paints the whole client area into a new bitmap whose reference passes to the caller; null if the
// area is empty or the bitmap cannot be made.
SBitmap* SHostWnd::Snapshot() {
  CRect rc = GetClientRect();
  if (rc.IsRectEmpty()) return nullptr;
  auto* bmp = new SBitmap;
  if (!bmp->Init(rc.Width(), rc.Height())) {
    bmp->Release();
    return nullptr;
  }
  {
    SAutoRefPtr<IRenderTarget> rt;
    rt.Attach(new IRenderTarget(bmp->Surface(), scale_));
    PaintTo(rt, rc);
  }
  // Cairo may hold drawing back; flushing completes it before the pixels are read directly. The
  // render target is released by the end of the block above.
  cairo_surface_flush(bmp->Surface());
  // What the elements took up while painting it (a waveform's newest
  // picture) goes to the window too.
  if (native_) native_->Invalidate(rc);
  return bmp;
}

bool SHostWnd::SaveScreenshot(const std::string& pngPath) {
  SAutoRefPtr<SBitmap> bmp;
  // Attach takes over the reference from Snapshot without adding one; a null snapshot makes the
  // result false.
  bmp.Attach(Snapshot());
  return bmp && bmp->SavePng(pngPath);
}

}  // namespace SOUI
