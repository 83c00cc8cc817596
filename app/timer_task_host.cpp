#include "app/timer_task_host.h"

LRESULT HandleTimerTaskMessage(ITimerTaskHost& host, CTimertaskManager& tasks, WPARAM wParam, LPARAM lParam) {
  if (!lParam) return 0;
  auto& record = *reinterpret_cast<CTimertaskInfo*>(lParam);
  switch (wParam) {
    case TIMERTASK_START: {
      const int started = host.StartTimerTaskRecord(true, record);
      if (started == 0) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        record.recordingStart = LocalTimeTicks(now);
      }
      return started;
    }
    case TIMERTASK_FINISHED:
      host.RefreshRecordState();
      // A failed start removed its task already, and the window may hold a
      // new task by now: remove only this task's own entry.
      if (tasks.GetTask(record.window).semaphore == record.semaphore) tasks.RemoveTask(record.window);
      host.NotifyTaskListChanged();
      return 0;
    case TIMERTASK_STOP:
      host.StartTimerTaskRecord(false, record);
      return 0;
    default:
      return 0;
  }
}
