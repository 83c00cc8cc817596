/*
 * Lets a scheduled task be deleted only when its window lies clear of the running task's window.
 */
#include "app/timer_list_adapter.h"

bool CAdpaterTimerList::IsBlockedByRunningTask(int index) const {
  if (!m_manager || index < 0 || index >= m_manager->GetTaskCount()) return false;
  const CTimertaskInfo row = m_manager->GetTaskAt(index);
  const CTimertaskInfo running = m_manager->GetRunningTask();
  if (running.window.IsZero()) return false;
  const int relation = row.window.Compare(running.window);
  // Only 2 and -2 mean a gap between the windows; a row starting exactly at the running task's end
  // gives 1 or 3 and is blocked.
  return relation != 2 && relation != -2;
}

bool CAdpaterTimerList::RemoveAt(int index) {
  if (!m_manager || index < 0 || index >= m_manager->GetTaskCount()) return false;
  if (IsBlockedByRunningTask(index)) return false;
  const CTimertaskInfo row = m_manager->GetTaskAt(index);
  if (!m_manager->DeleteTask(row.window)) return false;
  Refresh();
  return true;
}
