// Win32 monitor queries over the back-end's screen list.
#include <climits>

#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"

namespace SOUI {
namespace {

// Counted from 1 so that the first monitor does not get the null handle, which means no monitor.
// The handle is a number in disguise and must not be dereferenced.
HMONITOR FromIndex(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1)); }

// The index of a handle in the current screen list, or -1.
int ToIndex(HMONITOR monitor, size_t count) {
  // Checked against the list as it is now: a handle kept while screens are added or removed may
  // name another monitor, or none.
  auto v = reinterpret_cast<std::uintptr_t>(monitor);
  return v >= 1 && v <= count ? static_cast<int>(v - 1) : -1;
}

// Squared distance between the nearest pixels of two rectangles, 0 on an axis where they overlap.
// Right and bottom are exclusive, hence the + 1: a screen ending at 1920 and a point at x 1920 are
// 1 apart.
long long DistanceSquared(const CRect& a, const CRect& b) {
  long long dx = std::max({0L, static_cast<long>(b.left) - a.right + 1, static_cast<long>(a.left) - b.right + 1});
  long long dy = std::max({0L, static_cast<long>(b.top) - a.bottom + 1, static_cast<long>(a.top) - b.bottom + 1});
  return dx * dx + dy * dy;
}

}  // namespace

HMONITOR MonitorFromRect(const RECT* rc, DWORD flags) {
  std::vector<CRect> screens = Screens();
  CRect r = rc ? CRect(*rc) : CRect();
  // An empty rectangle is a point (Win32 treats a zero-size rectangle so).
  if (r.right <= r.left) r.right = r.left + 1;
  if (r.bottom <= r.top) r.bottom = r.top + 1;
  long long bestArea = 0;
  size_t best = 0;
  for (size_t i = 0; i < screens.size(); ++i) {
    CRect common = screens[i] & r;
    long long area = static_cast<long long>(common.Width()) * common.Height();
    // With two 1920-wide screens side by side, a window from 1820 to 2120 has 100 columns on the
    // first and 200 on the second, so the second wins. A tie stays with the earlier screen.
    if (area > bestArea) bestArea = area, best = i;
  }
  if (bestArea > 0) return FromIndex(best);
  if (flags == MONITOR_DEFAULTTOPRIMARY) return FromIndex(0);
  // An unknown flag is treated like MONITOR_DEFAULTTONULL.
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  long long bestDistance = LLONG_MAX;
  for (size_t i = 0; i < screens.size(); ++i) {
    long long d = DistanceSquared(screens[i], r);
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return FromIndex(best);
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  RECT rc{pt.x, pt.y, pt.x + 1, pt.y + 1};
  return MonitorFromRect(&rc, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  if (hwnd == GetDesktopWindow()) return FromIndex(0);
  SHostWnd* host = SHostWnd::FromHwnd(hwnd);
  // Without a window there is no rectangle to measure from, so "nearest" also means the primary
  // monitor here.
  if (!host) return flags == MONITOR_DEFAULTTONULL ? nullptr : FromIndex(0);
  CRect rc = host->GetWindowRect();
  return MonitorFromRect(&rc, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (!info) return FALSE;
  std::vector<CRect> screens = Screens();
  int i = ToIndex(monitor, screens.size());
  if (i < 0) return FALSE;
  SApplication* app = SApplication::getSingletonPtr();
  // Matched to the screens by position, so the back-end must list both in the same order.
  std::vector<CRect> work = app ? app->GetBackend()->WorkAreas() : std::vector<CRect>{};
  info->rcMonitor = screens[i];
  // A work area that does not lie on its monitor is not trusted.
  CRect w = i < static_cast<int>(work.size()) ? work[i] : CRect();
  // The intersection equals the work area only if it lies fully inside. On a 1920x1080 screen, 0,
  // 40, 1920, 1080 is kept, while one reaching to 2000 is replaced by the whole screen.
  info->rcWork = (w & screens[i]) == w && !w.IsRectEmpty() ? w : screens[i];
  info->dwFlags = i == 0 ? static_cast<DWORD>(MONITORINFOF_PRIMARY) : 0u;
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
  if (!proc) return FALSE;
  std::vector<CRect> screens = Screens();
  for (size_t i = 0; i < screens.size(); ++i) {
    // A copy for each call, so proc may change the rectangle without affecting the list.
    CRect rc = screens[i];
    if (clip && (rc & CRect(*clip)).IsRectEmpty()) continue;
    // Stopping early still counts as success; FALSE is returned only for a missing proc.
    if (!proc(FromIndex(i), nullptr, &rc, data)) break;
  }
  return TRUE;
}

}  // namespace SOUI
