#include "app/timer_task_scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "app/timer_task_action.h"
#include "tests/app/fake_clock.h"
#include "tests/app/recording_stand_in.h"

namespace {

using testapp::At;
using testapp::FakeClock;
using testapp::PumpUntil;
using testapp::RecordingStandIn;
using testapp::Window;

std::shared_ptr<CTimerTaskAction> MakeAction(HWND hwnd, const std::wstring& name) {
  auto action = std::make_shared<CTimerTaskAction>();
  action->hwnd = hwnd;
  action->info.name = name;
  action->info.semaphore = std::make_shared<CBinarySignal>();
  return action;
}

class TimerTaskSchedulerTest : public ::testing::Test {
 protected:
  FakeClock clock{At(2024, 5, 6, 9, 0)};
  RecordingStandIn ui;
};

TEST_F(TimerTaskSchedulerTest, OneOffTaskStartsAndStopsAtItsTimes) {
  CTimerTaskMgr scheduler(false);
  CTimerDate window = Window(2024, 5, 6, 10, 0, 30);
  ASSERT_TRUE(scheduler.Add(&window, MakeAction(ui.hwnd, L"news")));

  clock.Set(At(2024, 5, 6, 9, 59, 59));
  scheduler.StartDue();
  PumpUiMessages();
  EXPECT_TRUE(ui.events.empty());

  clock.Set(At(2024, 5, 6, 10, 0));
  scheduler.StartDue();
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_START) == 1; }));
  EXPECT_EQ(ui.events[0].name, L"news");
  EXPECT_EQ(scheduler.Count(), 1u);  // started, no longer pending

  clock.Set(At(2024, 5, 6, 10, 29, 59));
  scheduler.StopExpired();
  EXPECT_EQ(ui.Count(TIMERTASK_STOP), 0);

  clock.Set(At(2024, 5, 6, 10, 30));
  scheduler.StopExpired();
  ASSERT_TRUE(PumpUntil([&] { return scheduler.Count() == 0; }));
  scheduler.StopExpired();
  ASSERT_EQ(ui.events.size(), 3u);
  EXPECT_EQ(ui.events[1].what, TIMERTASK_STOP);
  EXPECT_EQ(ui.events[2].what, TIMERTASK_FINISHED);
}

// A recording that ends by itself at its length releases the task a moment
// before the scheduler's clock reaches the window's end: the scheduler's
// next look, while the window is being told FINISHED, stops nothing.
TEST_F(TimerTaskSchedulerTest, ARecordingThatEndedByItselfIsNotStoppedAfterwards) {
  CTimerTaskMgr scheduler(false);
  CTimerDate window = Window(2024, 5, 6, 10, 0, 30);
  ASSERT_TRUE(scheduler.Add(&window, MakeAction(ui.hwnd, L"news")));
  clock.Set(At(2024, 5, 6, 10, 0));
  scheduler.StartDue();
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_START) == 1; }));

  ui.onEvent = [&](WPARAM what, const CTimertaskInfo&) {
    if (what != TIMERTASK_FINISHED) return;
    clock.Set(At(2024, 5, 6, 10, 30));
    scheduler.StopExpired();
  };
  ui.recording->Release();  // as the hub does at the recording's end
  ui.recording.reset();
  ASSERT_TRUE(PumpUntil([&] { return scheduler.Count() == 0; }));
  scheduler.StopExpired();
  EXPECT_EQ(ui.Count(TIMERTASK_STOP), 0);
  ASSERT_EQ(ui.events.size(), 2u);
  EXPECT_EQ(ui.events[1].what, TIMERTASK_FINISHED);
}

