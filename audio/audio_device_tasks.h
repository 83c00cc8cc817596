#pragma once
// The device service's tasks. Each runs on the service's single worker and
// tells its waiting caller through a semaphore. Stop lets a running task
// finish; a task stopped before it ran releases its caller with its result
// unset (-1, or no devices).
#include <memory>
#include <semaphore>
#include <vector>

#include "foundation/task_pool.h"

class CqAudioDev;
class CqAudioDevSrv;

class CDeviceTask : public ITask {
 public:
  bool Stop() override {
    // A stopped task that never ran never will (the pool cleared its queued
    // bit first), so its caller is released here.
    if (!(GetState() & TASK_STATE_RUNNING)) done.release();
    return false;
  }
  std::binary_semaphore done{0};

 protected:
  // Marks the running thread as the device worker for the task's duration.
  struct OnWorker {
    OnWorker();
    ~OnWorker();
  };
};

class CtaskRestartAll : public CDeviceTask {
 public:
  explicit CtaskRestartAll(CqAudioDevSrv* service) : m_service(service) {}
  bool Run() override;

 private:
  CqAudioDevSrv* m_service;
};

// Starts the backend ahead of the first open (PortAudio's start, with its
// probe of the host's devices, is the slowest part of a first recording's
// start, and stays held once made) and ends it again; opens no stream, so
// no microphone shows in use.
class CTaskPrepare : public CDeviceTask {
 public:
  bool Run() override;
};

class CTaskGetdevs : public CDeviceTask {
 public:
  explicit CTaskGetdevs(std::vector<std::shared_ptr<CqAudioDev>>* list) : m_list(list) {}
  bool Run() override;

 private:
  std::vector<std::shared_ptr<CqAudioDev>>* m_list;
};

class CtaskOpenDev : public CDeviceTask {
 public:
  explicit CtaskOpenDev(CqAudioDev* device) : m_device(device) {}
  bool Run() override;
  int result = -1;

 private:
  CqAudioDev* m_device;
};

class CtaskCloseDev : public CDeviceTask {
 public:
  explicit CtaskCloseDev(CqAudioDev* device) : m_device(device) {}
  bool Run() override;
  int result = -1;

 private:
  CqAudioDev* m_device;
};

// Right after CTaskPool::Push: true when the pool dropped the task (its name
// was still listed). Such a task is held by its caller alone and never ran;
// a task the pool took is held by the pool until it ran, and keeps the
// running bit for good.
template <class Task>
bool RefusedByPool(const std::shared_ptr<Task>& task) {
  return task.use_count() == 1 && !(task->GetState() & TASK_STATE_RUNNING);
}

// Lists the devices of the current table as unopened slots.
std::vector<std::shared_ptr<CqAudioDev>> EnumerateDevices();
