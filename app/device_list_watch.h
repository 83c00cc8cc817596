#pragma once
// Fresh device lists for a window. After every device change the device
// service calls back on its worker; the watch then enumerates on a thread of
// its own and posts the list to its window as WM_DEVICE_LIST. The threads
// touch nothing but the watch and the window handle, and Stop joins them, so
// a window that goes away first only has to stop its watch.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "platform/os/win_types.h"

using CDeviceList = std::vector<std::shared_ptr<CqAudioDev>>;

// wParam: a heap CDeviceList that the receiver takes over (TakeDeviceList);
// lParam 0. The floating ball gets the count of usable devices in wParam instead.
constexpr UINT WM_DEVICE_LIST = 12046;

// Posts a heap copy of `devices`. A message the window never gets (it went
// away first) frees its list; false when it could not be posted at all.
bool PostDeviceList(HWND hwnd, CDeviceList devices);
// Takes over the list of a WM_DEVICE_LIST; null for a null wParam.
std::unique_ptr<CDeviceList> TakeDeviceList(WPARAM wParam);

class CDeviceListWatch : public std::enable_shared_from_this<CDeviceListWatch> {
 public:
  using EnumerateFn = std::function<CDeviceList()>;

  // Without `enumerate` the device service's GetDevices runs.
  explicit CDeviceListWatch(HWND target, EnumerateFn enumerate = nullptr);
  ~CDeviceListWatch();
  CDeviceListWatch(const CDeviceListWatch&) = delete;
  CDeviceListWatch& operator=(const CDeviceListWatch&) = delete;

  // Starts one enumeration that posts its list; nothing after Stop. Any thread.
  void Refresh();
  // Starts no more threads and waits for the running ones. Not from a watch thread.
  void Stop();
  // For CqAudioDevSrv::SetAfterRestartCallback: refreshes while the watch lives.
  std::function<void()> Callback();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  const HWND m_target;
  const EnumerateFn m_enumerate;
  std::mutex m_mutex;
  bool m_stopped = false;
  std::vector<Worker> m_workers;
};
