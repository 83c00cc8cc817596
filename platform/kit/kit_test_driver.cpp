/*
 * Plays the user for kit windows: it sends mouse, key and input-method events to the hosts, then
 * pumps the message loop so their effects are done before a call returns. Hosts are looked up
 * afresh through SHostWnd::AllHosts on each call. Actions for windows still to come wait in
 * waiters_, are matched by the application's host-shown hook, and run later from the driver's own
 * message window. The application must exist before the driver, or the hook is not set.
 */
#include "platform/kit/kit_test_driver.h"

#include "platform/kit/sapplication.h"

namespace SOUI {

SKitTestDriver::SKitTestDriver() {
  UseVirtualTimerClock(true);
  hwnd_ = CreateMessageWindow(this);
  if (SApplication* app = SApplication::getSingletonPtr()) {
    app->SetHostShownHook([this](SHostWnd* host) {
      // The earliest registered match is taken and removed, so each shown host uses up at most one
      // waiter. An empty layout name matches any host.
      for (size_t i = 0; i < waiters_.size(); ++i) {
        if (waiters_[i].layout.IsEmpty() || waiters_[i].layout.CompareNoCase(host->GetLayoutName()) == 0) {
          auto action = std::move(waiters_[i].action);
          waiters_.erase(waiters_.begin() + i);
          // The handle is captured instead of the pointer, as the host may be gone when the posted
          // action runs; the lookup then skips it.
          HWND h = host->m_hWnd;
          Post([action, h] {
            if (SHostWnd* live = SHostWnd::FromHwnd(h)) action(live);
          });
          return;
        }
      }
    });
  }
}

SKitTestDriver::~SKitTestDriver() {
  // The hook captures this driver, so it must go before the driver does.
  if (SApplication* app = SApplication::getSingletonPtr()) app->SetHostShownHook(nullptr);
  DestroyMessageWindow(hwnd_);
  UseVirtualTimerClock(false);
}

LRESULT SKitTestDriver::HandleWindowMessage(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_USER) {
    // Delivery hands the heap-allocated function to this handler, which frees it after the call.
    auto* fn = reinterpret_cast<std::function<void()>*>(lParam);
    (*fn)();
    delete fn;
  }
  return 0;
}

void SKitTestDriver::Post(std::function<void()> action) {
  auto* fn = new std::function<void()>(std::move(action));
  // Exactly one side frees the function: the handler on delivery, the deleter when the message is
  // dropped, or this line when posting fails.
  if (!PostMessageWithDeleter(hwnd_, WM_USER, 0, reinterpret_cast<LPARAM>(fn), [fn] { delete fn; })) delete fn;
}

void SKitTestDriver::WhenShown(const wchar_t* layoutName, std::function<void(SHostWnd*)> action) {
  waiters_.push_back(Waiter{layoutName ? layoutName : L"", std::move(action)});
}

SHostWnd* SKitTestDriver::TopHost() const {
  auto hosts = SHostWnd::AllHosts();
  for (auto it = hosts.rbegin(); it != hosts.rend(); ++it)
    if ((*it)->IsWindowVisible()) return *it;
  return nullptr;
}

// Unlike TopHost, this also finds hidden hosts.
SHostWnd* SKitTestDriver::FindHost(const wchar_t* layoutName) const {
  auto hosts = SHostWnd::AllHosts();
  for (auto it = hosts.rbegin(); it != hosts.rend(); ++it)
    if ((*it)->GetLayoutName().CompareNoCase(layoutName) == 0) return *it;
  return nullptr;
}

SWindow* SKitTestDriver::Find(SHostWnd* host, const wchar_t* name) const {
  if (!host || !host->GetRoot()) return nullptr;
  // A pending layout is done first, so that positions taken from the element, such as a click's
  // centre, are current.
  if (host->relayoutPendingForTests()) host->UpdateLayoutNow();
  return host->GetRoot()->FindChildByName(name);
}

SWindow* SKitTestDriver::Find(const wchar_t* name) const {
  auto hosts = SHostWnd::AllHosts();
  for (auto it = hosts.rbegin(); it != hosts.rend(); ++it) {
    if (!(*it)->IsWindowVisible()) continue;
    if (SWindow* w = Find(*it, name)) return w;
  }
  return nullptr;
}

CPoint SKitTestDriver::Center(SWindow* w) const { return w->GetWindowRect().CenterPoint(); }

bool SKitTestDriver::MoveMouse(SHostWnd* host, CPoint pt) {
  return host && SendMessageTry(host->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y), nullptr);
}

bool SKitTestDriver::ClickAt(SHostWnd* host, CPoint pt) {
  if (!host) return false;
  HWND h = host->m_hWnd;
  LPARAM l = MAKELPARAM(pt.x, pt.y);
  // The move comes first, so the host knows what is under the pointer before the press.
  SendMessage(h, WM_MOUSEMOVE, 0, l);
  if (!SendMessageTry(h, WM_LBUTTONDOWN, MK_LBUTTON, l, nullptr)) return false;
  SendMessageTry(h, WM_LBUTTONUP, 0, l, nullptr);
  Pump();
  return true;
}

