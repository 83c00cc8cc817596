#pragma once
// The process's owner of all device work. Every open, close and listing of
// devices, and the restart of all open devices after an endpoint change, runs
// as a named task on one worker thread, so PortAudio is only called there;
// callers of OpenDevice, CloseDevice and GetDevices wait until their task ran.
//
// Lock order: the device-set mutex, then a device's own mutex. Nothing may
// wait on the service from its worker or from the after-restart callback;
// a blocking call made there runs at once instead.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/hot_swapping.h"
#include "foundation/task_pool.h"
#include "platform/os/win_types.h"

class CqAudioDev;

// Names device tasks: a fixed word and a running number from 1, unique also
// when several threads ask at once (the pool refuses a name still listed).
class CDeviceTaskNamer {
 public:
  explicit CDeviceTaskNamer(std::wstring word) : m_word(std::move(word)) {}
  std::wstring Next() { return m_word + std::to_wstring(++m_counter); }

 private:
  std::wstring m_word;
  std::atomic<unsigned> m_counter{0};
};

class CqAudioDevSrv : public HotSwappingInterface {
 public:
  // Made on first use and kept until the process ends.
  static CqAudioDevSrv& Instance();

  // One entry per device of the table, in table order, each holding the
  // device's description as its request (not opened).
  std::vector<std::shared_ptr<CqAudioDev>> GetDevices();
  // CqAudioDev::Open's result; -1 for a null device or a task the pool refused.
  int OpenDevice(CqAudioDev* device);
  // CqAudioDev::Close's result (0); -1 for a null device or a refused task.
  int CloseDevice(CqAudioDev* device);

  // Queues the backend's start on the worker and returns at once: made at
  // the program's start, the first recording starts as soon after it is
  // asked as later ones. Opens no stream.
  void Prepare();

  // Endpoint changes queue a restart of every open device and return at once.
  void OnDeviceActive(const EndpointRecord& record) override;
  void OnDeviceUnplugged(const EndpointRecord& record) override;
  void OnDeviceDisabled(const EndpointRecord& record) override;
  void OnDefaultDeviceChanged(const EndpointRecord& record, const std::wstring& flow) override;

  // The restart task's body: closes every device, reopens those that were
  // open, then calls the after-restart callback; all under the device-set mutex.
  void RestartAllDevices();

  // Run at the end of every restart, on the worker: it must only hand work on
  // (the main window starts a thread that fetches a fresh list).
  void SetAfterRestartCallback(std::function<void()> callback);

  // Windows the main window registers; nothing is sent to them.
  void AddWindow(HWND hwnd);
  void RemoveWindow(HWND hwnd);

  // Kept by CqAudioDev's constructor and destructor.
  void AddDevice(CqAudioDev* device);
  void RemoveDevice(CqAudioDev* device);
  // Closes through the worker, or directly when already on it.
  void CloseDeviceFromAnyThread(CqAudioDev* device);

  // True on the worker while it runs a device task.
  static bool OnDeviceWorker();

  // Ends the service's device work for good, for the program's exit and the
  // end of a test run: endpoint changes are no longer heard, the running
  // task finishes, queued ones are dropped (their callers get -1 or an empty
  // list) and the worker is joined. Afterwards opening answers -1, listing
  // gives an empty list and a close runs on the caller. Not from a device
  // task or the after-restart callback; idempotent.
  void Shutdown();

 private:
  CqAudioDevSrv();
  ~CqAudioDevSrv() override;
  void PushRestart();
  // Pushes a task unless the service is shut down; false when it was not queued.
  bool PushTask(const std::wstring& name, std::shared_ptr<ITask> task);

  std::mutex m_callbackMutex;
  std::function<void()> m_afterRestart;
  std::mutex m_shutdownMutex;  // the flag and every push
  bool m_shutDown = false;
  std::mutex m_directMutex;  // closes on the callers once shut down, one at a time
  CTaskPool m_pool;
  std::mutex m_devicesMutex;
  std::map<CqAudioDev*, CqAudioDev*> m_devices;
  std::mutex m_windowsMutex;
  std::map<HWND, HWND> m_windows;

  CDeviceTaskNamer m_restartNames{L"重启设备"};
  CDeviceTaskNamer m_listNames{L"获取设备"};
  CDeviceTaskNamer m_openNames{L"启动设备"};
  CDeviceTaskNamer m_closeNames{L"关闭设备"};
  CDeviceTaskNamer m_prepareNames{L"准备设备"};

  friend class CtaskRestartAll;
  friend class CTaskGetdevs;
};

// The program's last device step (and a test run's): shuts down the device
// service and then the endpoint notifier, each only when it was made.
void ShutdownAudioDevices();

// Sets what PortAudio's start reads from this process's environment: without
// a JACK server its JACK probe would try to start one. Called by a program's
// main before any thread starts, as every change of the environment is: a
// setenv while another thread reads the environment can leave that thread
// reading freed memory.
void SetPortAudioEnvironment();

// Calls ShutdownAudioDevices when it goes; made first in a program's main, it
// goes after every device of the program.
struct CAudioDevicesShutdownGuard {
  CAudioDevicesShutdownGuard() = default;
  CAudioDevicesShutdownGuard(const CAudioDevicesShutdownGuard&) = delete;
  CAudioDevicesShutdownGuard& operator=(const CAudioDevicesShutdownGuard&) = delete;
  ~CAudioDevicesShutdownGuard() { ShutdownAudioDevices(); }
};
