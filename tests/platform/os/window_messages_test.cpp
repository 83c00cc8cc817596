#include "platform/os/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "platform/os/window_timers.h"

namespace {

struct Recorder : IMessageTarget {
  std::vector<MSG> got;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
  LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) override {
    got.push_back(MSG{hwnd, msg, w, l});
    return onMessage ? onMessage(msg, w, l) : 0;
  }
};

TEST(WindowMessages, PostsFromManyThreadsArriveInOrderPerSender) {
  Recorder rec;
  HWND hwnd = CreateMessageWindow(&rec);
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([=] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, t, i));
    });
  for (auto& th : threads) th.join();
  PumpUiMessages();
  ASSERT_EQ(rec.got.size(), size_t(kThreads * kEach));
  std::map<WPARAM, LPARAM> next;
  for (auto& m : rec.got) EXPECT_EQ(m.lParam, next[m.wParam]++);
  DestroyMessageWindow(hwnd);
}

TEST(WindowMessages, SendFromWorkerIsServedInsideNestedLoopAndFailsAfterLoopEnds) {
  Recorder rec;
  HWND hwnd = CreateMessageWindow(&rec);
  SMessageLoop outer;
  LRESULT answered = 0;
  bool sendOk = false;
  SMessageLoop* inner = nullptr;
  rec.onMessage = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) {  // a "modal" loop run from a handler
      SMessageLoop modal;
      inner = &modal;
      std::thread worker([&] { sendOk = SendMessageTry(hwnd, WM_USER + 2, 0, 0, &answered); });
      modal.Run();
      worker.join();
      outer.Quit(7);
    } else if (msg == WM_USER + 2) {
      inner->Quit(0);
      return 42;
    }
    return 0;
  };
  PostMessage(hwnd, WM_USER + 1, 0, 0);
  EXPECT_EQ(outer.Run(), 7);
  EXPECT_TRUE(sendOk);
  EXPECT_EQ(answered, 42);
  bool lateOk = true;
  std::thread late([&] { LRESULT r; lateOk = SendMessageTry(hwnd, WM_USER + 3, 0, 0, &r); });
  late.join();
  EXPECT_FALSE(lateOk);
  ResetUiLoopEnded();
  DestroyMessageWindow(hwnd);
}

TEST(WindowMessages, DestroyedWindowDropsQueuedMessagesAndFreesPayloads) {
  auto* rec = new Recorder;
  HWND hwnd = CreateMessageWindow(rec);
  int freed = 0;
  auto* payload = new int(5);
  ASSERT_TRUE(PostMessageWithDeleter(hwnd, WM_USER, 0, reinterpret_cast<LPARAM>(payload), [&, payload] {
    delete payload;
    ++freed;
  }));
  DestroyMessageWindow(hwnd);
  delete rec;
  PumpUiMessages();
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
}

TEST(WindowTimers, VirtualClockFiresEachTimerAtItsTimes) {
  Recorder rec;
  HWND hwnd = CreateMessageWindow(&rec);
  UseVirtualTimerClock(true);
  std::vector<std::pair<WPARAM, std::int64_t>> fired;
  rec.onMessage = [&](UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) fired.push_back({w, TimerClockNowMs()});
    return 0;
  };
  SetTimer(hwnd, 1, 250);
  SetTimer(hwnd, 2, 100);
  AdvanceVirtualClock(500);
  std::vector<std::pair<WPARAM, std::int64_t>> want = {{2, 100}, {2, 200}, {1, 250}, {2, 300},
                                                       {2, 400}, {1, 500}, {2, 500}};
  EXPECT_EQ(fired, want);
  KillTimer(hwnd, 2);
  fired.clear();
  AdvanceVirtualClock(250);
  EXPECT_EQ(fired.size(), 1u);
  DestroyMessageWindow(hwnd);
  UseVirtualTimerClock(false);
}

}  // namespace
