#include "app/timer_task_scheduler.h"

#include <chrono>
#include <system_error>

#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

void CThreadDoneLatch::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
}

void CThreadDoneLatch::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return done_; });
}

bool CThreadDoneLatch::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return done_; });
}

namespace {

struct StartedTask {
  TimerTaskPtr task;
  std::shared_ptr<CThreadDoneLatch> done;
};

constexpr auto kUiServeInterval = std::chrono::milliseconds(2);

// Waits for a task's thread. That thread sends to the UI thread, so on the UI
// thread the wait goes on serving messages, or neither side could finish.
void WaitForTaskThread(CThreadDoneLatch& done) {
  if (!IsUiThread()) {
    done.Wait();
    return;
  }
  while (!done.WaitFor(kUiServeInterval)) PumpUiMessages();
}

// Stops a started task unless it was already told to, then waits for its
// thread. Called without the store's mutex: both steps may need the UI thread.
void StopAndWait(const StartedTask& started) {
  if (!started.task->finished.load()) started.task->Stop();
  if (started.done) WaitForTaskThread(*started.done);
}

}  // namespace

TimerTaskPtr CTimerTaskArray::Find(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(window);
  if (it != pending_.end()) return it->second;
  it = started_.find(window);
  return it != started_.end() ? it->second : nullptr;
}

bool CTimerTaskArray::Add(CTimerDate* window, TimerTaskPtr task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (window->everyday) window->MoveToToday();
  if (pending_.count(*window)) return false;
  for (auto& [started, runningTask] : started_) {
    if (started.Compare(*window) != -2) return false;
  }
  task->window = *window;
  pending_.emplace(*window, std::move(task));
  AssertWindowsApart(pending_);
  return true;
}

bool CTimerTaskArray::Remove(const CTimerDate& window) {
  bool erased = false;
  StartedTask started;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(window);
    if (it != pending_.end()) {
      pending_.erase(it);
      erased = true;
    }
    auto s = started_.find(window);
    if (s != started_.end()) started = {s->second, s->second->threadHandle};
  }
  // A task that is both pending and started (just collected) keeps running.
  if (started.task && !erased) {
    StopAndWait(started);
    return true;
  }
  return erased;
}

bool CTimerTaskArray::RemoveAll() {
  std::vector<StartedTask> started;
  std::vector<StartedTask> forgotten;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    for (auto& [window, task] : started_) started.push_back({task, task->threadHandle});
    for (auto& task : forgotten_) forgotten.push_back({task, task->threadHandle});
  }
  // Tasks already told to stop are waited for as well: their threads still
  // use this store until they end.
  for (auto& s : started) StopAndWait(s);
  // Nothing records for a forgotten task: only wait.
  for (auto& s : forgotten)
    if (s.done) WaitForTaskThread(*s.done);
  return true;
}

size_t CTimerTaskArray::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size() + started_.size();
}

bool CTimerTaskArray::Erase(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(window);
  if (it != pending_.end()) pending_.erase(it);
  it = started_.find(window);
  if (it != started_.end()) started_.erase(it);
  return true;
}

bool CTimerTaskArray::Forget(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool forgot = false;
  auto s = started_.find(window);
  if (s != started_.end()) {
    forgotten_.push_back(s->second);
    started_.erase(s);
    forgot = true;
  }
  // Still armed under this window: its start was asked for before the
  // scheduler's own.
  auto p = pending_.find(window);
  if (p != pending_.end()) {
    if (p->first.everyday)
      RearmNextDayLocked(p);
    else
      pending_.erase(p);
    forgot = true;
  }
  return forgot;
}

void CTimerTaskArray::EraseOwn(const CTimerDate& window, const TimerTaskPtr& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A forgotten occurrence's window may hold another task by now.
  auto it = pending_.find(window);
  if (it != pending_.end() && it->second == task) pending_.erase(it);
  it = started_.find(window);
  if (it != started_.end() && it->second == task) started_.erase(it);
  std::erase(forgotten_, task);
}

bool CTimerTaskArray::CollectDue(std::vector<TimerTaskPtr>* taken) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty() && started_.empty()) return false;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [window, task] : pending_) {
      if (window.GetState(now) == TIMERDATE_PENDING) break;  // later windows cannot have begun
      if (started_.count(window)) continue;                   // waits until the running one ends
      task->window = window;
      task->threadHandle = std::make_shared<CThreadDoneLatch>();
      started_.emplace(window, task);
      taken->push_back(task);
    }
    AssertWindowsApart(started_);
  }
  for (auto& task : *taken) {
    CTimerDate occurrence = task->window;
    if (occurrence.everyday) {
      RearmNextDay(occurrence);
    } else {
      Remove(occurrence);
    }
  }
  return !taken->empty();
}

bool CTimerTaskArray::RearmNextDay(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(window);
  if (it == pending_.end()) return false;
  RearmNextDayLocked(it);
  return true;
}

