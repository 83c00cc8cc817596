/*
 * Answers Win32-style window calls for the kit's own windows. Most calls turn the handle into its
 * host with SHostWnd::FromHwnd, forward to it, and return FALSE, 0 or null when there is none.
 * Activation, the modifier keys and the message box hook are process-wide records kept here
 * without a lock. Screen, cursor and DPI queries go to the application's back-end, with fixed
 * answers for screens and DPI while no application exists.
 */
#include "platform/kit/win_api.h"

#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <string>

#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "platform/os/debug_output.h"
#include "platform/os/window_timers.h"

namespace SOUI {
namespace {
// May still name a window that is gone; read it through GetActiveWindow, which checks the handle.
HWND g_active = nullptr;
bool g_ctrl = false, g_shift = false, g_alt = false, g_super = false;
// A local static is built on first use, so a hook can be set even while other files' static
// objects are still being initialised.
MessageBoxHook& BoxHook() {
  static MessageBoxHook hook;
  return hook;
}
// Just a marker value to compare with; it points to nothing and must never be dereferenced.
HWND g_desktop = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1));
}  // namespace

BOOL ShowWindow(HWND hwnd, int cmd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->ShowWindow(cmd) : FALSE;
}
BOOL IsWindowVisible(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h && h->IsWindowVisible();
}
BOOL IsIconic(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h && h->IsIconic();
}
BOOL IsWindowObscured(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h && h->IsObscured();
}
BOOL UpdateWindow(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  if (!h) return FALSE;
  h->UpdateWindow();
  return TRUE;
}
BOOL IsZoomed(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h && h->IsZoomed();
}
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->EnableWindow(enable) : FALSE;
}
BOOL IsWindowEnabled(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h && h->IsWindowEnabled();
}
BOOL DestroyWindow(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->DestroyWindow() : FALSE;
}
BOOL GetWindowRect(HWND hwnd, RECT* rc) {
  // An empty rectangle shares no area with a screen, so MonitorRectFromRect gives the primary one.
  if (hwnd == g_desktop && rc) {
    *rc = MonitorRectFromRect(CRect());
    return TRUE;
  }
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->GetWindowRect(rc) : FALSE;
}
BOOL GetClientRect(HWND hwnd, RECT* rc) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->GetClientRect(rc) : FALSE;
}
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->MoveWindow(x, y, cx, cy, repaint) : FALSE;
}
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->SetWindowPos(insertAfter, x, y, cx, cy, flags) : FALSE;
}
BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->ClientToScreen(pt) : FALSE;
}
BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->ScreenToClient(pt) : FALSE;
}
BOOL SetWindowText(HWND hwnd, const wchar_t* text) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->SetWindowText(text) : FALSE;
}
int GetWindowText(HWND hwnd, wchar_t* buf, int size) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  if (!h || !buf || size <= 0) return 0;
  SStringW t = h->GetWindowText();
  // size counts the terminator, the result does not: "Hello" into a buffer of 4 stores "Hel" and a
  // null and returns 3. A size of 1 stores only the null.
  int n = std::min(size - 1, t.GetLength());
  std::wmemcpy(buf, t.c_str(), n);
  buf[n] = 0;
  return n;
}

HWND GetDesktopWindow() { return g_desktop; }

HWND GetActiveWindow() { return SHostWnd::FromHwnd(g_active) ? g_active : nullptr; }
// Returns the previous window whether or not the change was made. A null or unknown handle leaves
// the record alone, so activation cannot be cleared this way.
HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  if (SHostWnd::FromHwnd(hwnd)) g_active = hwnd;
  return old;
}
BOOL SetForegroundWindow(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  if (!h) return FALSE;
  g_active = hwnd;
  // A host without a native window is still recorded as active; there is just nothing to raise.
  if (h->GetNativeWindow()) h->GetNativeWindow()->Raise();
  return TRUE;
}
HWND GetForegroundWindow() { return GetActiveWindow(); }
HWND GetFocus() { return GetActiveWindow(); }
HWND SetFocus(HWND hwnd) { return SetActiveWindow(hwnd); }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  if (!h) return 0;
  if (processId) *processId = static_cast<DWORD>(getpid());
  return h->GetThreadId();
}

BOOL AttachThreadInput(DWORD attachThread, DWORD toThread, BOOL attach) {
  (void)attach;
  if (attachThread == 0 || toThread == 0 || attachThread == toThread) return FALSE;
  std::error_code ec;
  // Linux lists each thread of the process under this directory by its kernel thread id, so other
  // kinds of thread id do not match. With the error code passed in, a failed check counts as not
  // ours instead of throwing.
  auto isOurs = [&ec](DWORD tid) { return std::filesystem::exists("/proc/self/task/" + std::to_string(tid), ec); };
  return isOurs(attachThread) && isOurs(toThread);
}

HWND GetOwnerWindow(HWND hwnd) {
  SHostWnd* h = SHostWnd::FromHwnd(hwnd);
  return h ? h->GetOwner() : nullptr;
}
void SetOwnerWindow(HWND hwnd, HWND owner) {
  if (SHostWnd* h = SHostWnd::FromHwnd(hwnd)) h->SetOwner(owner);
}

