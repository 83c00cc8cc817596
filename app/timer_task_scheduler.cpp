#include "app/timer_task_scheduler.h"

#include <chrono>
#include <system_error>

#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

void CThreadDoneLatch::Set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
  }
  m_cv.notify_all();
}

void CThreadDoneLatch::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_done; });
}

bool CThreadDoneLatch::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, timeout, [this] { return m_done; });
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

// Stops a started task unless it was already told to or is over, then waits
// for its thread. The flag is taken by exchange, as the other stop and the
// task's own end take it: a task ending by itself at this moment then sees
// the stop on its way and tells its end after it, never before. Called
// without the store's mutex: both steps may need the UI thread.
void StopAndWait(const StartedTask& started) {
  if (started.task->finished.exchange(1) == 0) started.task->Stop();
  if (started.done) WaitForTaskThread(*started.done);
}

}  // namespace

TimerTaskPtr CTimerTaskArray::Find(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_pending.find(window);
  if (it != m_pending.end()) return it->second;
  it = m_started.find(window);
  return it != m_started.end() ? it->second : nullptr;
}

bool CTimerTaskArray::Add(CTimerDate* window, TimerTaskPtr task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (window->everyday) window->MoveToToday();
  if (m_pending.count(*window)) return false;
  for (auto& [started, runningTask] : m_started) {
    if (started.Compare(*window) != -2) return false;
  }
  task->window = *window;
  m_pending.emplace(*window, std::move(task));
  AssertWindowsApart(m_pending);
  return true;
}

bool CTimerTaskArray::Remove(const CTimerDate& window) {
  bool erased = false;
  StartedTask started;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pending.find(window);
    if (it != m_pending.end()) {
      m_pending.erase(it);
      erased = true;
    }
    auto s = m_started.find(window);
    if (s != m_started.end()) started = {s->second, s->second->threadHandle};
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
    for (auto& [window, task] : m_started) started.push_back({task, task->threadHandle});
    for (auto& task : m_forgotten) forgotten.push_back({task, task->threadHandle});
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
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pending.size() + m_started.size();
}

bool CTimerTaskArray::Erase(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_pending.find(window);
  if (it != m_pending.end()) m_pending.erase(it);
  it = m_started.find(window);
  if (it != m_started.end()) m_started.erase(it);
  return true;
}

bool CTimerTaskArray::Forget(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(m_mutex);
  bool forgot = false;
  auto s = m_started.find(window);
  if (s != m_started.end()) {
    m_forgotten.push_back(s->second);
    m_started.erase(s);
    forgot = true;
  }
  // Still armed under this window: its start was asked for before the
  // scheduler's own.
  auto p = m_pending.find(window);
  if (p != m_pending.end()) {
    if (p->first.everyday)
      RearmNextDayLocked(p);
    else
      m_pending.erase(p);
    forgot = true;
  }
  return forgot;
}

void CTimerTaskArray::EraseOwn(const CTimerDate& window, const TimerTaskPtr& task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A forgotten occurrence's window may hold another task by now.
  auto it = m_pending.find(window);
  if (it != m_pending.end() && it->second == task) m_pending.erase(it);
  it = m_started.find(window);
  if (it != m_started.end() && it->second == task) m_started.erase(it);
  std::erase(m_forgotten, task);
}

bool CTimerTaskArray::CollectDue(std::vector<TimerTaskPtr>* taken) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pending.empty() && m_started.empty()) return false;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [window, task] : m_pending) {
      if (window.GetState(now) == TIMERDATE_PENDING) break;  // later windows cannot have begun
      if (m_started.count(window)) continue;                   // waits until the running one ends
      task->window = window;
      task->threadHandle = std::make_shared<CThreadDoneLatch>();
      m_started.emplace(window, task);
      taken->push_back(task);
    }
    AssertWindowsApart(m_started);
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
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_pending.find(window);
  if (it == m_pending.end()) return false;
  RearmNextDayLocked(it);
  return true;
}

void CTimerTaskArray::RearmNextDayLocked(TimerTaskMap::iterator it) {
  TimerTaskPtr task = it->second;
  CTimerDate next = it->first;
  m_pending.erase(it);
  do {
    next.AddDay();
  } while (m_pending.count(next));
  m_pending.emplace(next, std::move(task));
  AssertWindowsApart(m_pending);
}

bool CTimerTaskArray::GetStarted(std::vector<TimerTaskPtr>* out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [window, task] : m_started) out->push_back(task);
  return !m_started.empty();
}