void CTimerTaskArray::RearmNextDayLocked(TimerTaskMap::iterator it) {
  TimerTaskPtr task = it->second;
  CTimerDate next = it->first;
  pending_.erase(it);
  do {
    next.AddDay();
  } while (pending_.count(next));
  pending_.emplace(next, std::move(task));
  AssertWindowsApart(pending_);
}

bool CTimerTaskArray::GetStarted(std::vector<TimerTaskPtr>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [window, task] : started_) out->push_back(task);
  return !started_.empty();
}

CTimerTaskMgr::CTimerTaskMgr(bool poll) {
  std::lock_guard<std::mutex> lock(runMutex_);
  if (poll && running_ && !pollThread_) pollThread_ = std::make_unique<std::thread>(&CTimerTaskMgr::PollLoop, this);
}

CTimerTaskMgr::~CTimerTaskMgr() { Shutdown(); }

void CTimerTaskMgr::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(runMutex_);
    if (shutDown_) return;
    shutDown_ = true;
    running_ = 0;
  }
  runChanged_.notify_all();
  if (pollThread_) {
    // The polling thread stops the started tasks, which sends messages to the
    // UI thread: when that is this thread, serve them while waiting.
    if (IsUiThread()) {
      while (!pollDone_.load()) {
        PumpUiMessages();
        std::this_thread::sleep_for(kUiServeInterval);
      }
    }
    pollThread_->join();
  } else {
    RemoveAll();
  }
  // Every task has run to its end by now (RemoveAll waited for each): what
  // is left of their threads is the last few steps after Run.
  JoinRunners(true);
  std::lock_guard<std::mutex> lock(callbackMutex_);
  onTaskDone_ = nullptr;
}

void CTimerTaskMgr::JoinRunners(bool all) {
  std::vector<Runner> ended;
  {
    std::lock_guard<std::mutex> lock(runnersMutex_);
    for (auto it = runners_.begin(); it != runners_.end();) {
      if (all || it->done->WaitFor(std::chrono::milliseconds(0))) {
        ended.push_back(std::move(*it));
        it = runners_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& runner : ended) runner.thread.join();
}

size_t CTimerTaskMgr::RunnerCount() {
  std::lock_guard<std::mutex> lock(runnersMutex_);
  return runners_.size();
}

void CTimerTaskMgr::SetOnTaskDone(TaskDoneCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  onTaskDone_ = std::move(callback);
}

bool CTimerTaskMgr::Add(CTimerDate* window, TimerTaskPtr task) {
  if (!CTimerTaskArray::Add(window, std::move(task))) return false;
  // Under the run mutex: a polling thread that found no task is either
  // still looking (and sees this one) or already waiting for this call.
  std::lock_guard<std::mutex> lock(runMutex_);
  runChanged_.notify_all();
  return true;
}

void CTimerTaskMgr::PollLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(runMutex_);
      // Without a task there is nothing to start or stop: no wake-up until
      // one is added (or the scheduler ends).
      runChanged_.wait(lock, [this] { return running_ == 0 || Count() > 0; });
      runChanged_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return running_ == 0; });
      if (!running_) break;
    }
    StartDue();
    StopExpired();
  }
  RemoveAll();
  pollDone_ = true;
}

void CTimerTaskMgr::StartDue() {
  JoinRunners(false);
  std::vector<TimerTaskPtr> taken;
  if (!CollectDue(&taken)) return;
  for (auto& task : taken) {
    CTimerDate window = task->window;
    std::shared_ptr<CThreadDoneLatch> done = task->threadHandle;
    try {
      std::lock_guard<std::mutex> lock(runnersMutex_);
      runners_.reserve(runners_.size() + 1);  // a started thread always finds its place
      runners_.push_back({std::thread(&CTimerTaskMgr::RunTaskThread, this, window, task, done), done});
    } catch (const std::system_error&) {
      OutputDebugStringW(L"timer task: no thread for a due task, dropped\n");
      Erase(window);
      done->Set();
    }
  }
}

void CTimerTaskMgr::RunTaskThread(CTimerDate window, TimerTaskPtr task, std::shared_ptr<CThreadDoneLatch> done) {
  task->finished.exchange(0);
  task->Run();
  EraseOwn(window, task);
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    if (onTaskDone_) onTaskDone_(window, nullptr);
  }
  task.reset();
  done->Set();  // the last touch of this scheduler
}

void CTimerTaskMgr::StopExpired() {
  std::vector<TimerTaskPtr> started;
  if (!GetStarted(&started)) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const auto nowTicks = static_cast<std::uint64_t>(LocalTimeTicks(now));
  for (auto& task : started) {
    if (task->finished.load()) continue;
    const CTimerDate& window = task->window;
    // Unsigned on purpose: a clock set back before the start counts as elapsed.
    std::uint64_t elapsed = nowTicks - static_cast<std::uint64_t>(window.StartTicks());
    if (elapsed >= static_cast<std::uint64_t>(window.durationMs * kTicksPerMillisecond)) {
      if (task->finished.exchange(1) == 0) task->Stop();
    }
  }
}