// The scheduler's clock reaches the window's end while the recording ends
// by itself: the STOP it has begun reaches the window before FINISHED.
TEST_F(TimerTaskSchedulerTest, AStopBegunAsTheRecordingEndsGoesBeforeFinished) {
  CTimerTaskMgr scheduler(false);
  CTimerDate window = Window(2024, 5, 6, 10, 0, 30);
  auto action = MakeAction(ui.hwnd, L"news");
  ASSERT_TRUE(scheduler.Add(&window, action));
  clock.Set(At(2024, 5, 6, 10, 0));
  scheduler.StartDue();
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_START) == 1; }));

  // The scheduler has taken the task to stop, and its STOP waits for this
  // (the UI) thread; the recording's end comes meanwhile.
  clock.Set(At(2024, 5, 6, 10, 30));
  auto stopping = std::async(std::launch::async, [&] { scheduler.StopExpired(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!action->finished.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(action->finished.load());
  CTaskSemaphore recording = ui.recording;
  ui.recording.reset();
  recording->Release();
  ASSERT_TRUE(PumpUntil([&] { return scheduler.Count() == 0; }));
  stopping.get();
  ASSERT_EQ(ui.events.size(), 3u);
  EXPECT_EQ(ui.events[1].what, TIMERTASK_STOP);
  EXPECT_EQ(ui.events[2].what, TIMERTASK_FINISHED);
}

// A task whose recording ends by itself exactly while a stop is on its way:
// its Stop lets the recording end and is delivered only once Run has looked
// at `finished`, which, as for a scheduled recording, is taken once by
// whoever ends the task. Run then tells FINISHED after a STOP that is on
// its way, and nothing after it.
class StopMeetsItsEndTask : public ITimerTask {
 public:
  bool Run() override {
    running.release();
    ended.acquire();
    const bool stopping = finished.exchange(1) != 0;
    looked.release();
    if (stopping) delivered.acquire();
    Note(TIMERTASK_FINISHED);
    return false;
  }
  bool Stop() override {
    ended.release();
    looked.acquire();
    Note(TIMERTASK_STOP);
    delivered.release();
    return false;
  }
  std::vector<WPARAM> Told() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_told;
  }

  std::binary_semaphore running{0}, ended{0}, looked{0}, delivered{0};

 private:
  void Note(WPARAM what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_told.push_back(what);
  }
  std::mutex m_mutex;
  std::vector<WPARAM> m_told;
};

// The user removes a running task just as its recording ends by itself: the
// scheduler's STOP goes before FINISHED, never after it (where it would
// reach whatever records next).
TEST_F(TimerTaskSchedulerTest, ARemovalAsTheRecordingEndsStopsBeforeFinished) {
  CTimerTaskMgr scheduler(false);
  CTimerDate window = Window(2024, 5, 6, 10, 0, 30);
  auto task = std::make_shared<StopMeetsItsEndTask>();
  ASSERT_TRUE(scheduler.Add(&window, task));
  clock.Set(At(2024, 5, 6, 10, 0));
  scheduler.StartDue();
  ASSERT_TRUE(task->running.try_acquire_for(std::chrono::seconds(60)));
  EXPECT_TRUE(scheduler.Remove(window));  // returns once the task's thread has ended
  EXPECT_EQ(task->Told(), (std::vector<WPARAM>{TIMERTASK_STOP, TIMERTASK_FINISHED}));
  EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(TimerTaskSchedulerTest, DailyTaskFiresOnThreeConsecutiveDays) {
  CTimerTaskMgr scheduler(false);
  CTimerDate window = Window(2024, 5, 6, 10, 0, 30, true);
  ASSERT_TRUE(scheduler.Add(&window, MakeAction(ui.hwnd, L"daily")));
  for (int day = 6; day <= 8; ++day) {
    clock.Set(At(2024, 5, day, 10, 0, 1));
    scheduler.StartDue();
    ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_START) == day - 5; })) << day;
    EXPECT_EQ(ui.events.back().window.start.wDay, day);
    EXPECT_EQ(scheduler.Count(), 2u);  // started today and pending tomorrow

    clock.Set(At(2024, 5, day, 10, 30, 1));
    scheduler.StopExpired();
    ASSERT_TRUE(PumpUntil([&] { return scheduler.Count() == 1; })) << day;
    EXPECT_EQ(ui.events.back().what, TIMERTASK_FINISHED);
    EXPECT_EQ(ui.events.back().window.start.wDay, day);
  }
  EXPECT_EQ(ui.Count(TIMERTASK_STOP), 3);
}

TEST_F(TimerTaskSchedulerTest, WindowsAreRefusedWhileOverlappingARunningTask) {
  CTimerTaskMgr scheduler(false);
  CTimerDate running = Window(2024, 5, 6, 10, 0, 30);
  ASSERT_TRUE(scheduler.Add(&running, MakeAction(ui.hwnd, L"a")));
  CTimerDate touching = Window(2024, 5, 6, 10, 30, 10);
  EXPECT_FALSE(scheduler.Add(&touching, MakeAction(ui.hwnd, L"touching")));

  clock.Set(At(2024, 5, 6, 10, 5));
  scheduler.StartDue();
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_START) == 1; }));
  CTimerDate overlapping = Window(2024, 5, 6, 10, 20, 20);
  EXPECT_FALSE(scheduler.Add(&overlapping, MakeAction(ui.hwnd, L"b")));
  CTimerDate after = Window(2024, 5, 6, 10, 31, 9);
  EXPECT_TRUE(scheduler.Add(&after, MakeAction(ui.hwnd, L"c")));

  // Removing the running task stops it and waits for its thread.
  EXPECT_TRUE(scheduler.Remove(running));
  EXPECT_EQ(ui.Count(TIMERTASK_STOP), 1);
  EXPECT_EQ(ui.Count(TIMERTASK_FINISHED), 1);
  EXPECT_EQ(scheduler.Count(), 1u);
}

