#pragma once
// A scheduled recording as a timed task: it does not record by itself but
// drives the recording through the main window, which it sends
// WM_TIMER_TASK and waits for: START at the beginning of its window, then it
// waits until the recording has ended (the hub releases the record's
// semaphore), then FINISHED; STOP when told to end early.
#include <atomic>

#include "app/timer_task_scheduler.h"
#include "app/timertask_info.h"
#include "platform/os/win_types.h"

// Sent (never posted) to the main window; lParam is the action's
// CTimertaskInfo*, valid for the call. The answer to START is 0 when the
// recording was started, anything else when not; the others are not used.
constexpr UINT WM_TIMER_TASK = 12051;
constexpr WPARAM TIMERTASK_START = 0;
constexpr WPARAM TIMERTASK_FINISHED = 1;
constexpr WPARAM TIMERTASK_STOP = 2;

class CTimerTaskAction : public ITimerTask {
 public:
  bool Run() override;
  bool Stop() override;

  CTimertaskInfo info;
  HWND hwnd = nullptr;

 private:
  // Set once a STOP has been delivered (or could not be): FINISHED waits
  // for a STOP the scheduler has begun, so the window never gets it after.
  std::atomic<bool> m_stopDelivered{false};
};
