#pragma once
// Named background tasks run by a small, self-sizing set of worker threads.
//
// A task is pushed under a name; a name still listed in the pool is refused,
// so an owner never has two live tasks of one name. Workers take queued tasks
// in push order and leave when nothing is queued, so an idle pool holds no
// running thread. With one worker (the default) tasks run strictly one after
// the other.
//
// Lock order: a task's mutex, then the pool's list mutex; no pool lock is held
// while Run or Stop runs. StopAll must not be called from a task's Run.
//
// The list is kept in push order and the names beside it, so that taking,
// finishing and refusing a task costs the same however many wait behind it:
// a worker looks only at the head of the list, where the running tasks and
// the next queued one are.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Task state bits. RUNNING stays set after Run returns. Nothing pauses a
// task, so a task has no paused or resumed state.
constexpr int32_t TASK_STATE_QUEUED = 0x01;
constexpr int32_t TASK_STATE_RUNNING = 0x02;
constexpr int32_t TASK_STATE_STOPPING = 0x04;
constexpr int32_t TASK_STATE_STOPPED = 0x08;

class CTaskPool;

class ITask {
 public:
  ITask() { m_state.exchange(TASK_STATE_QUEUED); }
  virtual ~ITask() = default;
  ITask(const ITask&) = delete;
  ITask& operator=(const ITask&) = delete;

  // The work itself, on a pool worker. Exceptions must not leave it (the
  // worker logs and swallows one, but the task's own cleanup is skipped).
  virtual bool Run() = 0;
  // Asks the work to end. Called from the thread that stops the pool, maybe
  // while Run goes on, maybe on a task that never ran or already finished.
  virtual bool Stop() = 0;

  // The state word, read under the task mutex.
  int32_t GetState() {
    std::lock_guard lock(m_taskMutex);
    return m_state.load();
  }

 protected:
  // Makes each read-and-change of the state word one step; derived tasks may
  // guard their own hand-over data with it too.
  std::mutex m_taskMutex;
  std::atomic<int32_t> m_state{0};

  friend class CTaskPool;
};

class CTaskPool {
 public:
  CTaskPool() = default;
  ~CTaskPool();
  CTaskPool(const CTaskPool&) = delete;
  CTaskPool& operator=(const CTaskPool&) = delete;

  // The largest number of workers; takes effect at the next Push and at each
  // worker's next check. At least 1 is sensible; 1 by default.
  void SetMaxWorkers(int count);

  // Queues `task` under `name` (case-sensitive), or drops it without running
  // or stopping it when a task of that name is still listed.
  void Push(const std::wstring& name, std::shared_ptr<ITask> task);

  // Stops every listed task (queued ones get Stop without ever running,
  // running ones get Stop while they run), waits for every worker and empties
  // the list. The pool can be used again afterwards. Always true.
  bool StopAll();

  // For diagnostics and tests.
  size_t GetTaskCount();
  int GetActiveWorkers();

 private:
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<long> tid{0};
  };

  struct NamedTask {
    std::wstring name;
    std::shared_ptr<ITask> task;
  };

  void StartWorker();
  void WorkerEntry(Worker* worker);
  void WorkerLoop();
  void RunTask(const std::shared_ptr<ITask>& task);
  bool CancelTask(const std::shared_ptr<ITask>& task);
  void StopTask(const std::shared_ptr<ITask>& task);
  void JoinWorkers();
  void ReapEndedWorkers();

  // Tests the name and inserts in one hold of the list mutex.
  bool AddNamedTask(const std::wstring& name, const std::shared_ptr<ITask>& task);
  void RemoveTask(const std::shared_ptr<ITask>& task);
  // The first listed task a worker may take (queued, and the pool not
  // stopping); called with the list mutex held.
  std::shared_ptr<ITask> FirstQueuedTask() const;
  void ClearTasks();

  std::mutex m_poolMutex;  // the worker vector
  std::vector<std::unique_ptr<Worker>> m_workers;

  std::mutex m_countersMutex;  // the count, the maximum, the leave decision
  std::atomic<int32_t> m_activeCount{0};
  std::atomic<int32_t> m_maxWorkers{1};

  std::mutex m_listMutex;  // the task list, the names and the stopping flag
  std::list<NamedTask> m_tasks;  // in push order
  std::set<std::wstring> m_names;  // of the listed tasks
  bool m_stopping = false;  // while StopAll runs, workers take no queued task
};
