#include "foundation/task_pool.h"

#include <unistd.h>

#include <exception>
#include <string>

#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"

CTaskPool::~CTaskPool() { StopAll(); }

void CTaskPool::SetMaxWorkers(int count) {
  std::lock_guard lock(m_countersMutex);
  m_maxWorkers = count;
}

void CTaskPool::Push(const std::wstring& name, std::shared_ptr<ITask> task) {
  if (!task || !AddNamedTask(name, task)) return;
  bool start = false;
  {
    // A worker counts itself out under this mutex only after finding the list
    // without work, so either it sees this task or this check sees it gone.
    std::lock_guard lock(m_countersMutex);
    if (m_activeCount < m_maxWorkers) {
      ++m_activeCount;
      start = true;
    }
  }
  if (start) StartWorker();
}

bool CTaskPool::StopAll() {
  {
    std::lock_guard lock(m_listMutex);
    m_stopping = true;
  }
  // Repeat the walk until every listed task has been stopped, so that no task
  // is skipped when the list changes under it.
  for (;;) {
    std::vector<std::shared_ptr<ITask>> pending;
    {
      std::lock_guard lock(m_listMutex);
      for (const NamedTask& entry : m_tasks)
        if (!(entry.task->m_state.load() & TASK_STATE_STOPPED)) pending.push_back(entry.task);
    }
    if (pending.empty()) break;
    for (const auto& task : pending) {
      CancelTask(task);
      StopTask(task);
    }
  }
  JoinWorkers();
  ClearTasks();
  std::lock_guard lock(m_listMutex);
  m_stopping = false;
  return true;
}

size_t CTaskPool::GetTaskCount() {
  std::lock_guard lock(m_listMutex);
  return m_tasks.size();
}

int CTaskPool::GetActiveWorkers() {
  std::lock_guard lock(m_countersMutex);
  return m_activeCount;
}

void CTaskPool::StartWorker() {
  std::lock_guard lock(m_poolMutex);
  ReapEndedWorkers();
  auto worker = std::make_unique<Worker>();
  try {
    worker->thread = std::thread(&CTaskPool::WorkerEntry, this, worker.get());
  } catch (const std::exception& e) {
    OutputDebugStringW((L"CTaskPool: cannot start a worker: " + ExceptionTextW(e) + L"\n").c_str());
    std::lock_guard counters(m_countersMutex);
    --m_activeCount;
    return;
  }
  m_workers.push_back(std::move(worker));
}

// Joins workers whose loop has ended, so that a long-lived pool does not keep
// their threads; called with the pool mutex held.
void CTaskPool::ReapEndedWorkers() {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
}

void CTaskPool::WorkerEntry(Worker* worker) {
  worker->tid = static_cast<long>(gettid());
  WorkerLoop();
  worker->done = true;
}

void CTaskPool::WorkerLoop() {
  // The worker was counted in by the Push that started it.
  for (;;) {
    {
      std::lock_guard lock(m_countersMutex);
      if (m_activeCount > m_maxWorkers) {
        --m_activeCount;
        return;
      }
    }
    std::shared_ptr<ITask> task;
    {
      std::lock_guard lock(m_listMutex);
      task = FirstQueuedTask();
    }
    if (task) {
      RunTask(task);
      continue;
    }
    // Leave only when the list still has no work while the count changes.
    std::lock_guard counters(m_countersMutex);
    std::lock_guard list(m_listMutex);
    if (!FirstQueuedTask()) {
      --m_activeCount;
      return;
    }
  }
}

void CTaskPool::RunTask(const std::shared_ptr<ITask>& task) {
  bool taken = false;
  {
    std::lock_guard lock(task->m_taskMutex);
    if (task->m_state.load() & TASK_STATE_QUEUED) {
      task->m_state &= ~TASK_STATE_QUEUED;
      task->m_state |= TASK_STATE_RUNNING;
      taken = true;
    }
  }
  if (!taken) return;
  try {
    task->Run();
  } catch (const std::exception& e) {
    OutputDebugStringW((L"CTaskPool: a task ended with an exception: " + ExceptionTextW(e) + L"\n").c_str());
  } catch (...) {
    OutputDebugStringW(L"CTaskPool: a task ended with an exception\n");
  }
  RemoveTask(task);
}

bool CTaskPool::CancelTask(const std::shared_ptr<ITask>& task) {
  std::lock_guard lock(task->m_taskMutex);
  if (task->m_state.load() & TASK_STATE_RUNNING) {
    task->m_state |= TASK_STATE_STOPPING;
    return true;  // its worker removes it when Run returns
  }
  task->m_state &= ~TASK_STATE_QUEUED;
  task->m_state |= TASK_STATE_STOPPING;
  RemoveTask(task);
  return false;
}

void CTaskPool::StopTask(const std::shared_ptr<ITask>& task) {
  {
    std::lock_guard lock(task->m_taskMutex);
    if (!(task->m_state.load() & TASK_STATE_STOPPING)) return;
    task->m_state &= ~TASK_STATE_STOPPING;
    task->m_state |= TASK_STATE_STOPPED;
  }
  task->Stop();
}

void CTaskPool::JoinWorkers() {
  for (;;) {
    std::unique_ptr<Worker> worker;
    {
      std::lock_guard lock(m_poolMutex);
      if (m_workers.empty()) return;
      worker = std::move(m_workers.front());
      m_workers.erase(m_workers.begin());
    }
    worker->thread.join();
    OutputDebugStringW((L"线程取消： id " + std::to_wstring(worker->tid.load()) + L"\n").c_str());
  }
}

bool CTaskPool::AddNamedTask(const std::wstring& name, const std::shared_ptr<ITask>& task) {
  std::lock_guard lock(m_listMutex);
  if (!m_names.insert(name).second) return false;
  m_tasks.push_back({name, task});
  return true;
}

// Tasks leave about in the order they came, so the search from the head is short.
void CTaskPool::RemoveTask(const std::shared_ptr<ITask>& task) {
  std::lock_guard lock(m_listMutex);
  for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
    if (it->task != task) continue;
    m_names.erase(it->name);
    m_tasks.erase(it);
    return;
  }
}

// Before the first queued task stand only running ones, so the search is short.
std::shared_ptr<ITask> CTaskPool::FirstQueuedTask() const {
  if (m_stopping) return nullptr;
  for (const NamedTask& entry : m_tasks)
    if (entry.task->m_state.load() & TASK_STATE_QUEUED) return entry.task;
  return nullptr;
}

void CTaskPool::ClearTasks() {
  std::lock_guard lock(m_listMutex);
  m_tasks.clear();
  m_names.clear();
}
