#pragma once
// The data side of the scheduled-task list views: rows come from the
// scheduled-task manager, and the task that runs now cannot be removed.
#include "app/adapter_observers.h"
#include "app/timertask_manager.h"

class CAdpaterTimerList {
 public:
  CAdpaterTimerList() = default;
  ~CAdpaterTimerList() { observers.Clear(); }
  CAdpaterTimerList(const CAdpaterTimerList&) = delete;
  CAdpaterTimerList& operator=(const CAdpaterTimerList&) = delete;

  void SetManager(CTimertaskManager* manager) { m_manager = manager; }

  int GetCount() const { return m_manager ? m_manager->GetTaskCount() : 0; }
  CTimertaskInfo GetTaskAt(int index) const { return m_manager ? m_manager->GetTaskAt(index) : CTimertaskInfo{}; }
  // Whether the row's window touches or overlaps the window of the task that
  // runs now (the running task itself included); false out of range.
  bool IsBlockedByRunningTask(int index) const;
  // Deletes the task of the row for good; false out of range or while the
  // running task blocks it. Refreshes on success.
  bool RemoveAt(int index);
  void Refresh() { observers.NotifyChanged(); }

  CAdapterObservers observers;

 private:
  CTimertaskManager* m_manager = nullptr;
};
