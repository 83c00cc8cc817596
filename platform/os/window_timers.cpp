#include "platform/os/window_timers.h"

#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/os/message_dispatch.h"
#include "platform/os/window_messages.h"

namespace {

struct Timer {
  UINT interval = 0;
  std::int64_t due = 0;
};

struct Timers {
  std::mutex mu;
  std::map<std::pair<std::uintptr_t, UINT_PTR>, Timer> list;
  bool virtualClock = false;
  std::int64_t virtualNow = 0;
  // A timer set from another thread wakes the loop when it is due, through
  // this clock of the kernel's, not at once: a wake-up only to work out the
  // next wait again would cost a loop turn for nothing.
  int wakeFd = -1;
  gpointer wakeTag = nullptr;
  std::int64_t wakeArmedFor = INT64_MAX;  // ms; INT64_MAX: not armed
};

Timers& T() {
  static Timers* timers = new Timers;
  return *timers;
}

std::int64_t NowLocked() {
  return T().virtualClock ? T().virtualNow : g_get_monotonic_time() / 1000;
}

// Earliest timer that is due at or before `limit`.
bool TakeDueLocked(std::int64_t limit, MSG* msg, std::int64_t* due) {
  auto best = T().list.end();
  for (auto it = T().list.begin(); it != T().list.end(); ++it) {
    if (it->second.due <= limit && (best == T().list.end() || it->second.due < best->second.due)) best = it;
  }
  if (best == T().list.end()) return false;
  *due = best->second.due;
  best->second.due = *due + std::max<UINT>(best->second.interval, 1);
  msg->hwnd = reinterpret_cast<HWND>(best->first.first);
  msg->message = WM_TIMER;
  msg->wParam = best->first.second;
  msg->lParam = 0;
  return true;
}

gboolean TimerPrepare(GSource*, gint* timeout) {
  std::lock_guard lock(T().mu);
  *timeout = -1;
  if (T().virtualClock || T().list.empty()) return FALSE;
  std::int64_t now = NowLocked();
  std::int64_t next = INT64_MAX;
  for (auto& [key, timer] : T().list) next = std::min(next, timer.due);
  if (next <= now) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = static_cast<gint>(std::min<std::int64_t>(next - now, 1 << 30));
  return FALSE;
}

gboolean TimerCheck(GSource*) {
  std::lock_guard lock(T().mu);
  if (T().virtualClock) return FALSE;
  std::int64_t now = NowLocked();
  for (auto& [key, timer] : T().list)
    if (timer.due <= now) return TRUE;
  return FALSE;
}

// Takes the wake clock's expiry, so that the loop does not see it again.
void TakeWake(GSource* source) {
  if (T().wakeFd < 0 || !(g_source_query_unix_fd(source, T().wakeTag) & G_IO_IN)) return;
  std::uint64_t expiries = 0;
  if (read(T().wakeFd, &expiries, sizeof expiries) < 0) {
    // not expired after all: it is still armed
  }
  std::lock_guard lock(T().mu);
  T().wakeArmedFor = INT64_MAX;
}

// Arms the wake clock for `dueMs` unless it is armed for an earlier time. Under the lock.
void ArmWakeLocked(std::int64_t dueMs) {
  if (T().wakeFd < 0 || dueMs >= T().wakeArmedFor) return;
  itimerspec at{};
  at.it_value.tv_sec = static_cast<time_t>(dueMs / 1000);
  at.it_value.tv_nsec = static_cast<long>((dueMs % 1000) * 1000000);
  if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0) at.it_value.tv_nsec = 1;  // zero would disarm it
  if (timerfd_settime(T().wakeFd, TFD_TIMER_ABSTIME, &at, nullptr) == 0) T().wakeArmedFor = dueMs;
}

