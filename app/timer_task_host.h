#pragma once
// The main window's side of WM_TIMER_TASK: what it asks of the hub and the
// task list when the scheduler sends it a task's start, stop or end. The
// main window's message handler calls HandleTimerTaskMessage.
#include "app/timertask_manager.h"
#include "platform/os/win_types.h"

class ITimerTaskHost {
 public:
  virtual ~ITimerTaskHost() = default;
  // Starts (true) or stops the recording of a scheduled task; when starting,
  // 0 means started and -1 that another recording runs.
  virtual int StartTimerTaskRecord(bool start, const CTimertaskInfo& record) = 0;
  // Shows the recorder's state again (buttons, texts).
  virtual void RefreshRecordState() = 0;
  // Tells the task list's observers that the list changed.
  virtual void NotifyTaskListChanged() = 0;
};

// START answers the host's result; FINISHED refreshes the state, removes the
// finished occurrence from `tasks` while it is still listed (a daily task
// comes back a day later) and notifies; STOP stops the recording. A null
// record is answered 0 untouched.
LRESULT HandleTimerTaskMessage(ITimerTaskHost& host, CTimertaskManager& tasks, WPARAM wParam, LPARAM lParam);