bool SKitTestDriver::Click(SWindow* w) {
  // An element that is not visible is refused, as a user could not click it. A missing host is
  // caught in ClickAt.
  if (!w || !w->IsVisible(TRUE)) return false;
  SHostWnd* host = SHostWnd::FromHwnd(w->GetHostHwnd());
  return ClickAt(host, Center(w));
}

bool SKitTestDriver::DoubleClick(SWindow* w) {
  if (!w) return false;
  SHostWnd* host = SHostWnd::FromHwnd(w->GetHostHwnd());
  if (!host) return false;
  LPARAM l = MAKELPARAM(Center(w).x, Center(w).y);
  SendMessage(host->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, l);
  if (IsWindow(host->m_hWnd)) SendMessage(host->m_hWnd, WM_LBUTTONUP, 0, l);
  Pump();
  return true;
}

bool SKitTestDriver::Drag(SHostWnd* host, CPoint from, CPoint to) {
  if (!host) return false;
  HWND h = host->m_hWnd;
  SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  Pump();
  return true;
}

bool SKitTestDriver::Wheel(SWindow* w, int delta) {
  if (!w) return false;
  SHostWnd* host = SHostWnd::FromHwnd(w->GetHostHwnd());
  if (!host) return false;
  CPoint c = Center(w);
  SendMessage(host->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
  // The delta travels in the high word. Cutting it to 16 bits first keeps a negative one from
  // spreading: -120 becomes 0xFF88, then 0xFF880000.
  SendMessage(host->m_hWnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16,
              MAKELPARAM(c.x, c.y));
  Pump();
  return true;
}

bool SKitTestDriver::KeyPress(UINT vk) {
  // Keys go to the active window, as the desktop sends them: a pop-up that
  // never takes activation (a drop-down list) gets them only through its owner.
  SHostWnd* host = nullptr;
  auto hosts = SHostWnd::AllHosts();
  for (auto it = hosts.rbegin(); it != hosts.rend() && !host; ++it)
    if ((*it)->IsWindowVisible() && !((*it)->GetExStyle() & WS_EX_NOACTIVATE)) host = *it;
  if (!host) return false;
  HWND h = host->m_hWnd;
  SendMessage(h, WM_KEYDOWN, vk, 1);
  // The key press may have closed the window, hence the handle copied beforehand and this check.
  if (IsWindow(h)) SendMessage(h, WM_KEYUP, vk, 1);
  Pump();
  return true;
}

bool SKitTestDriver::TypeText(const wchar_t* name, const wchar_t* text) {
  SWindow* w = Find(name);
  if (!w) return false;
  w->SetFocus();
  HWND h = w->GetHostHwnd();
  for (const wchar_t* p = text; *p; ++p) SendMessage(h, WM_CHAR, static_cast<WPARAM>(*p), 1);
  Pump();
  return true;
}

bool SKitTestDriver::Compose(const wchar_t* text, int cursor) {
  SHostWnd* host = TopHost();
  if (!host) return false;
  // A composition already open on this host is updated, not started again.
  if (composing_ != host->m_hWnd) host->ImeStartComposition();
  composing_ = host->m_hWnd;
  SStringW t = text ? text : L"";
  // A negative caret means the end: "abc" with -1 puts it at 3.
  host->ImeComposition(t, cursor < 0 ? t.GetLength() : cursor);
  Pump();
  return true;
}

bool SKitTestDriver::CommitComposition(const wchar_t* text) {
  SHostWnd* host = TopHost();
  if (!host) return false;
  // These characters are posted, so they wait in the queue until Pump, while the calls below empty
  // and end the composition directly.
  for (const wchar_t* p = text; p && *p; ++p) ::PostMessage(host->m_hWnd, WM_CHAR, static_cast<WPARAM>(*p), 1);
  host->ImeComposition(L"", 0);
  host->ImeEndComposition();
  composing_ = nullptr;
  Pump();
  return true;
}

// An element that is not found reads as empty text, the same as one without text.
SStringW SKitTestDriver::GetText(const wchar_t* name) const {
  SWindow* w = Find(name);
  return w ? w->GetWindowText() : SStringW();
}

DWORD SKitTestDriver::GetState(const wchar_t* name) const {
  SWindow* w = Find(name);
  // Zero equals WndState_Normal, so a missing element looks like an idle, unchecked one.
  return w ? w->GetState() : 0;
}

void SKitTestDriver::AdvanceTime(std::int64_t ms) { AdvanceVirtualClock(ms); }

void SKitTestDriver::Pump() { PumpUiMessages(); }

bool SKitTestDriver::Screenshot(SHostWnd* host, const std::string& pngPath) {
  return host && host->SaveScreenshot(pngPath);
}

}  // namespace SOUI
