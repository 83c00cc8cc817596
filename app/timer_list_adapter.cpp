#include "app/timer_list_adapter.h"

bool CAdpaterTimerList::IsBlockedByRunningTask(int index) const {
  if (!manager_ || index < 0 || index >= manager_->GetTaskCount()) return false;
  const CTimertaskInfo row = manager_->GetTaskAt(index);
  const CTimertaskInfo running = manager_->GetRunningTask();
  if (running.window.IsZero()) return false;
  const int relation = row.window.Compare(running.window);
  return relation != 2 && relation != -2;
}

bool CAdpaterTimerList::RemoveAt(int index) {
  if (!manager_ || index < 0 || index >= manager_->GetTaskCount()) return false;
  if (IsBlockedByRunningTask(index)) return false;
  const CTimertaskInfo row = manager_->GetTaskAt(index);
  if (!manager_->DeleteTask(row.window)) return false;
  Refresh();
  return true;
}
