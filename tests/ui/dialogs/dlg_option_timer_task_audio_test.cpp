// A task made in the scheduled-task editor runs: the scheduler (on the
// test's clock) starts it through the main window, the hub records it from
// the test audio server, the scheduler ends it, and the file is listed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "audio/audio_device_service.h"
#include "foundation/text_codec.h"
#include "tests/app/hub_stand_in.h"
#include "tests/app/recording_stand_in.h"
#include "tests/support/audio_server.h"
#include "tests/support/media_decode.h"
#include "tests/ui/dialogs/timer_task_dialog_fixture.h"

namespace {

using namespace timertasktest;
using SOUI::SDlgOptionTimerTask;
using testapp::At;
using testapp::PumpUntil;

// Serves the UI thread for about `seconds`.
void PumpFor(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    PumpUiMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class TimerTaskEditorAudio : public TimerTaskEditorTest {};

TEST_F(TimerTaskEditorAudio, ATaskMadeHereRecordsThroughTheHubAndEndsItself) {
  REQUIRE_TEST_AUDIO_SERVER();
  testapp::HubMainWindow main(hub_);
  hub_->SetDeviceList(CqAudioDevSrv::Instance().GetDevices());

  double ranFor = 0;
  Open([&](SDlgOptionTimerTask&) {
    // Two seconds ahead, for two seconds.
    Create(L"Morning", At(2024, 5, 6, 10, 0, 2), L"00", L"00", L"02");
    ASSERT_EQ(List()->GetVisibleItemCount(), 1);
    EXPECT_EQ(Cell(0, L"txt_name"), L"Morning");
    EXPECT_EQ(Cell(0, L"txt_state"), L"Waiting");
    EXPECT_EQ(Cell(0, L"txt_duration"), L"00:00:02");

    // From the task's start time on: the start's wait for the devices' first
    // period is in the file too.
    const auto started = std::chrono::steady_clock::now();
    clock_.Set(At(2024, 5, 6, 10, 0, 2, 100));
    ASSERT_TRUE(PumpUntil([&] { return (hub_->m_recorder.state.load() & REC_STATE_RECORDING) != 0; }));
    driver_->Pump();
    EXPECT_EQ(Cell(0, L"txt_state"), L"In Progress...");

    // The recording runs on the wall clock; the window ends on the test's.
    PumpFor(2.0);
    clock_.Set(At(2024, 5, 6, 10, 0, 4, 200));
    ASSERT_TRUE(PumpUntil([&] { return main.Finished() && Tasks().GetTaskCount() == 0; }));
    ranFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    driver_->Pump();
    EXPECT_EQ(List()->GetVisibleItemCount(), 0);
  });

  ASSERT_GE(main.timerMessages.size(), 2u);
  EXPECT_EQ(main.timerMessages.front().what, TIMERTASK_START);
  EXPECT_EQ(main.timerMessages.front().answer, 0);
  EXPECT_TRUE(main.tips.empty());
  const auto files = main.Events(IOutputCall::OUTPUT_EVENT_FILE_DONE);
  ASSERT_EQ(files.size(), 1u);
  const std::filesystem::path path(UnicodeToUtf8Str(files[0].path));
  EXPECT_EQ(path.filename(), "2024-05-06__10-00-02-0000.mp3");
  const auto decoded = testsupport::DecodeAudioFile(path);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  // At least the task's two seconds less a margin; at most the time from its
  // start time to its end being seen, which a busy machine stretches.
  EXPECT_GE(decoded.duration(), 1.5);
  EXPECT_LE(decoded.duration(), ranFor + 0.25) << "the recording ran " << ranFor << " s";
  ASSERT_FALSE(hub_->m_files.recordFiles.Empty());
  EXPECT_EQ(hub_->m_files.recordFiles.PathAt(0), files[0].path);
  main.Close();
  hub_->m_pViewMain = &m_view;
}

}  // namespace
