// Recordings through the hub on the test audio server, into real files that
// are decoded back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/bll_main.h"
#include "audio/audio_device.h"
#include "audio/audio_device_service.h"
#include "foundation/text_codec.h"
#include "tests/app/hub_stand_in.h"
#include "tests/app/recording_stand_in.h"
#include "tests/support/audio_server.h"
#include "tests/support/media_decode.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testapp::PumpUntil;

fs::path ToFs(const std::wstring& path) { return fs::path(UnicodeToUtf8Str(path)); }

// Serves the UI thread for about `seconds`.
void PumpFor(double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    PumpUiMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

SYSTEMTIME SecondsAhead(double seconds) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME ft;
  SystemTimeToFileTime(&now, &ft);
  uint64_t ticks = (uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) + uint64_t(seconds * 1e7);
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME ahead;
  FileTimeToSystemTime(&ft, &ahead);
  return ahead;
}

std::vector<std::wstring> StoredPaths() {
  CRecordFileList reloaded;
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < reloaded.Count(); ++i) paths.push_back(reloaded.PathAt(i));
  return paths;
}

class HubRecordingAudio : public testapp::HubTest {};

TEST_F(HubRecordingAudio, StartPauseResumeStopGivesOneListedFileWithoutThePause) {
  REQUIRE_TEST_AUDIO_SERVER();
  // The default settings: both sources mixed into MP3.
  ASSERT_EQ(hub->m_files.outputArgument.args.sourceMode, SOURCE_MODE_BOTH);
  ASSERT_EQ(hub->m_files.outputArgument.args.formatId, 1);

  // The recording runs from the devices' open (within the start) to the
  // stop request: the file's finishing does not count, and the start's wait
  // for the devices' first period is in the file but not in the time after
  // the start.
  const auto requested = Clock::now();
  hub->StartRecord(true);
  const auto started = Clock::now();
  EXPECT_TRUE(hub->m_recorder.state.load() & REC_STATE_RECORDING);
  hub->StartRecord(true);  // already running: only the view is refreshed
  PumpFor(1.5);
  const auto paused = Clock::now();
  hub->SetPause(true);
  PumpFor(1.0);
  hub->SetPause(false);
  const double pausedFor = SecondsSince(paused);
  PumpFor(1.5);
  const double recorded = SecondsSince(started) - pausedFor;
  const double withStart = SecondsSince(requested) - pausedFor;
  hub->StartRecord(false);
  ASSERT_TRUE(PumpUntil([&] { return window->Finished(); }));

  const auto files = window->Events(IOutputCall::OUTPUT_EVENT_FILE_DONE);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result, 0);
  const auto end = window->Events(IOutputCall::OUTPUT_EVENT_FINISHED);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].result, 0);
  EXPECT_EQ(end[0].text, L"");
  EXPECT_FALSE(hub->m_bStartRequested);

  const auto decoded = testsupport::DecodeAudioFile(ToFs(files[0].path));
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.codec.substr(0, 3), "mp3");
  EXPECT_EQ(decoded.rate, 44100);
  EXPECT_EQ(decoded.channels, 2);
  // The paused second is not in the file, and what the recording was not
  // paused is, to a few ms (the view's refresh at the pause and resume
  // counts as paused here).
  EXPECT_GT(decoded.duration(), recorded - 0.005);
  EXPECT_LT(decoded.duration(), withStart + 0.03);

  ASSERT_FALSE(hub->m_files.recordFiles.Empty());
  EXPECT_EQ(hub->m_files.recordFiles.PathAt(0), files[0].path);
  EXPECT_EQ(StoredPaths(), std::vector<std::wstring>{files[0].path});

  // A recording that has ended lets the next start through.
  window->results.clear();
  hub->StartRecord(true);
  PumpFor(0.3);
  hub->StartRecord(false);
  ASSERT_TRUE(PumpUntil([&] { return window->Finished(); }));
  const auto second = window->Events(IOutputCall::OUTPUT_EVENT_FILE_DONE);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(StoredPaths(), (std::vector<std::wstring>{second[0].path, files[0].path}));  // newest first
}

