#pragma once
// The main window as the scheduled tasks see it, with a recording stand-in
// behind it: START "starts a recording" (or refuses), STOP ends it and
// releases the task's semaphore as the hub does when a recording ends.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/timer_task_action.h"
#include "platform/os/window_messages.h"

namespace testapp {

struct TaskEvent {
  WPARAM what;
  CTimerDate window;
  std::wstring name;
};

class RecordingStandIn : public IMessageTarget {
 public:
  RecordingStandIn() { hwnd = CreateMessageWindow(this); }
  ~RecordingStandIn() override { DestroyMessageWindow(hwnd); }

  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_TIMER_TASK || !lParam) return 0;
    auto* info = reinterpret_cast<CTimertaskInfo*>(lParam);
    events.push_back({wParam, info->window, info->name});
    if (onEvent) onEvent(wParam, *info);
    if (wParam == TIMERTASK_START) {
      if (refuseStart) return -1;
      recording = info->semaphore;
      return 0;
    }
    if (wParam == TIMERTASK_STOP && recording) {
      recording->Release();
      recording.reset();
    }
    return 0;
  }

  int Count(WPARAM what) const {
    int n = 0;
    for (auto& e : events) n += e.what == what;
    return n;
  }

  HWND hwnd = nullptr;
  bool refuseStart = false;
  CTaskSemaphore recording;
  std::vector<TaskEvent> events;
  std::function<void(WPARAM, const CTimertaskInfo&)> onEvent;
};

// Serves the UI thread's messages until `done` holds; false after a
// generous bound.
inline bool PumpUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PumpUiMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testapp
