/*
 * Each enumeration of the audio devices runs on a thread of its own, and its result travels to the
 * window as a heap list inside a message. Refresh starts a thread and collects the ended ones,
 * Stop bars new ones and joins the rest. The mutex guards the worker list and the stop flag.
 */
#include "app/device_list_watch.h"

#include "audio/audio_device_service.h"
#include "platform/os/window_messages.h"

bool PostDeviceList(HWND hwnd, CDeviceList devices) {
  auto* list = new CDeviceList(std::move(devices));
  if (PostMessageWithDeleter(hwnd, WM_DEVICE_LIST, reinterpret_cast<WPARAM>(list), 0, [list] { delete list; }))
    return true;
  delete list;
  return false;
}

std::unique_ptr<CDeviceList> TakeDeviceList(WPARAM wParam) {
  return std::unique_ptr<CDeviceList>(reinterpret_cast<CDeviceList*>(wParam));
}

CDeviceListWatch::CDeviceListWatch(HWND target, EnumerateFn enumerate)
    : m_target(target), m_enumerate(std::move(enumerate)) {}

CDeviceListWatch::~CDeviceListWatch() { Stop(); }

void CDeviceListWatch::Refresh() {
  std::vector<Worker> finished;
  {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      // The flag is the last thing a worker sets, so the join after the lock is released waits
      // only for a thread about to end.
      if (it->done->load()) {
        finished.push_back(std::move(*it));
        it = m_workers.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([target = m_target, enumerate = m_enumerate, done] {
      PostDeviceList(target, enumerate ? enumerate() : CqAudioDevSrv::Instance().GetDevices());
      done->store(true);
    });
    m_workers.push_back({std::move(thread), std::move(done)});
  }
  for (Worker& w : finished) w.thread.join();
}

void CDeviceListWatch::Stop() {
  std::vector<Worker> running;
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    // Taken out under the lock but joined outside it, so a concurrent Refresh can see m_stopped
    // and return.
    running.swap(m_workers);
  }
  for (Worker& w : running) w.thread.join();
}

std::function<void()> CDeviceListWatch::Callback() {
  return [weak = weak_from_this()] {
    if (auto watch = weak.lock()) watch->Refresh();
  };
}