TEST_F(HubRecordingAudio, ScheduledTaskRecordsItsWindowAndEndsItself) {
  REQUIRE_TEST_AUDIO_SERVER();
  hub->SetDeviceList(CqAudioDevSrv::Instance().GetDevices());
  {
    // A program's first stream starts PortAudio, which probes every ALSA
    // device: up to half a second on a busy machine, once a run, and kept
    // from the window's recording here. The test is of the scheduler.
    CqAudioDev first;
    first.ModifyInfo([](CqDevInfo& info) {
      info.type = DEV_TYPE_MIC;
      info.name = kDeviceInCaptureDefault;
    });
    ASSERT_EQ(CqAudioDevSrv::Instance().OpenDevice(&first), 0);
    CqAudioDevSrv::Instance().CloseDevice(&first);
  }
  CTimerDate taskWindow;
  taskWindow.start = SecondsAhead(1.0);
  taskWindow.durationMs = 2000;
  CTimertaskInfo task;
  task.name = L"news";
  task.window = taskWindow;
  task.args.formatId = 1;
  task.args.sampleRate = 48000;
  task.args.channels = 1;
  ASSERT_TRUE(hub->m_timerTaskMgr.AddTask(&taskWindow, &task));
  const std::wstring expectedName = MakeTimerTaskArgs(hub->m_files.outputArgument.args, task).fileName;

  // While it records, the task list refuses to delete the running task.
  ASSERT_TRUE(PumpUntil([&] { return (hub->m_recorder.state.load() & REC_STATE_RECORDING) != 0; }));
  EXPECT_EQ(hub->m_adapterTimerList.GetCount(), 1);
  EXPECT_EQ(hub->m_adapterTimerList.GetTaskAt(0).state, L"执行中...");
  EXPECT_FALSE(hub->m_adapterTimerList.RemoveAt(0));

  // START, the recording, which ends by itself, then FINISHED once the
  // recording's end released the task.
  ASSERT_TRUE(PumpUntil([&] {
    return this->window->Finished() && hub->m_timerTaskMgr.GetTaskCount() == 0 &&
           !this->window->timerMessages.empty() && this->window->timerMessages.back().what == TIMERTASK_FINISHED;
  }));
  ASSERT_GE(this->window->timerMessages.size(), 2u);
  EXPECT_EQ(this->window->timerMessages[0].what, TIMERTASK_START);
  EXPECT_EQ(this->window->timerMessages[0].answer, 0);
  EXPECT_TRUE(this->window->tips.empty());

  const auto files = this->window->Events(IOutputCall::OUTPUT_EVENT_FILE_DONE);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ToFs(files[0].path).filename(), ToFs(expectedName));
  const auto decoded = testsupport::DecodeAudioFile(ToFs(files[0].path));
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.rate, 48000);
  EXPECT_EQ(decoded.channels, 1);
  // The task's length, however late in its window the recording began.
  EXPECT_NEAR(decoded.duration(), 2.0, 0.02);
  EXPECT_EQ(StoredPaths(), std::vector<std::wstring>{files[0].path});
}

// The devices a scheduled start needs, by source mode.
TEST_F(HubRecordingAudio, ScheduledStartChecksTheDevicesOfItsSource) {
  REQUIRE_TEST_AUDIO_SERVER();
  const CDeviceList all = CqAudioDevSrv::Instance().GetDevices();
  CDeviceList mics, loopbacks;
  for (auto& d : all) {
    if (d->GetInfo().type == DEV_TYPE_MIC) mics.push_back(d);
    if (d->GetInfo().type == DEV_TYPE_LOOPBACK) loopbacks.push_back(d);
  }
  ASSERT_FALSE(mics.empty());
  ASSERT_FALSE(loopbacks.empty());

  struct Case {
    int mode;
    bool mic, loopback;
    int failText;  // -1: starts
  } cases[] = {
      {SOURCE_MODE_MIC, false, true, 0},  {SOURCE_MODE_MIC, true, false, -1},
      {SOURCE_MODE_SYSTEM, true, false, 1}, {SOURCE_MODE_SYSTEM, false, true, -1},
      {SOURCE_MODE_BOTH, false, false, 2},  {SOURCE_MODE_BOTH, true, false, -1},
      {SOURCE_MODE_BOTH, false, true, -1},
  };
  const wchar_t* texts[] = {
      L"定时任务启动失败，当前使用的麦克风设备存在异常，请检查设备！",
      L"定时任务启动失败，当前使用的系统声音设备存在异常，请检查设备！",
      L"定时任务启动失败，当前使用的麦克风和系统声音设备存在异常，请检查设备！",
  };
  int hoursAhead = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " mic " << c.mic << " loopback " << c.loopback);
    CDeviceList devices;
    if (c.mic) devices.insert(devices.end(), mics.begin(), mics.end());
    if (c.loopback) devices.insert(devices.end(), loopbacks.begin(), loopbacks.end());
    hub->SetDeviceList(devices);
    CTimerDate taskWindow;
    taskWindow.start = SecondsAhead(3600.0 * ++hoursAhead);  // a window of its own
    taskWindow.durationMs = 60000;
    CTimertaskInfo task;
    task.window = taskWindow;
    task.args.sourceMode = c.mode;
    ASSERT_TRUE(hub->m_timerTaskMgr.AddTask(&taskWindow, &task));
    window->tips.clear();
    window->results.clear();

    EXPECT_EQ(hub->StartTimerTaskRecord(true, task), 0);
    if (c.failText >= 0) {
      ASSERT_EQ(window->tips.size(), 1u);
      EXPECT_EQ(window->tips[0].title, L"提示");
      EXPECT_EQ(window->tips[0].okText, L"确认");
      EXPECT_EQ(window->tips[0].lines, std::vector<std::wstring>{texts[c.failText]});
      EXPECT_TRUE(window->tips[0].plainText);
      EXPECT_EQ(hub->m_timerTaskMgr.GetTaskCount(), 0);  // removed
      EXPECT_TRUE(task.semaphore->TryAcquire());          // the scheduler goes on
      EXPECT_FALSE(hub->m_recorder.state.load() & REC_STATE_RECORDING);
    } else {
      EXPECT_TRUE(window->tips.empty());
      EXPECT_TRUE(hub->m_recorder.state.load() & REC_STATE_RECORDING);
      EXPECT_EQ(hub->m_timerTaskMgr.GetTask(task.window).state, L"执行中...");
      // TIMERTASK_STOP: stopped, the occurrence removed, released at the end.
      EXPECT_EQ(hub->StartTimerTaskRecord(false, task), 0);
      EXPECT_EQ(hub->m_timerTaskMgr.GetTaskCount(), 0);
      ASSERT_TRUE(PumpUntil([&] { return window->Finished(); }));
      EXPECT_TRUE(task.semaphore->TryAcquire());
    }
  }
}

}  // namespace
