#include "app/timer_list_adapter.h"

bool CAdpaterTimerList::RemoveAt(int index) {
  if (!manager_ || index < 0 || index >= manager_->GetTaskCount()) return false;
  const CTimertaskInfo row = manager_->GetTaskAt(index);
  const CTimertaskInfo running = manager_->GetRunningTask();
  if (!running.window.IsZero() && running.window.StartTicks() == row.window.StartTicks() &&
      running.window.durationMs == row.window.durationMs)
    return false;
  if (!manager_->DeleteTask(row.window)) return false;
  Refresh();
  return true;
}