CTimerTaskMgr::CTimerTaskMgr(bool poll) {
  std::lock_guard<std::mutex> lock(m_runMutex);
  if (poll && m_running && !m_pollThread) m_pollThread = std::make_unique<std::thread>(&CTimerTaskMgr::PollLoop, this);
}

CTimerTaskMgr::~CTimerTaskMgr() { Shutdown(); }

void CTimerTaskMgr::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_runMutex);
    if (m_shutDown) return;
    m_shutDown = true;
    m_running = 0;
  }
  m_runChanged.notify_all();
  if (m_pollThread) {
    // The polling thread stops the started tasks, which sends messages to the
    // UI thread: when that is this thread, serve them while waiting.
    if (IsUiThread()) {
      while (!m_pollDone.load()) {
        PumpUiMessages();
        std::this_thread::sleep_for(kUiServeInterval);
      }
    }
    m_pollThread->join();
  } else {
    RemoveAll();
  }
  // Every task has run to its end by now (RemoveAll waited for each): what
  // is left of their threads is the last few steps after Run.
  JoinRunners(true);
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_onTaskDone = nullptr;
}

void CTimerTaskMgr::JoinRunners(bool all) {
  std::vector<Runner> ended;
  {
    std::lock_guard<std::mutex> lock(m_runnersMutex);
    for (auto it = m_runners.begin(); it != m_runners.end();) {
      if (all || it->done->WaitFor(std::chrono::milliseconds(0))) {
        ended.push_back(std::move(*it));
        it = m_runners.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& runner : ended) runner.thread.join();
}

size_t CTimerTaskMgr::RunnerCount() {
  std::lock_guard<std::mutex> lock(m_runnersMutex);
  return m_runners.size();
}

bool CTimerTaskMgr::IdleWaiting() {
  std::lock_guard<std::mutex> lock(m_runMutex);
  return m_idleWaiting;
}

void CTimerTaskMgr::SetOnTaskDone(TaskDoneCallback callback) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_onTaskDone = std::move(callback);
}

bool CTimerTaskMgr::Add(CTimerDate* window, TimerTaskPtr task) {
  if (!CTimerTaskArray::Add(window, std::move(task))) return false;
  // Under the run mutex: a polling thread that found no task is either
  // still looking (and sees this one) or already waiting for this call.
  std::lock_guard<std::mutex> lock(m_runMutex);
  m_runChanged.notify_all();
  return true;
}

void CTimerTaskMgr::PollLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_runMutex);
      // Without a task there is nothing to start or stop: no wake-up until
      // one is added (or the scheduler ends).
      m_idleWaiting = true;  // seen by others only once the wait has let the mutex go
      m_runChanged.wait(lock, [this] { return m_running == 0 || Count() > 0; });
      m_idleWaiting = false;
      m_runChanged.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_running == 0; });
      if (!m_running) break;
    }
    StartDue();
    StopExpired();
  }
  RemoveAll();
  m_pollDone = true;
}

void CTimerTaskMgr::StartDue() {
  JoinRunners(false);
  std::vector<TimerTaskPtr> taken;
  if (!CollectDue(&taken)) return;
  for (auto& task : taken) {
    CTimerDate window = task->window;
    std::shared_ptr<CThreadDoneLatch> done = task->threadHandle;
    try {
      std::lock_guard<std::mutex> lock(m_runnersMutex);
      m_runners.reserve(m_runners.size() + 1);  // a started thread always finds its place
      m_runners.push_back({std::thread(&CTimerTaskMgr::RunTaskThread, this, window, task, done), done});
    } catch (const std::system_error&) {
      OutputDebugStringW(L"timer task: no thread for a due task, dropped\n");
      Erase(window);
      done->Set();
    }
  }
}

void CTimerTaskMgr::RunTaskThread(CTimerDate window, TimerTaskPtr task, std::shared_ptr<CThreadDoneLatch> done) {
  task->finished.exchange(0);
  task->recordingStart.store(0);
  task->Run();
  EraseOwn(window, task);
  {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_onTaskDone) m_onTaskDone(window, nullptr);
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
    // The recording holds its length by itself and ends then: it began
    // after the window's start, and is not cut short at the window's end.
    const std::int64_t began = task->recordingStart.load();
    const std::int64_t startTicks = began != 0 ? began : window.StartTicks();
    // Unsigned on purpose: a clock set back before the start counts as elapsed.
    std::uint64_t elapsed = nowTicks - static_cast<std::uint64_t>(startTicks);
    if (elapsed >= static_cast<std::uint64_t>(window.durationMs * kTicksPerMillisecond)) {
      if (task->finished.exchange(1) == 0) task->Stop();
    }
  }
}
