/*
 * Exercises calls that are queued from some thread and must run on the UI thread. A manager queues
 * a call; without a target window it is parked, and otherwise a task message to that window leads
 * back to the dispatcher, which runs it. The dispatcher is a singleton shared by the tests, so
 * each window unregisters itself when destroyed. Posted calls need PumpUiMessages to run, while
 * sent ones return the call's result.
 */
#include "foundation/main_thread_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/thread_util.h"
#include "platform/os/window_messages.h"

namespace {

// A main window as the window bases wire it: flushes on WM_INITDIALOG and
// hands WM_MAINTHREAD_TASK to the dispatcher.
struct MainWindow : IMessageTarget {
  MainWindow() { hwnd = CreateMessageWindow(this); }
  ~MainWindow() override {
    // The dispatcher outlives this window, so its target is cleared before the handle becomes
    // invalid.
    CMainThreadDispatcher::GetInstance().SetTargetWindow(nullptr);
    DestroyMessageWindow(hwnd);
  }
  LRESULT HandleWindowMessage(HWND self, UINT msg, WPARAM wParam, LPARAM lParam) override {
    auto& dispatcher = CMainThreadDispatcher::GetInstance();
    if (msg == WM_INITDIALOG) {
      dispatcher.FlushParked();
      dispatcher.SetTargetWindow(self);  // what the main window's own init does
    }
    if (msg == WM_MAINTHREAD_TASK) return dispatcher.OnTaskMessage(self, wParam, lParam);
    return 0;
  }
  HWND hwnd;
};

class MainThreadCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiThread();
    CMainThreadDispatcher::GetInstance();  // this thread is the UI thread
  }
  // Makes a call that logs its name, notes whether it ran on the UI thread and returns the given
  // result. The name and result are captured by value because the call may run long after Record
  // returns.
  std::function<int(int, int, int)> Record(const std::string& what, int result = 0) {
    return [this, what, result](int, int, int) {
      ran.push_back(what);
      ranOnUiThread = ranOnUiThread && GetCurrentThreadId() == uiThread;
      return result;
    };
  }
  std::vector<std::string> ran;
  // Once a call runs on another thread this stays false.
  bool ranOnUiThread = true;
  DWORD uiThread = GetCurrentThreadId();
};

TEST_F(MainThreadCallTest, ParkedCallsRunAfterMainWindowInitInManagerThenCallOrder) {
  CMgrMainThreadTask first;
  CMgrMainThreadTask second;
  EXPECT_EQ(second.Id(), first.Id() + 1);
  second.QueueCall(Record("2a"));
  first.QueueCall(Record("1a"));
  second.QueueCall(Record("2b"));
  first.QueueCall(Record("1b"));
  // Pumping alone must not run parked calls; they wait for the window's init.
  PumpUiMessages();
  EXPECT_TRUE(ran.empty());

  MainWindow window;
  SendMessage(window.hwnd, WM_INITDIALOG, 0, 0);
  PumpUiMessages();
  // Calls were queued as 2a, 1a, 2b, 1b, yet run grouped by manager in id order, and within a
  // manager in the order queued.
  EXPECT_EQ(ran, (std::vector<std::string>{"1a", "1b", "2a", "2b"}));
  EXPECT_EQ(first.PendingCount(), 0u);
  EXPECT_EQ(second.PendingCount(), 0u);
}

TEST_F(MainThreadCallTest, SentCallFromWorkerWaitsForWindowThenReturnsResult) {
  CMgrMainThreadTask mgr;
  std::atomic<bool> done{false};
  int result = 0;
  std::thread worker([&] {
    result = mgr.QueueCall(Record("sent", 42), 0, 0, 0, true);
    done = true;
  });
  // Gives the worker time to queue its call, so that the check below finds it blocked rather than
  // not yet started.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  PumpUiMessages();
  EXPECT_FALSE(done.load());

  MainWindow window;
  SendMessage(window.hwnd, WM_INITDIALOG, 0, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The worker stays blocked until this thread runs its call, so messages must be pumped here
  // before joining.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    PumpUiMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ran, std::vector<std::string>{"sent"});
  EXPECT_TRUE(ranOnUiThread);
  EXPECT_EQ(mgr.PendingCount(), 0u);
}

// Waiting would block the very thread that has to run the call, so it runs inside QueueCall, with
// no pumping.
TEST_F(MainThreadCallTest, SentCallOnUiThreadWithoutWindowRunsAtOnce) {
  CMgrMainThreadTask mgr;
  EXPECT_EQ(mgr.QueueCall(Record("now", 7), 0, 0, 0, true), 7);
  EXPECT_EQ(ran, std::vector<std::string>{"now"});
  EXPECT_EQ(mgr.PendingCount(), 0u);
}

TEST_F(MainThreadCallTest, CallableObjectGetsItsArguments) {
  struct Sum : IMainThreadCallable {
    int Call(int a, int b, int c) override { return a + b + c; }
  };
  MainWindow window;
  SendMessage(window.hwnd, WM_INITDIALOG, 0, 0);
  CMgrMainThreadTask mgr;
  EXPECT_EQ(mgr.QueueCall(std::make_shared<Sum>(), 1, 2, 3, true), 6);
}

TEST_F(MainThreadCallTest, DestroyedManagerRunsPendingCallsAndItsMessagesAreIgnored) {
  MainWindow window;
  SendMessage(window.hwnd, WM_INITDIALOG, 0, 0);
  {
    CMgrMainThreadTask mgr;
    mgr.QueueCall(Record("first"));
    mgr.QueueCall(Record("second"));
  }  // both messages are still queued
  // The manager's destructor ran both calls in order, before any pumping. The count after the pump
  // shows that the leftover messages don't run them again.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  PumpUiMessages();  // freed calls: the handler must not touch them (ASan)
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(MainThreadCallTest, RemovedCallIsSkippedAndLaterOneStillRuns) {
  MainWindow window;
  SendMessage(window.hwnd, WM_INITDIALOG, 0, 0);
  CMgrMainThreadTask mgr;
  mgr.QueueCall(Record("removed"));
  mgr.QueueCall(Record("kept"));
  // Ids start at 1 within a manager, so this names the first call. Removing the unknown id 99 also
  // returns true, so the result doesn't tell whether a call was found.
  EXPECT_TRUE(mgr.RemoveCall(1));
  EXPECT_TRUE(mgr.RemoveCall(99));
  PumpUiMessages();
  EXPECT_EQ(ran, std::vector<std::string>{"kept"});

  // A message naming a manager that does not exist is ignored.
  EXPECT_EQ(SendMessage(window.hwnd, WM_MAINTHREAD_TASK, 99999, 1234), 0);
}

TEST_F(MainThreadCallTest, MessageToAnotherWindowRunsNothing) {
  MainWindow window;
  SendMessage(window.hwnd, WM_INITDIALOG, 0, 0);
  MainWindow other;  // not the target: stores itself only on its own init
  CMgrMainThreadTask mgr;
  auto* call = new CMainThreadCall;
  call->kind = CMainThreadCall::kFunction;
  call->function = Record("never");
  // Calls the handler directly with a window that isn't the target. The refused call is neither
  // run nor freed, so the test still owns it and destroys it below.
  EXPECT_EQ(CMainThreadDispatcher::GetInstance().OnTaskMessage(other.hwnd, mgr.Id(),
                                                               reinterpret_cast<LPARAM>(call)),
            0);
  EXPECT_TRUE(ran.empty());
  call->Destroy();
}

}  // namespace