HWND FindWindowW(const wchar_t* className, const wchar_t* title) {
  SApplication* app = SApplication::getSingletonPtr();
  // The class name belongs to the application, not to single windows: a mismatch, or no
  // application, rules out every host at once.
  if (className && (!app || app->GetHostClassName() != className)) return nullptr;
  // The first match in the host list wins; with both arguments null that is simply the first host.
  for (SHostWnd* h : SHostWnd::AllHosts())
    if (!title || h->GetWindowText() == title) return h->m_hWnd;
  return nullptr;
}

BOOL GetCursorPos(POINT* pt) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!pt || !app) return FALSE;
  *pt = app->GetBackend()->GetCursorPos();
  return TRUE;
}

// An empty hook brings back the default of writing to the debug output.
void SetMessageBoxHook(MessageBoxHook hook) { BoxHook() = std::move(hook); }

int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  // The hook's result goes back unchanged. Without a hook the type is not looked at, so an
  // OK/Cancel question is answered with OK.
  if (BoxHook()) return BoxHook()(owner, text, caption, type);
  OutputDebugStringW((SStringW(L"message box: ") + (caption ? caption : L"") + L": " + (text ? text : L"") + L"\n").c_str());
  return IDOK;
}

std::uint64_t GetTickCount64() { return static_cast<std::uint64_t>(TimerClockNowMs()); }

short GetKeyState(int vk) {
  bool down = vk == VK_CONTROL ? g_ctrl
              : vk == VK_SHIFT ? g_shift
              : vk == VK_MENU  ? g_alt
              : vk == VK_LWIN || vk == VK_RWIN ? g_super
                                               : false;
  // As a short this is -32768, so both a test for a negative value and a mask with 0x8000 work.
  // The low toggle bit is never set.
  return down ? static_cast<short>(0x8000) : 0;
}

// Other keys are ignored, and GetKeyState reports them as up. Either Super key changes the one
// shared flag, so releasing one clears it while the other is still held.
void SetKitKeyState(UINT vk, bool down) {
  if (vk == VK_CONTROL) g_ctrl = down;
  else if (vk == VK_SHIFT) g_shift = down;
  else if (vk == VK_MENU) g_alt = down;
  else if (vk == VK_LWIN || vk == VK_RWIN) g_super = down;
}

// Never returns an empty list; callers here and in the monitor functions take element 0 without a
// check.
std::vector<CRect> Screens() {
  SApplication* app = SApplication::getSingletonPtr();
  std::vector<CRect> s = app ? app->GetBackend()->Screens() : std::vector<CRect>{};
  if (s.empty()) s.push_back(CRect(0, 0, 1920, 1080));
  return s;
}

CRect MonitorRectFromRect(const CRect& rc) {
  auto screens = Screens();
  CRect best = screens[0];
  long bestArea = -1;
  for (auto& s : screens) {
    CRect i = s & rc;
    long area = static_cast<long>(i.Width()) * i.Height();
    // Strictly greater, so on equal areas the earlier screen wins, and the primary comes first.
    if (area > bestArea) {
      bestArea = area;
      best = s;
    }
  }
  // A best area of 0 means that rc touches no screen, which gives the primary one.
  return bestArea > 0 ? best : screens[0];
}

int GetSystemMetrics(int index) {
  CRect s = Screens()[0];
  return index == SM_CXSCREEN ? s.Width() : index == SM_CYSCREEN ? s.Height() : 0;
}

// The handle is not used: the back-end has one scale for all windows.
int GetWindowDpiScale(HWND) {
  SApplication* app = SApplication::getSingletonPtr();
  return app ? app->GetBackend()->GetDpiScale() : 100;
}

namespace {
BOOL PlaceImeWindows(HIMC imc, DWORD style, const POINT& pt, const RECT& area) {
  SHostWnd* h = SHostWnd::FromHwnd(static_cast<HWND>(imc));
  if (!h) return FALSE;
  // A rectangle takes precedence over a point when both flags are set. A point becomes a caret of
  // one pixel: (40, 12) gives 40, 12, 41, 13. A style with none of these flags succeeds and leaves
  // the caret where it was.
  if (style & (CFS_RECT | CFS_EXCLUDE)) h->SetImeCaretRect(CRect(area.left, area.top, area.right, area.bottom));
  else if (style & (CFS_POINT | CFS_CANDIDATEPOS)) h->SetImeCaretRect(CRect(pt.x, pt.y, pt.x + 1, pt.y));
  return TRUE;
}
}  // namespace

// The context is the window handle itself, so nothing is allocated and ImmReleaseContext only
// compares the two.
HIMC ImmGetContext(HWND hwnd) { return SHostWnd::FromHwnd(hwnd) ? static_cast<HIMC>(hwnd) : nullptr; }
BOOL ImmReleaseContext(HWND hwnd, HIMC imc) { return hwnd && imc == static_cast<HIMC>(hwnd); }
BOOL ImmSetCompositionWindow(HIMC imc, const COMPOSITIONFORM* form) {
  return form ? PlaceImeWindows(imc, form->dwStyle, form->ptCurrentPos, form->rcArea) : FALSE;
}
BOOL ImmSetCandidateWindow(HIMC imc, const CANDIDATEFORM* form) {
  return form ? PlaceImeWindows(imc, form->dwStyle, form->ptCurrentPos, form->rcArea) : FALSE;
}

}  // namespace SOUI
