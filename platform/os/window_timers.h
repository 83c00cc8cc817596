#pragma once
// Window timers (WM_TIMER to a window record) on one clock for the UI thread.
// The clock is the monotonic clock, or a virtual clock that tests advance so
// that timers fire without waiting.
#include <cstdint>

#include "platform/os/win_types.h"

// Starts or restarts timer `id` of the window; WM_TIMER (wParam = id) arrives
// every `elapseMs` milliseconds. Returns the id, or 0 for a dead window.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
void KillAllTimers(HWND hwnd);

// Milliseconds on the timers' clock (monotonic, or the virtual time).
std::int64_t TimerClockNowMs();

// Switches the timers to a virtual clock starting at 0 (true) or back to the
// monotonic clock (false). Tests only.
void UseVirtualTimerClock(bool on);
bool IsVirtualTimerClock();
// Moves the virtual clock forward, firing each due timer at its own time and
// serving the messages its handlers post. UI thread only.
void AdvanceVirtualClock(std::int64_t ms);