gboolean TimerDispatch(GSource* source, GSourceFunc, gpointer) {
  TakeWake(source);
  // Each due timer once per round (no catching up on missed periods).
  for (int i = 0; i < 256; ++i) {
    MSG msg;
    std::int64_t due = 0;
    {
      std::lock_guard lock(T().mu);
      if (T().virtualClock) break;
      std::int64_t now = NowLocked();
      if (!TakeDueLocked(now, &msg, &due)) break;
      auto it = T().list.find({reinterpret_cast<std::uintptr_t>(msg.hwnd), msg.wParam});
      if (it != T().list.end() && it->second.due <= now) it->second.due = now + std::max<UINT>(it->second.interval, 1);
    }
    os_detail::DeliverToWindow(msg);
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_timerFuncs = {TimerPrepare, TimerCheck, TimerDispatch, nullptr, nullptr, nullptr};

void EnsureTimerSource() {
  static std::once_flag once;
  std::call_once(once, [] {
    GSource* source = g_source_new(&g_timerFuncs, sizeof(GSource));
    g_source_set_can_recurse(source, TRUE);
    // On the clock g_get_monotonic_time reads.
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
      std::lock_guard lock(T().mu);
      T().wakeFd = fd;
      T().wakeTag = g_source_add_unix_fd(source, fd, G_IO_IN);
    }
    g_source_attach(source, os_detail::UiMainContext());
    g_source_unref(source);
  });
}

}  // namespace

namespace os_detail {
void OnWindowDestroyed(HWND hwnd) { KillAllTimers(hwnd); }
}  // namespace os_detail

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  if (!IsWindow(hwnd)) return 0;
  EnsureTimerSource();
  const bool otherThread = !IsUiThread();
  bool wake = false;
  {
    std::lock_guard lock(T().mu);
    const std::int64_t due = NowLocked() + elapseMs;
    T().list[{reinterpret_cast<std::uintptr_t>(hwnd), id}] = Timer{elapseMs, due};
    // The UI thread works out its next wait after this anyway; a loop on it
    // waits for a timer set from another thread only through the wake clock
    // (the virtual clock has none: it wakes the loop to move on).
    if (otherThread) {
      if (!T().virtualClock && T().wakeFd >= 0) ArmWakeLocked(due);
      else wake = true;
    }
  }
  if (wake) g_main_context_wakeup(os_detail::UiMainContext());
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(T().mu);
  return T().list.erase({reinterpret_cast<std::uintptr_t>(hwnd), id}) ? TRUE : FALSE;
}

void KillAllTimers(HWND hwnd) {
  std::lock_guard lock(T().mu);
  auto key = reinterpret_cast<std::uintptr_t>(hwnd);
  for (auto it = T().list.begin(); it != T().list.end();) {
    if (it->first.first == key) it = T().list.erase(it);
    else ++it;
  }
}

std::int64_t TimerClockNowMs() {
  std::lock_guard lock(T().mu);
  return NowLocked();
}

void UseVirtualTimerClock(bool on) {
  std::lock_guard lock(T().mu);
  if (T().virtualClock == on) return;
  T().virtualClock = on;
  T().virtualNow = 0;
  std::int64_t now = NowLocked();
  for (auto& [key, timer] : T().list) timer.due = now + timer.interval;
}

bool IsVirtualTimerClock() {
  std::lock_guard lock(T().mu);
  return T().virtualClock;
}

void AdvanceVirtualClock(std::int64_t ms) {
  std::int64_t target;
  {
    std::lock_guard lock(T().mu);
    if (!T().virtualClock) return;
    target = T().virtualNow + ms;
  }
  PumpUiMessages();
  for (;;) {
    MSG msg;
    std::int64_t due = 0;
    {
      std::lock_guard lock(T().mu);
      if (!TakeDueLocked(target, &msg, &due)) break;
      T().virtualNow = std::max(T().virtualNow, due);
    }
    os_detail::DeliverToWindow(msg);
    PumpUiMessages();
  }
  std::lock_guard lock(T().mu);
  T().virtualNow = target;
}