TEST_F(TimerTaskSchedulerTest, RefusedStartFinishesAtOnce) {
  ui.refuseStart = true;
  CTimerTaskMgr scheduler(false);
  CTimerDate window = Window(2024, 5, 6, 10, 0, 30);
  ASSERT_TRUE(scheduler.Add(&window, MakeAction(ui.hwnd, L"busy")));
  clock.Set(At(2024, 5, 6, 10, 0));
  scheduler.StartDue();
  ASSERT_TRUE(PumpUntil([&] { return scheduler.Count() == 0; }));
  ASSERT_EQ(ui.events.size(), 2u);
  EXPECT_EQ(ui.events[1].what, TIMERTASK_FINISHED);
}

TEST_F(TimerTaskSchedulerTest, PollingSchedulerRunsATaskAndStopsPromptly) {
  auto start = std::chrono::steady_clock::now();
  { CTimerTaskMgr idle; }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  {
    CTimerTaskMgr scheduler;
    // The polling thread has found no task and sleeps: the task added then wakes it.
    ASSERT_TRUE(PumpUntil([&] { return scheduler.IdleWaiting(); }));
    CTimerDate window = Window(2024, 5, 6, 10, 0, 30);
    ASSERT_TRUE(scheduler.Add(&window, MakeAction(ui.hwnd, L"polled")));
    clock.Set(At(2024, 5, 6, 10, 0));
    ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_START) == 1; }));
    EXPECT_EQ(scheduler.RunnerCount(), 1u);
    // Shut down while the recording runs, on the UI thread: the task is
    // stopped, its recording ends, it reports finished, and its thread has
    // been joined when the call returns.
    scheduler.Shutdown();
    EXPECT_EQ(scheduler.RunnerCount(), 0u);
    ASSERT_EQ(ui.events.size(), 3u);
    EXPECT_EQ(ui.events[1].what, TIMERTASK_STOP);
    EXPECT_EQ(ui.events[2].what, TIMERTASK_FINISHED);
  }  // the destructor finds nothing left to do
  EXPECT_EQ(ui.Count(TIMERTASK_STOP), 1);
  EXPECT_EQ(ui.Count(TIMERTASK_FINISHED), 1);
}

TEST_F(TimerTaskSchedulerTest, EndedTaskThreadsAreJoinedByTheNextStart) {
  ui.refuseStart = true;
  CTimerTaskMgr scheduler(false);
  for (int minute : {0, 40}) {
    CTimerDate window = Window(2024, 5, 6, 10, minute, 30);
    ASSERT_TRUE(scheduler.Add(&window, MakeAction(ui.hwnd, L"brief")));
  }
  clock.Set(At(2024, 5, 6, 10, 0));
  scheduler.StartDue();
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_FINISHED) == 1; }));
  // The next poll joins the ended thread; a scheduler that runs for days
  // keeps no threads of the tasks it has run.
  ASSERT_TRUE(PumpUntil([&] {
    scheduler.StartDue();
    return scheduler.RunnerCount() == 0;
  }));
  clock.Set(At(2024, 5, 6, 10, 40));
  scheduler.StartDue();
  EXPECT_EQ(scheduler.RunnerCount(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_FINISHED) == 2; }));
}

TEST_F(TimerTaskSchedulerTest, ShutDownAfterUiLoopEndedDoesNotHang) {
  auto scheduler = std::make_unique<CTimerTaskMgr>();
  CTimerDate window = Window(2024, 5, 6, 10, 0, 30);
  ASSERT_TRUE(scheduler->Add(&window, MakeAction(ui.hwnd, L"late")));
  clock.Set(At(2024, 5, 6, 10, 0));
  ui.onEvent = [](WPARAM what, const CTimertaskInfo&) {
    if (what == TIMERTASK_START) PostQuitMessage(0);
  };
  SMessageLoop loop;
  loop.Run();  // ends right after the recording started
  ASSERT_EQ(ui.Count(TIMERTASK_START), 1);

  // As at program exit: the loop is over and nobody serves messages.
  auto destroyed = std::async(std::launch::async, [&] { scheduler.reset(); });
  EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(ui.Count(TIMERTASK_STOP), 0);  // could not be delivered
  ResetUiLoopEnded();
}

}  // namespace
