/*
 * Turns device calls into tasks for a one-worker pool: a blocking call pushes its task, checks
 * that the pool took it, then waits on the task's semaphore and reads the result. Calls already on
 * the worker skip the queue, since waiting there would block the only thread that could run the
 * task. Endpoint events queue a restart, which goes through the set of registered devices.
 */
#include "audio/audio_device_service.h"

#include "audio/audio_device.h"
#include "audio/audio_device_tasks.h"
#include "audio/device_notifier.h"
#include "audio/pa_pulse_backend.h"
#include "platform/os/own_environment.h"

namespace {
// Stays null until Instance has made the service, so ShutdownAudioDevices can tell whether there
// is one without creating it.
std::atomic<CqAudioDevSrv*> g_service{nullptr};
}  // namespace

CqAudioDevSrv& CqAudioDevSrv::Instance() {
  static CqAudioDevSrv* service = [] {
    auto* made = new CqAudioDevSrv();
    g_service = made;
    return made;
  }();
  return *service;
}

void ShutdownAudioDevices() {
  if (CqAudioDevSrv* service = g_service.load()) service->Shutdown();
  // Comes after the service, whose Shutdown still reaches the notifier to remove its listener.
  ShutdownDeviceNotifier();
  ReleasePortAudio();
}

CqAudioDevSrv::CqAudioDevSrv() {
  m_pool.SetMaxWorkers(1);
  GetDeviceNotifier().client.AddListener(this);
}

CqAudioDevSrv::~CqAudioDevSrv() { GetDeviceNotifier().client.RemoveListener(this); }

bool CqAudioDevSrv::PushTask(const std::wstring& name, std::shared_ptr<ITask> task) {
  // The flag is tested and the task pushed under one lock, so no task can slip into the pool once
  // Shutdown has set the flag.
  std::lock_guard lock(m_shutdownMutex);
  if (m_shutDown) return false;
  m_pool.Push(name, std::move(task));
  return true;
}

void CqAudioDevSrv::Shutdown() {
  {
    std::lock_guard lock(m_shutdownMutex);
    if (m_shutDown) return;
    m_shutDown = true;
  }
  // Runs with m_shutdownMutex released, so a PushTask made meanwhile returns false at once instead
  // of waiting for the worker to end.
  GetDeviceNotifier().client.RemoveListener(this);
  m_pool.StopAll();
}

std::vector<std::shared_ptr<CqAudioDev>> CqAudioDevSrv::GetDevices() {
  if (OnDeviceWorker()) return EnumerateDevices();
  std::vector<std::shared_ptr<CqAudioDev>> list;
  auto task = std::make_shared<CTaskGetdevs>(&list);
  if (!PushTask(m_listNames.Next(), task) || RefusedByPool(task)) return {};
  // The task writes through a pointer to this call's `list`, so the call must not return while a
  // queued task may still run.
  task->done.acquire();
  return list;
}

void CqAudioDevSrv::Prepare() { PushTask(m_prepareNames.Next(), std::make_shared<CTaskPrepare>()); }

int CqAudioDevSrv::OpenDevice(CqAudioDev* device) {
  if (!device) return -1;
  if (OnDeviceWorker()) return device->Open();
  auto task = std::make_shared<CtaskOpenDev>(device);
  if (!PushTask(m_openNames.Next(), task) || RefusedByPool(task)) return -1;
  task->done.acquire();
  return task->result;
}

int CqAudioDevSrv::CloseDevice(CqAudioDev* device) {
  if (!device) return -1;
  if (OnDeviceWorker()) return device->Close();
  auto task = std::make_shared<CtaskCloseDev>(device);
  if (!PushTask(m_closeNames.Next(), task)) {
    // Shut down: streams must still stop.
    std::lock_guard lock(m_directMutex);
    return device->Close();
  }
  if (RefusedByPool(task)) return -1;
  task->done.acquire();
  return task->result;
}

void CqAudioDevSrv::CloseDeviceFromAnyThread(CqAudioDev* device) {
  if (CloseDevice(device) < 0) device->Close();
}

void CqAudioDevSrv::OnDeviceActive(const EndpointRecord& record) { OnDefaultDeviceChanged(record, L""); }
void CqAudioDevSrv::OnDeviceUnplugged(const EndpointRecord& record) { OnDefaultDeviceChanged(record, L""); }
void CqAudioDevSrv::OnDeviceDisabled(const EndpointRecord& record) { OnDefaultDeviceChanged(record, L""); }

void CqAudioDevSrv::OnDefaultDeviceChanged(const EndpointRecord&, const std::wstring&) {
  // Registered windows are not told anything here; they get fresh lists
  // through the after-restart callback.
  PushRestart();
}

void CqAudioDevSrv::PushRestart() { PushTask(m_restartNames.Next(), std::make_shared<CtaskRestartAll>(this)); }

void CqAudioDevSrv::RestartAllDevices() {
  // Held to the end, so RemoveDevice on another thread waits and the raw pointers collected below
  // stay registered.
  std::lock_guard lock(m_devicesMutex);
  std::vector<std::pair<CqAudioDev*, bool>> wasOpen;
  wasOpen.reserve(m_devices.size());
  for (const auto& entry : m_devices) {
    // Read before Close, which clears the flag. With flags true, false, true, all three devices
    // are closed, then the first and third reopen.
    wasOpen.emplace_back(entry.first, entry.first->opened.load());
    entry.first->Close();
  }
  for (const auto& [device, open] : wasOpen)
    if (open) device->Open();
  // Copied out so that m_callbackMutex is free while the callback runs; it may then set another
  // callback without deadlock.
  std::function<void()> callback;
  {
    std::lock_guard callbackLock(m_callbackMutex);
    callback = m_afterRestart;
  }
  if (callback) callback();
}

void CqAudioDevSrv::SetAfterRestartCallback(std::function<void()> callback) {
  std::lock_guard lock(m_callbackMutex);
  m_afterRestart = std::move(callback);
}

void CqAudioDevSrv::AddWindow(HWND hwnd) {
  std::lock_guard lock(m_windowsMutex);
  m_windows[hwnd] = hwnd;
}

void CqAudioDevSrv::RemoveWindow(HWND hwnd) {
  std::lock_guard lock(m_windowsMutex);
  m_windows.erase(hwnd);
}

void CqAudioDevSrv::AddDevice(CqAudioDev* device) {
  std::lock_guard lock(m_devicesMutex);
  m_devices[device] = device;
}

void CqAudioDevSrv::RemoveDevice(CqAudioDev* device) {
  std::lock_guard lock(m_devicesMutex);
  m_devices.erase(device);
}

void SetPortAudioEnvironment() { SetOwnEnvironmentVariable("JACK_NO_START_SERVER", "1", false); }
