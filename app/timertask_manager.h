#pragma once
// The user's scheduled recordings: every task as a CTimertaskInfo in a map
// ordered by time window, each armed in the scheduler as a CTimerTaskAction
// that drives the recording through the main window. Daily tasks move on a
// day when a run ends; a new task is checked for conflicts; tasks that failed
// to run are logged in "logger-timer-exception.log"; the list is stored in
// "data-timer-tasks.xml".
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/timer_task_action.h"
#include "app/timer_task_scheduler.h"
#include "app/timertask_info.h"
#include "foundation/logger.h"

constexpr int TIMERTASK_ERR_BUSY = -101;     // another recording ran at the task's start
constexpr int TIMERTASK_ERR_EXPIRED = -100;  // the start passed while the program was not running
constexpr int TIMERTASK_ERR_UNREADABLE = -102;  // a value of the task in the task file cannot be read

class CTimertaskManager {
 public:
  // The user-interface translator for the context "text"; by default texts
  // stay as they are.
  using Translator = std::function<std::wstring(const std::wstring& text)>;

  // Starts the scheduler and makes sure the failure log exists. The task
  // file is read by LoadTasks.
  CTimertaskManager();
  // Saves the list to the file it was loaded from (when it was loaded), then
  // stops the scheduler, ending a task that still runs.
  ~CTimertaskManager();
  CTimertaskManager(const CTimertaskManager&) = delete;
  CTimertaskManager& operator=(const CTimertaskManager&) = delete;

  void SetTranslator(Translator translator);

  // Reads the task file and arms every task in it; past one-off tasks are
  // logged and dropped, past daily ones move to their next day. A missing or
  // empty file loads nothing. A file that does not parse is moved aside
  // under a ".damaged-<time>" name, no task is loaded, and the answer is
  // false. A task with a value that cannot be read is logged with the value;
  // the file is first copied aside (before anything rewrites it), and the
  // task is loaded with that value's default, unless the value is part of
  // its time window, without which it cannot run. From then on every change
  // is saved to this file.
  bool LoadTasks(const std::wstring& path);
  // What the last LoadTasks kept aside: where the file went, and whether it
  // was the whole file that did not parse (else a copy kept for its
  // unreadable tasks). Empty when nothing was.
  std::wstring GetKeptAsidePath() const;
  bool KeptAsideWhole() const;
  // Writes every stored task (atomically: the old file stays whole until the
  // new one is complete); a file that already holds them is left as it is.
  // False when it cannot be written.
  bool SaveTasks(const std::wstring& path);

  // Stores and arms one task. A daily window that has begun is moved on by
  // days until it lies ahead (`window` and `info->window` follow); `info`
  // gets its semaphore. False for a window that overlaps or touches a stored
  // one, a past one-off task (logged), or a window the scheduler refuses.
  bool AddTask(CTimerDate* window, CTimertaskInfo* info);
  // Removes a task and returns its record as it was (a default record when
  // none matches). A daily task is stored again on its next free day.
  CTimertaskInfo RemoveTask(const CTimerDate& window);
  // RemoveTask for a task whose start was refused or failed; the scheduler
  // also forgets that occurrence, so its window takes a new task at once (a
  // daily task stays armed for its next day).
  CTimertaskInfo RemoveFailedTask(const CTimerDate& window);
  // Deletes a task for good, as the task list does: a daily task does not
  // come back, and the scheduler drops it (stopping it if it runs). False
  // when no stored window matches.
  bool DeleteTask(const CTimerDate& window);
  // Whether the task clashes with a stored one: `sameName` receives the
  // windows of stored tasks with the same name, `overlapping` those whose
  // windows overlap (daily ones compared by time of day, across midnight
  // too).
  bool HasConflict(const CTimerDate& window, const CTimertaskInfo& info, std::vector<CTimerDate>* sameName,
                   std::vector<CTimerDate>* overlapping);
  // Appends one entry to the failure log. `detail` is the reason of a code
  // without a fixed text (the unreadable value), `startText` the start time
  // as the file holds it when it could not be read.
  bool LogTaskError(int code, const CTimerDate& window, const CTimertaskInfo& info,
                    const std::wstring& detail = L"", const std::wstring& startText = L"");
  // The failure log's file, and its newest entry written in this run (empty
  // while nothing failed); each read under the log's own lock.
  std::wstring GetLogPath() const { return m_log.GetPath(); }
  std::wstring GetLastLogEntry() const { return m_log.GetLastLine(); }

  CTimertaskInfo GetTask(const CTimerDate& window);
  // The index-th task in window order; a default record out of range.
  CTimertaskInfo GetTaskAt(int index);
  // The task that the scheduler runs now, a default record when none runs.
  CTimertaskInfo GetRunningTask();
  int GetTaskCount();
  void SetTaskState(const CTimerDate& window, const std::wstring& text);
  // The scheduler's completion callback; nothing to do.
  void OnTaskDone(const CTimerDate& window, void* opaque);
  // Stops the scheduler for good: a task that runs is told to stop and ends
  // as its recording does, and every thread the scheduler started is joined.
  // The stored list is kept (and saved by the destructor).
  void StopScheduler() { m_scheduler.Shutdown(); }

  // The main window that the tasks send WM_TIMER_TASK to; set before
  // LoadTasks.
  HWND mainWindow = nullptr;

 private:
  std::wstring Tr(const std::wstring& text) const;
  bool SaveLocked(const std::wstring& path);
  void SaveAfterChangeLocked();
  CTimertaskInfo RemoveLocked(const CTimerDate& window);

  CLogger m_log;
  mutable std::mutex m_mutex;
  std::map<CTimerDate, CTimertaskInfo, CTimerDateLess> m_tasks;
  std::wstring m_taskFilePath;  // set by LoadTasks
  std::wstring m_keptAside;
  bool m_keptAsideWhole = false;
  bool m_loading = false;
  Translator m_translator;
  CTimerTaskMgr m_scheduler;  // declared last of the data it uses: stopped first
};
