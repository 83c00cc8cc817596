#include "app/device_list_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/audio_device_service.h"
#include "platform/os/window_messages.h"

namespace {

using namespace std::chrono_literals;

// Takes WM_DEVICE_LIST as a window does.
class ListWindow : public IMessageTarget {
 public:
  ListWindow() : hwnd(CreateMessageWindow(this)) {}
  ~ListWindow() override { Close(); }
  void Close() {
    if (hwnd) DestroyMessageWindow(hwnd);
    hwnd = nullptr;
  }
  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM) override {
    if (msg == WM_DEVICE_LIST) {
      auto list = TakeDeviceList(wParam);
      sizes.push_back(list ? static_cast<int>(list->size()) : -1);
    }
    return 0;
  }
  // Serves the window until `count` lists came, for far longer than a busy
  // machine's enumeration on the task pool takes.
  bool PumpUntil(size_t count) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (sizes.size() < count && std::chrono::steady_clock::now() < end) {
      PumpUiMessages();
      std::this_thread::sleep_for(1ms);
    }
    return sizes.size() >= count;
  }
  HWND hwnd;
  std::vector<int> sizes;
};

CDeviceList Devices(int n) {
  CDeviceList list;
  for (int i = 0; i < n; ++i) list.push_back(std::make_shared<CqAudioDev>());
  return list;
}

TEST(DeviceListWatch, EachChangePostsAFreshListThroughTheServiceCallback) {
  ListWindow window;
  std::atomic<int> n{0};
  auto watch = std::make_shared<CDeviceListWatch>(window.hwnd, [&] { return Devices(++n); });
  std::function<void()> callback = watch->Callback();
  callback();
  ASSERT_TRUE(window.PumpUntil(1));
  callback();
  ASSERT_TRUE(window.PumpUntil(2));
  EXPECT_EQ(window.sizes, (std::vector<int>{1, 2}));
  // Once the watch is gone the callback the service still holds does nothing.
  watch.reset();
  callback();
  EXPECT_EQ(n.load(), 2);
}

TEST(DeviceListWatch, StopWaitsForTheRunningEnumerationAndListsForAGoneWindowAreFreed) {
  ListWindow window;
  std::atomic<bool> release{false};
  CDeviceListWatch watch(window.hwnd, [&] {
    while (!release) std::this_thread::sleep_for(1ms);
    return Devices(3);
  });
  watch.Refresh();
  std::thread releaser([&] {
    std::this_thread::sleep_for(20ms);
    release = true;
  });
  watch.Stop();  // returns only after the enumeration posted
  releaser.join();
  window.Close();  // the queued list goes with the window (LeakSanitizer checks)
  watch.Refresh();  // after Stop: nothing starts
  EXPECT_TRUE(window.sizes.empty());
  // Posting to a window that is gone frees the list at once.
  EXPECT_FALSE(PostDeviceList(window.hwnd, Devices(1)));
}

}  // namespace
