/*
 * Runs the window message queue, blocking sends, nested loops and timers, with the test's own
 * thread playing the UI thread. Each test makes a window over a Recorder, lets messages flow by
 * running a loop, pumping or moving the clock, and then checks what the handler saw. The
 * ended-loop mark and the virtual clock belong to no window, so a test that touches them sets them
 * back before it returns.
 */
#include "platform/os/window_messages.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/os/window_timers.h"

namespace {

struct Recorder : IMessageTarget {
  std::vector<MSG> got;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
  LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) override {
    // Recorded before the hook runs, so a message whose handler runs a nested loop stands ahead of
    // those served inside it.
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
      // wParam names the sender and lParam is its running number, so order can be judged per
      // sender.
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, t, i));
    });
  for (auto& th : threads) th.join();
  PumpUiMessages();
  ASSERT_EQ(rec.got.size(), size_t(kThreads * kEach));
  std::map<WPARAM, LPARAM> next;
  // A new map key starts at 0, so each sender must give 0, 1, 2 up to 199. Senders may interleave,
  // but a lost or swapped message breaks the count.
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
      // The send waits for this thread to serve WM_USER + 2, so the join has to follow
      // modal.Run(), which does the serving.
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
  // The outer loop has ended, so nobody can answer this send and it must fail. lateOk starts true
  // so that only the call can clear it.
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
  // The target goes before the pump: a queued message still delivered would reach a deleted
  // Recorder.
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
  // From 500 to 750 ms only timer 1 is left, due once at 750.
  AdvanceVirtualClock(250);
  EXPECT_EQ(fired.size(), 1u);
  DestroyMessageWindow(hwnd);
  UseVirtualTimerClock(false);
}

// A timer set from another thread wakes the waiting loop when it is due and
// not before: the loop turns once for it, not once more only to work out its
// next wait.
TEST(WindowTimers, ATimerSetFromAnotherThreadWakesTheWaitingLoopOnlyWhenDue) {
  using namespace std::chrono_literals;
  Recorder rec;
  HWND hwnd = CreateMessageWindow(&rec);
  int fired = 0;
  rec.onMessage = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) {
      ++fired;
      KillTimer(hwnd, 7);
    }
    return 0;
  };
  SetTimer(hwnd, 8, 1000);  // the loop has its timers in place, as in a running program
  KillTimer(hwnd, 8);
  PumpUiMessages();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(20ms);  // while the loop waits
    SetTimer(hwnd, 7, 30);
    // Should the timer never fire, the loop is let go after a while.
    for (int i = 0; i < 500 && !done.load(); ++i) std::this_thread::sleep_for(10ms);
    if (!done.load()) g_main_context_wakeup(g_main_context_default());
  });
  int turns = 0;
  // The first turn blocks until the timer is due. A second is allowed only so that an early
  // wake-up shows as turns == 2.
  for (int i = 0; i < 2 && fired == 0; ++i) {
    g_main_context_iteration(g_main_context_default(), TRUE);
    ++turns;
  }
  done.store(true);
  worker.join();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(turns, 1);
  // Killed, it wakes the loop no more.
  EXPECT_FALSE(g_main_context_iteration(g_main_context_default(), FALSE));
  DestroyMessageWindow(hwnd);
}

}  // namespace
