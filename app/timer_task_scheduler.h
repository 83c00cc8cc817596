#pragma once
// The scheduler of timed tasks: CTimerTaskArray keeps the tasks that wait for
// their window (`pending`) and those whose window has begun (`started`);
// CTimerTaskMgr polls every 250 ms, starts each due task on a thread of its
// own and tells it to stop once its duration has passed. An every-day task is
// armed again for its next free day when it starts. The scheduler owns every
// thread it starts and joins it: an ended task's at the next poll, all of
// them when it stops.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/timer_date.h"

// Set once a task's thread has ended and will touch nothing any more; it
// takes the place of a thread handle that owners wait on.
class CThreadDoneLatch {
 public:
  void Set();
  void Wait();
  // False when not set within the time.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_done = false;
};

class ITimerTask {
 public:
  virtual ~ITimerTask() = default;
  // Runs on the task's own thread from the start of its window until the
  // task is over.
  virtual bool Run() = 0;
  // Asks a running task to end now.
  virtual bool Stop() = 0;

  std::shared_ptr<CThreadDoneLatch> threadHandle;  // made when the task is started
  CTimerDate window;                               // the occurrence being run
  std::atomic<std::uint8_t> finished{0};           // told to stop (its time is up, or removed), or over
  // When its recording began (local time in 100 ns ticks), 0 before: its
  // length counts from there, as the recording's own does.
  std::atomic<std::int64_t> recordingStart{0};
};

using TimerTaskPtr = std::shared_ptr<ITimerTask>;
using TimerTaskMap = std::map<CTimerDate, TimerTaskPtr, CTimerDateLess>;

class CTimerTaskArray {
 public:
  virtual ~CTimerTaskArray() = default;

  // The task stored under that window, pending first; null when none.
  virtual TimerTaskPtr Find(const CTimerDate& window);
  // Stores the task as pending. A daily window is first moved to today
  // (changing the caller's copy too). Refused when it overlaps or touches a
  // pending window, or starts before a started one has ended.
  virtual bool Add(CTimerDate* window, TimerTaskPtr task);
  // Drops a pending task; a task that is only started is stopped (unless
  // already told to) and waited for.
  virtual bool Remove(const CTimerDate& window);
  // Drops every pending task, stops every started one and waits for each.
  virtual bool RemoveAll();
  virtual size_t Count();
  // Drops the window from both maps.
  virtual bool Erase(const CTimerDate& window);
  // Forgets the occurrence of a task whose start was refused or failed: its
  // window no longer holds off other tasks, and it is not told to stop (its
  // thread ends by itself and is still waited for at shut-down). A daily
  // task stays armed for its next day.
  bool Forget(const CTimerDate& window);

  // Moves the due pending tasks to `started` (used by the polling thread).
  bool CollectDue(std::vector<TimerTaskPtr>* taken);
  // Moves a pending daily task to its next day whose window is free.
  bool RearmNextDay(const CTimerDate& window);
  // Every started task, in window order.
  bool GetStarted(std::vector<TimerTaskPtr>* out);

 protected:
  // Drops what the map holds of this task under the window; called by the
  // task's thread when it ends.
  void EraseOwn(const CTimerDate& window, const TimerTaskPtr& task);

  std::mutex m_mutex;
  TimerTaskMap m_pending;
  TimerTaskMap m_started;
  std::vector<TimerTaskPtr> m_forgotten;  // forgotten while their threads still run

 private:
  void RearmNextDayLocked(TimerTaskMap::iterator it);
};

class CTimerTaskMgr : public CTimerTaskArray {
 public:
  using TaskDoneCallback = std::function<void(const CTimerDate&, void*)>;

  // Polls from construction on, every interval while it holds a task (with
  // none it sleeps until one is added). Without `poll` no thread runs and the owner
  // drives StartDue and StopExpired itself (tests).
  explicit CTimerTaskMgr(bool poll = true);
  // Shuts down, when that has not been done.
  ~CTimerTaskMgr() override;

  // Stops polling, stops every started task (each ends as its Run does, for
  // a recording after its final report) and joins every thread it started.
  // Pending tasks are dropped. Once; later calls do nothing.
  void Shutdown();

  void SetOnTaskDone(TaskDoneCallback callback);

  // As the store's, and wakes a polling thread that had no task.
  bool Add(CTimerDate* window, TimerTaskPtr task) override;

  // Joins the threads of tasks that have ended, then starts one thread per
  // due task.
  void StartDue();
  // Threads started and not yet joined.
  size_t RunnerCount();
  // Whether the polling thread sleeps for want of a task (until one is added).
  bool IdleWaiting();
  // Tells every started task whose duration has passed to stop, once.
  void StopExpired();

 private:
  struct Runner {
    std::thread thread;
    std::shared_ptr<CThreadDoneLatch> done;
  };

  void PollLoop();
  void RunTaskThread(CTimerDate window, TimerTaskPtr task, std::shared_ptr<CThreadDoneLatch> done);
  // Joins the runners whose task has ended (all of them with `all`, which
  // waits for none: their tasks were waited for before).
  void JoinRunners(bool all);

  std::mutex m_runMutex;
  int m_running = 1;
  int m_intervalMs = 250;
  bool m_idleWaiting = false;  // under m_runMutex
  std::condition_variable m_runChanged;
  std::unique_ptr<std::thread> m_pollThread;
  std::atomic<bool> m_pollDone{false};
  bool m_shutDown = false;  // under m_runMutex
  std::mutex m_runnersMutex;
  std::vector<Runner> m_runners;
  std::mutex m_callbackMutex;
  TaskDoneCallback m_onTaskDone;
};
