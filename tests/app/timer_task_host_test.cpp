/*
 * Passes the timer task messages straight to their handler and checks what reaches the recording
 * hub and the task list. One daily record goes through start, a second start, stop and finished;
 * the fake hub keeps a log and a recording flag, so its answers depend on the order of the
 * messages.
 */
#include "app/timer_task_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "tests/app/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using testapp::At;
using testapp::Window;

struct FakeHub : ITimerTaskHost {
  int StartTimerTaskRecord(bool start, const CTimertaskInfo& record) override {
    // The call is logged before it is answered, so the refused second start shows up in calls too.
    calls.push_back((start ? L"start " : L"stop ") + record.name);
    if (!start) recording = false;
    if (start && recording) return -1;
    if (start) recording = true;
    return 0;
  }
  void RefreshRecordState() override { calls.push_back(L"refresh"); }
  void NotifyTaskListChanged() override { calls.push_back(L"notify"); }
  bool recording = false;
  std::vector<std::wstring> calls;
};

TEST(TimerTaskHost, MessagesReachHubAndTaskList) {
  testsupport::IsolatedEnvironment env;
  std::filesystem::create_directories(UnicodeToUtf8Str(GetProgramDataDir()));
  testapp::FakeClock clock(At(2024, 5, 6, 9, 0));
  CTimertaskManager tasks;
  FakeHub hub;

  CTimerDate window = Window(2024, 5, 6, 10, 0, 30, true);
  CTimertaskInfo record;
  record.name = L"daily";
  record.window = window;
  ASSERT_TRUE(tasks.AddTask(&window, &record));
  // The message carries only the record's address, so record has to outlive the calls below; with
  // 0 in its place the hub is not called.
  auto lp = reinterpret_cast<LPARAM>(&record);

  EXPECT_EQ(HandleTimerTaskMessage(hub, tasks, TIMERTASK_START, 0), 0);
  EXPECT_TRUE(hub.calls.empty());
  EXPECT_EQ(HandleTimerTaskMessage(hub, tasks, TIMERTASK_START, lp), 0);
  EXPECT_EQ(HandleTimerTaskMessage(hub, tasks, TIMERTASK_START, lp), -1);  // already recording
  EXPECT_EQ(HandleTimerTaskMessage(hub, tasks, TIMERTASK_STOP, lp), 0);
  EXPECT_FALSE(hub.recording);
  EXPECT_EQ(HandleTimerTaskMessage(hub, tasks, TIMERTASK_FINISHED, lp), 0);
  EXPECT_EQ(hub.calls, (std::vector<std::wstring>{L"start daily", L"start daily", L"stop daily", L"refresh",
                                                  L"notify"}));
  // The finished daily occurrence is listed again for tomorrow.
  ASSERT_EQ(tasks.GetTaskCount(), 1);
  EXPECT_EQ(tasks.GetTaskAt(0).window.start.wDay, 7);
}

}  // namespace
