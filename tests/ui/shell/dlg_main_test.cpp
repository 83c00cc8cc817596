// The main window offscreen on the program's main layout and English pack,
// with the hub in a folder of its own and a fake sound system (one speaker
// with its loopback, one microphone) that records for real.
#include "ui/shell/dlg_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bll_main.h"
#include "audio/format_catalog.h"
#include "foundation/text_codec.h"
#include "platform/desktop/hot_keys.h"
#include "platform/effects/qae.h"
#include "platform/kit/translator.h"
#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"
#include "platform/os/window_timers.h"
#include "tests/support/alsa_config.h"
#include "tests/support/audio_server.h"
#include "tests/support/media_decode.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/shell/fake_sound_system.h"
#include "tests/support/wav_file.h"
#include "tests/ui/shell/program_ui_fixture.h"
#include "ui/controls/ctrl_audio.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/dialogs/dlg_filelist.h"
#include "ui/dialogs/dlg_tip_close.h"
#include "ui/shell/dlg_flow.h"
#include "ui/shell/shell_messages.h"

namespace {

using namespace SOUI;
constexpr int OUTPUT_EVENT_FILE_DONE = IOutputCall::OUTPUT_EVENT_FILE_DONE;
constexpr int OUTPUT_EVENT_FINISHED = IOutputCall::OUTPUT_EVENT_FINISHED;

float StoredVolume(const CEffectArgList& list) { return SViewMain::VolumeOf(list); }

class DlgMainTest : public ProgramUiTest {
 protected:
  void SetUp() override {
    ProgramUiTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallTranslation(L"lang:en"));

    hub_ = CBllMain::GetInstance();
    recordings_ = env_.root().path() / "recordings";
    std::filesystem::create_directories(recordings_);
    CArgOutput& args = hub_->m_files.outputArgument.args;
    args.outputDir = Utf8ToUnicodeStr(recordings_.string() + "/");
    args.formatId = FILE_TYPE_WAV;
    args.sourceMode = SOURCE_MODE_MIC;
    ASSERT_TRUE(dlg_->Create(nullptr, 100, 60, 0, 0));
    dlg_->SendMessage(WM_INITDIALOG);
    dlg_->ShowWindow(SW_SHOW);
    // As a while after the start: the stored list is read and taken over.
    ASSERT_TRUE(PumpUntil([&] { return hub_->m_files.recordFiles.IsLoaded(); }));
  }
  void TearDown() override {
    hub_->m_recorder.Stop();
    hub_->m_recorder.state = 0;
    dlg_.reset();
    CBllMain::DestroyInstance();
    ProgramUiTest::TearDown();
  }

  bool PumpUntil(const std::function<bool()>& done, int ms = 60000) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < limit) {
      driver_->Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool Recording() const { return (hub_->m_recorder.state.load() & REC_STATE_RECORDING) != 0; }
  // The exit's last step ran: the ball is gone.
  bool Closed() const { return dlg_->GetFlowHwnd() == nullptr; }
  bool ListShown() const { return dlg_->GetFileListDlg()->IsWindowVisible(); }
  int Rows() const { return static_cast<int>(hub_->m_files.recordFiles.All().size()); }
  std::wstring NewWav(const char* name) {
    const auto path = recordings_ / name;
    testsupport::WriteSilentWav(path);
    return Utf8ToUnicodeStr(path.string());
  }
  void Report(int event, int result, const std::wstring& path = L"", const std::wstring& text = L"") {
    auto* info = new IOutputCall::COutputCallInfo;
    info->event = event;
    info->result = result;
    info->path = path;
    info->text = text;
    dlg_->OnOutputResult(reinterpret_cast<LPARAM>(info));
  }
  // Answers the next message dialog with `code`, keeping its lines.
  void AnswerTip(INT_PTR code) {
    driver_->WhenShown(L"LAYOUT:dlg_myTip", [this, code](SHostWnd* host) {
      auto* tip = dynamic_cast<SDlgTipBase*>(host);
      ASSERT_NE(tip, nullptr);
      tipLines_.clear();
      for (const auto& line : tip->GetLines()) tipLines_.push_back(line.text.c_str());
      ++m_tips;
      tip->EndDialog(code);
    });
  }

  testsupport::IsolatedEnvironment env_;
  std::shared_ptr<FakeAudioBackend> sound_ = MakeSoundSystem();
  ScopedBackend scopedSound_{sound_};
  std::filesystem::path recordings_;
  CBllMain* hub_ = nullptr;
  std::unique_ptr<SDlgMain> dlg_ = std::make_unique<SDlgMain>();
  std::vector<std::wstring> tipLines_;
  int m_tips = 0;
};

TEST_F(DlgMainTest, InitialisationHandsTheWindowToTheHubAndTakesTheDevices) {
  EXPECT_EQ(hub_->m_pViewMain.load(), dlg_.get());
  EXPECT_EQ(hub_->m_timerTaskMgr.mainWindow, dlg_->m_hWnd);
  EXPECT_EQ(CBllMain::CountDevices(DEV_TYPE_MIC, hub_->GetDeviceList()), 1);
  EXPECT_EQ(CBllMain::CountDevices(DEV_TYPE_LOOPBACK, hub_->GetDeviceList()), 1);
  EXPECT_EQ(hub_->m_recorder.settings.outputDir, hub_->m_files.outputArgument.args.outputDir);
  EXPECT_EQ(dlg_->FindChildByName(L"txt_state")->GetWindowText(), L"Record\nCtrl+F2");
  // The clock runs with a recording: even one it was not told of is shown
  // within the idle clock's second.
  hub_->m_recorder.state = REC_STATE_RECORDING;
  hub_->m_recorder.elapsedMs = 61000;
  driver_->AdvanceTime(TIMER_RECORD_CLOCK_MS + 50);
  EXPECT_EQ(dlg_->FindChildByName(L"txt_time")->GetWindowText(), L"00:01:01");
}

TEST_F(DlgMainTest, TheClockTicksJustAfterTheRecordingsNextSecond) {
  COutputRecorder& rec = hub_->m_recorder;
  EXPECT_EQ(SDlgMain::ClockDelay(rec), TIMER_RECORD_CLOCK_MS);  // idle: nothing to count
  rec.state = REC_STATE_RECORDING;
  // The text rounds to the nearest second, so it moves at each half past.
  // It is due with a frame of the waveforms, the next one after that moment.
  constexpr UINT frame = SCtrlAudio::WAVE_FRAME_MS;
  rec.elapsedMs = 61500;
  const UINT whole = SDlgMain::ClockDelay(rec);
  EXPECT_GT(whole, TIMER_RECORD_CLOCK_MS);
  EXPECT_LT(whole, TIMER_RECORD_CLOCK_MS + 100 + frame);
  EXPECT_EQ((TimerClockNowMs() + whole) % frame, 0);
  driver_->AdvanceTime(37);  // off the grid: still due on it
  rec.elapsedMs = 61490;
  const UINT soon = SDlgMain::ClockDelay(rec);
  EXPECT_GT(soon, 10u);
  EXPECT_LT(soon, 110u + frame);
  EXPECT_EQ((TimerClockNowMs() + soon) % frame, 0);
  rec.state = REC_STATE_RECORDING | REC_STATE_PAUSED;
  EXPECT_EQ(SDlgMain::ClockDelay(rec), TIMER_RECORD_CLOCK_MS);  // paused: the text stands still

  // Through the window: told of the recording, the clock shows the second
  // that begins a moment after it was told, not a whole idle second later.
  rec.state = REC_STATE_RECORDING;
  rec.elapsedMs = 61490;
  hub_->RefreshRecordState();
  EXPECT_EQ(dlg_->FindChildByName(L"txt_time")->GetWindowText(), L"00:01:01");
  rec.elapsedMs = 61510;
  driver_->AdvanceTime(150);
  EXPECT_EQ(dlg_->FindChildByName(L"txt_time")->GetWindowText(), L"00:01:02");

  // Ticks that find the same text repaint nothing of the window; a new
  // text repaints the clock.
  SWindow* clock = dlg_->FindChildByName(L"txt_time");
  dlg_->TakeDirtyRect();
  driver_->AdvanceTime(3 * TIMER_RECORD_CLOCK_MS);
  EXPECT_EQ(clock->GetWindowText(), L"00:01:02");
  EXPECT_TRUE(dlg_->TakeDirtyRect().IsRectEmpty());
  rec.elapsedMs = 63000;
  driver_->AdvanceTime(TIMER_RECORD_CLOCK_MS + 100);
  EXPECT_EQ(clock->GetWindowText(), L"00:01:03");
  EXPECT_FALSE((dlg_->TakeDirtyRect() & clock->GetWindowRect()).IsRectEmpty());
}

TEST_F(DlgMainTest, ValidateDevicesKeepsListedChoicesAndFallsBackToTheDefaults) {
  const CDeviceList both = {Device(DEV_TYPE_MIC, L"m1", L"Mic", 2), Device(DEV_TYPE_LOOPBACK, L"s1", L"Spk", 2)};
  const CDeviceList noMic = {Device(DEV_TYPE_MIC, L"m0", L"Dead", 0), Device(DEV_TYPE_LOOPBACK, L"s1", L"Spk", 2)};
  const CDeviceList none = {};
  struct Case {
    const char* what;
    const CDeviceList* devices;
    int source;
    const wchar_t *micId, *micName, *spkId, *spkName;   // chosen
    const wchar_t *wantMicId, *wantMicName, *wantSpkId, *wantSpkName;
    int count;
  } cases[] = {
      {"both listed", &both, SOURCE_MODE_BOTH, L"m1", L"Mic", L"s1", L"Spk", L"m1", L"Mic", L"s1", L"Spk", 1},
      {"mic renamed", &both, SOURCE_MODE_MIC, L"m1", L"Old", L"s1", L"Spk", L"", L"__device_in_capture_default",
       L"s1", L"Spk", 1},
      {"speaker gone", &both, SOURCE_MODE_SYSTEM, L"m1", L"Mic", L"s9", L"Gone", L"m1", L"Mic", L"",
       L"__device_in_render_default", 1},
      {"empty names", &both, SOURCE_MODE_BOTH, L"", L"", L"", L"", L"", L"__device_in_capture_default", L"",
       L"__device_in_render_default", 1},
      {"no usable mic", &noMic, SOURCE_MODE_MIC, L"m0", L"Dead", L"s1", L"Spk", L"", L"", L"s1", L"Spk", 0},
      {"no mic, both", &noMic, SOURCE_MODE_BOTH, L"m0", L"Dead", L"s1", L"Spk", L"", L"", L"s1", L"Spk", 1},
      {"nothing", &none, SOURCE_MODE_BOTH, L"m1", L"Mic", L"s1", L"Spk", L"", L"", L"", L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CArgOutput args;
    args.sourceMode = c.source;
    args.micId = c.micId;
    args.micName = c.micName;
    args.speakerId = c.spkId;
    args.speakerName = c.spkName;
    EXPECT_EQ(SDlgMain::ValidateDevices(args, *c.devices), c.count);
    EXPECT_EQ(args.micId, c.wantMicId);
    EXPECT_EQ(args.micName, c.wantMicName);
    EXPECT_EQ(args.speakerId, c.wantSpkId);
    EXPECT_EQ(args.speakerName, c.wantSpkName);
  }
}

TEST_F(DlgMainTest, OutputResultsFillTheListShowItOnceOrTellTheError) {
  struct Step {
    int event, result;
    bool file;
    const wchar_t* text;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int showFlowDesktop;
    int rows;
    bool listShown;
    std::vector<std::wstring> tip;  // the error dialog's lines
  } cases[] = {
      {"three-file split", {{8, 0, true, L""}, {8, 0, true, L""}, {8, 0, true, L""}, {2, 0, false, L""}}, 1, 3, true, {}},
      {"ends with -1", {{8, 0, true, L""}, {2, -1, false, L""}}, 1, 1, true, {}},
      {"disk full", {{8, 0, true, L""}, {2, -53, false, L"磁盘空间不足"}}, 1, 1, false,
       {L"An error occurred while recording!", L"Details: Not enough disk space"}},
      {"ball not wanted on the desktop", {{8, 0, true, L""}, {2, 0, false, L""}}, 0, 1, true, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hub_->m_files.recordFiles.RemoveMissingFiles();
    while (Rows() > 0) hub_->m_files.recordFiles.RemoveAt(0);
    dlg_->GetFileListDlg()->ShowWindow(SW_HIDE);
    dlg_->ShowFlowBall(SW_SHOW);
    hub_->m_files.moreSetting.showFlowDesktop = c.showFlowDesktop;
    m_tips = 0;
    if (!c.tip.empty()) AnswerTip(ID_DLG_OK);
    for (const Step& s : c.steps)
      Report(s.event, s.result, s.file ? NewWav(("f" + std::to_string(n++) + ".wav").c_str()) : L"", s.text);
    driver_->Pump();
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(ListShown(), c.listShown);
    EXPECT_EQ(m_tips, c.tip.empty() ? 0 : 1);
    if (!c.tip.empty()) {
      EXPECT_EQ(tipLines_, c.tip);
    }
    EXPECT_EQ(IsWindowVisible(dlg_->GetFlowHwnd()) != FALSE, c.showFlowDesktop != 0);
  }
  // A report of a file that is listed already adds no second row.
  const std::wstring again = hub_->m_files.recordFiles.PathAt(0);
  Report(OUTPUT_EVENT_FILE_DONE, 0, again);
  EXPECT_EQ(Rows(), 1);
}

// The main window is made, shown and painted, and a recording ends, before
// the stored list is taken over: nothing of that waits for the read. The
// recording's file and the list window it asks for wait for the list; once
// the hub's turn takes it over the window shows every stored row and the new
// file at the front, once.
TEST_F(DlgMainTest, TheWindowAndARecordingsEndDoNotWaitForTheStoredList) {
  dlg_.reset();
  CBllMain::DestroyInstance();
  const std::wstring older = NewWav("older.wav"), newer = NewWav("newer.wav");
  {
    CRecordFileList stored;
    ::CAdpaterFilelist adapter;
    adapter.SetStore(&stored);
    ASSERT_TRUE(adapter.AddFile(older));
    ASSERT_TRUE(adapter.AddFile(newer));
  }
  hub_ = CBllMain::GetInstance();
  CRecordFileList& list = hub_->m_files.recordFiles;
  dlg_ = std::make_unique<SDlgMain>();
  ASSERT_TRUE(dlg_->Create(nullptr, 100, 60, 0, 0));
  dlg_->SendMessage(WM_INITDIALOG);
  dlg_->ShowWindow(SW_SHOW);
  SAutoRefPtr<SBitmap> shot;
  shot.Attach(dlg_->Snapshot());  // painted
  EXPECT_TRUE(shot);
  EXPECT_FALSE(list.IsLoaded()) << "the start waited for the list";

  const std::wstring late = NewWav("late.wav");
  Report(OUTPUT_EVENT_FILE_DONE, 0, late);
  Report(OUTPUT_EVENT_FINISHED, 0);
  EXPECT_FALSE(list.IsLoaded()) << "the recording's end waited for the list";
  EXPECT_FALSE(ListShown()) << "the list window opened before its rows";

  ASSERT_TRUE(PumpUntil([&] { return list.IsLoaded() && ListShown(); }));
  std::vector<std::wstring> paths;
  for (const CRecordFileInfo& r : list.All()) paths.push_back(r.filePath);
  EXPECT_EQ(paths, (std::vector<std::wstring>{late, newer, older}));
  EXPECT_EQ(dlg_->GetFileListDlg()->GetListView()->GetAdapter()->GetCount(), 3);
}

// A full disk tells what it kept and, once the file is in the list, that
// it is there; the lines the recorder adds follow the error text.
TEST_F(DlgMainTest, AFullDiskTellsWhatWasKeptAndThatItIsListed) {
  const std::wstring kept = NewWav("kept.wav");
  Report(OUTPUT_EVENT_FILE_DONE, 0, kept);
  auto* info = new IOutputCall::COutputCallInfo;
  info->event = OUTPUT_EVENT_FINISHED;
  info->result = IOutputCall::OUTPUT_RESULT_FAIL;
  info->code = ERR_REC_DISK_FULL;
  info->text = L"磁盘空间不足";
  info->details = {{L"已保存 %s，时长 %s", {kept, L"00:00:10"}}};
  info->keptPath = kept;
  AnswerTip(ID_DLG_OK);
  dlg_->OnOutputResult(reinterpret_cast<LPARAM>(info));
  driver_->Pump();
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(tipLines_, (std::vector<std::wstring>{L"An error occurred while recording!",
                                                  L"Details: Not enough disk space",
                                                  L"Kept " + kept + L", 00:00:10 long",
                                                  L"It is in the list of recorded files"}));
}

// A recording on the fake devices through the buttons, the hot keys and the
// ball's commands; the tray's commands; what the scheduler and an empty
// device message get.
TEST_F(DlgMainTest, ButtonsHotKeysAndCommandsDriveTheRecording) {
  ASSERT_TRUE(driver_->Click(L"btn_start"));
  ASSERT_TRUE(PumpUntil([&] { return Recording(); }));
  EXPECT_TRUE(dlg_->FindChildByName(L"btn_stop")->IsDisabled(TRUE) == FALSE);
  // Pause and continue by the button: the tip names the pause key.
  ASSERT_TRUE(driver_->Click(L"btn_start"));
  EXPECT_TRUE(hub_->m_recorder.state.load() & REC_STATE_PAUSED);
  EXPECT_EQ(dlg_->FindChildByName(L"btn_start")->GetToolTipText(), L"Continue\nCtrl+F3");
  dlg_->SendMessage(WM_FLOW_COMMAND, FLOW_CMD_START_PAUSE, 0);
  EXPECT_FALSE(hub_->m_recorder.state.load() & REC_STATE_PAUSED);
  dlg_->SendMessage(WM_HOTKEY, ID_HOTKEY_PAUSE, 0);
  EXPECT_TRUE(hub_->m_recorder.state.load() & REC_STATE_PAUSED);
  dlg_->SendMessage(WM_HOTKEY, ID_HOTKEY_PAUSE, 0);

  // A scheduled start while recording is refused.
  CTimertaskInfo task;
  EXPECT_EQ(dlg_->SendMessage(WM_TIMER_TASK, TIMERTASK_START, reinterpret_cast<LPARAM>(&task)), -1);
  EXPECT_EQ(dlg_->SendMessage(WM_TIMER_TASK, TIMERTASK_START, 0), 0);

  // The start/stop key stops it; the file arrives in the list.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  dlg_->SendMessage(WM_HOTKEY, ID_HOTKEY_START_STOP, 0);
  EXPECT_FALSE(Recording());
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 1 && ListShown(); }));
  // …and starts the next one.
  dlg_->SendMessage(WM_HOTKEY, ID_HOTKEY_START_STOP, 0);
  ASSERT_TRUE(PumpUntil([&] { return Recording(); }));
  dlg_->SendMessage(WM_FLOW_COMMAND, FLOW_CMD_STOP, 0);
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));
  // Stop while idle: nothing more comes.
  dlg_->StopRecord();
  driver_->Pump();
  EXPECT_EQ(Rows(), 2);

  // The tray's ball commands act even with the desktop ball off.
  hub_->m_files.moreSetting.showFlowDesktop = 0;
  dlg_->SendMessage(WM_COMMAND, ID_CMD_HIDE_FLOW, 0);
  EXPECT_FALSE(IsWindowVisible(dlg_->GetFlowHwnd()));
  dlg_->SendMessage(WM_COMMAND, ID_CMD_SHOW_FLOW, 0);
  EXPECT_TRUE(IsWindowVisible(dlg_->GetFlowHwnd()));
  dlg_->SendMessage(WM_HOTKEY, ID_HOTKEY_SHOW_FLOW, 0);
  EXPECT_FALSE(IsWindowVisible(dlg_->GetFlowHwnd()));

  // A device message without a list changes nothing; one with a list
  // replaces the hub's and checks the choices against it.
  const size_t before = hub_->GetDeviceList().size();
  dlg_->SendMessage(WM_DEVICE_LIST, 0, 0);
  EXPECT_EQ(hub_->GetDeviceList().size(), before);
  hub_->m_files.outputArgument.args.micId = L"gone";
  hub_->m_files.outputArgument.args.micName = L"Gone";
  ASSERT_TRUE(PostDeviceList(dlg_->m_hWnd, {Device(DEV_TYPE_MIC, L"m1", L"Mic", 2)}));
  driver_->Pump();
  EXPECT_EQ(hub_->GetDeviceList().size(), 1u);
  EXPECT_EQ(hub_->m_files.outputArgument.args.micName, L"__device_in_capture_default");
}

TEST_F(DlgMainTest, VolumeSlidersStoreAtOnceAndTheRecordingFollowsOnRelease) {
  CArgOutput& args = hub_->m_files.outputArgument.args;
  auto* bar = dlg_->FindChildByName2<SSliderBar>(L"bar_mic");
  ASSERT_NE(bar, nullptr);
  // A release without a move keeps the volume shown.
  EventLButtonUp up(bar);
  up.nameFrom = L"bar_mic";
  bar->SetValue(80);
  dlg_->OnVolumeSliderUp(&up);
  EXPECT_FLOAT_EQ(StoredVolume(args.micEffects), 0.8f);

  EventSliderPos pos(bar);
  pos.nameFrom = L"bar_mic";
  pos.nPos = 35;
  dlg_->OnVolumeSliderPos(&pos);
  EXPECT_FLOAT_EQ(StoredVolume(args.micEffects), 0.35f);
  EXPECT_EQ(bar->GetValue(), 35);
  dlg_->OnVolumeSliderUp(&up);
  EXPECT_FLOAT_EQ(StoredVolume(args.micEffects), 0.35f);

  // Mute: 0.8 → 0, then 0 → 1.0 (not the earlier 0.8).
  EventCmd mute(dlg_->FindChildByName(L"btn_speak"));
  mute.nameFrom = L"btn_speak";
  struct Case {
    float before, after;
  } cases[] = {{0.8f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
  PutVolume(args, true, 0.8f);
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(StoredVolume(args.speakerEffects), c.before);
    dlg_->ToggleMute(&mute);
    EXPECT_FLOAT_EQ(StoredVolume(args.speakerEffects), c.after);
  }
  EXPECT_EQ(dlg_->FindChildByName2<SSliderBar>(L"bar_speak")->GetValue(), 0);
}

// The mute switch acts on the running recording too: the file falls silent.
TEST_F(DlgMainTest, MuteDuringARecordingSilencesItFromThenOn) {
  sound_->inputSample = 8000;
  sound_->realTime = true;
  hub_->StartRecord(true);
  ASSERT_TRUE(PumpUntil([&] { return Recording(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EventCmd mute(dlg_->FindChildByName(L"btn_mic"));
  mute.nameFrom = L"btn_mic";
  dlg_->ToggleMute(&mute);
  EXPECT_TRUE(dlg_->FindChildByName(L"btn_mic")->GetBkgndSkin() ==
              GETSKIN(L"md_btn_volume_micMuted", dlg_->GetScale()));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  dlg_->StopRecord();
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 1; }));
  const auto audio = testsupport::DecodeAudioFile(UnicodeToUtf8Str(hub_->m_files.recordFiles.PathAt(0)));
  ASSERT_TRUE(audio.ok()) << audio.error;
  auto peak = [&](double from, double to) {
    float most = 0;
    const size_t ch = static_cast<size_t>(audio.channels);
    for (size_t i = static_cast<size_t>(from * audio.rate) * ch; i < static_cast<size_t>(to * audio.rate) * ch; ++i)
      most = std::max(most, std::abs(audio.samples[i]));
    return most;
  };
  ASSERT_GT(audio.duration(), 1.0);
  EXPECT_GT(peak(0.1, 0.5), 0.1f);
  EXPECT_LT(peak(audio.duration() - 0.3, audio.duration()), 0.001f);
}

// The caption's window buttons act through the system commands, and the
// restore button takes the maximise button's place while maximised.
TEST_F(DlgMainTest, TheTextsBesideTheThreeButtonsOpenWhatTheButtonsOpen) {
  auto label = [&](const wchar_t* button) {
    SWindow* b = dlg_->FindChildByName(button);
    const auto& row = b->GetParent()->Children();
    return *(std::find(row.begin(), row.end(), b) + 1);
  };
  for (const wchar_t* layout : {L"LAYOUT:dlg_option_more", L"LAYOUT:dlg_option_timerTask"}) {
    bool shown = false;
    driver_->WhenShown(layout, [&](SHostWnd* host) {
      shown = true;
      ::PostMessage(host->m_hWnd, WM_CLOSE, 0, 0);
    });
    SWindow* text = label(layout == std::wstring(L"LAYOUT:dlg_option_more") ? L"btn_set" : L"btn_renwu");
    ASSERT_TRUE(driver_->ClickAt(dlg_.get(), text->GetWindowRect().CenterPoint()));
    driver_->Pump();
    EXPECT_TRUE(shown) << UnicodeToUtf8Str(layout);
  }
  SWindow* text = label(L"btn_filelist");
  ASSERT_TRUE(driver_->ClickAt(dlg_.get(), text->GetWindowRect().CenterPoint()));
  EXPECT_TRUE(ListShown());
}

TEST_F(DlgMainTest, WindowButtonsMaximiseRestoreAndMinimise) {
  auto shows = [&](const wchar_t* name) { return dlg_->FindChildByName(name)->IsVisible(TRUE) != FALSE; };
  ASSERT_TRUE(shows(L"btn_max"));
  EXPECT_FALSE(shows(L"btn_restore"));
  ASSERT_TRUE(driver_->Click(L"btn_max"));
  EXPECT_TRUE(IsZoomed(dlg_->m_hWnd));
  EXPECT_TRUE(shows(L"btn_restore"));
  EXPECT_FALSE(shows(L"btn_max"));
  // Maximised, the separator stays beside the buttons it divides off.
  dlg_->UpdateLayoutNow();
  const CRect line = dlg_->FindChildByName(L"win_line_pos")->GetWindowRect();
  const CRect buttons = dlg_->FindChildByName(L"win_btn_pos")->GetWindowRect();
  EXPECT_GT(dlg_->GetWindowRect().Width(), 900);
  EXPECT_LE(buttons.left - line.right, 12);
  EXPECT_GE(buttons.left, line.right);
  ASSERT_TRUE(driver_->Click(L"btn_restore"));
  EXPECT_FALSE(IsZoomed(dlg_->m_hWnd));
  EXPECT_TRUE(shows(L"btn_max"));
  EXPECT_FALSE(shows(L"btn_restore"));
  ASSERT_TRUE(driver_->Click(L"btn_min"));
  EXPECT_TRUE(IsIconic(dlg_->m_hWnd));
}

TEST_F(DlgMainTest, CloseMinimisesExitsOrDoesNothingByTheReminder) {
  struct Case {
    const char* what;
    int showCloseTip, closeHide;
    INT_PTR answer;  // 0: no reminder expected
    bool chooseExit, remember;
    bool minimised, exited;
    int wantCloseTip, wantCloseHide;
  } cases[] = {
      {"remembered minimise", 0, 1, 0, false, false, true, false, 0, 1},
      {"reminder cancelled", 1, 0, ID_DLG_CLOSE, true, false, false, false, 1, 0},
      {"minimise, remembered", 1, 0, ID_DLG_OK, false, true, true, false, 0, 1},
      {"minimise once", 1, 1, ID_DLG_OK, false, false, true, false, 1, 1},
      {"exit", 1, 1, ID_DLG_OK, true, false, false, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFileMoreSetting& more = hub_->m_files.moreSetting;
    more.showCloseTip = c.showCloseTip;
    more.closeHide = c.closeHide;
    bool asked = false;
    if (c.answer) driver_->WhenShown(L"LAYOUT:dlg_tipClose", [&](SHostWnd* host) {
      auto* reminder = dynamic_cast<SDlgTipClose*>(host);
      ASSERT_NE(reminder, nullptr);
      asked = true;
      EXPECT_EQ(reminder->m_bExit, c.closeHide ? 0 : 1);  // the stored choice preselected
      reminder->m_bExit = c.chooseExit ? 1 : 0;
      reminder->m_bRemember = c.remember ? 1 : 0;
      reminder->EndDialog(c.answer);
    });
    dlg_->SendMessage(WM_CLOSE, 0, 0);
    driver_->Pump();
    EXPECT_EQ(asked, c.answer != 0);
    EXPECT_EQ(IsIconic(dlg_->m_hWnd) != FALSE, c.minimised);
    EXPECT_EQ(Closed(), c.exited);
    EXPECT_EQ(more.showCloseTip, c.wantCloseTip);
    EXPECT_EQ(more.closeHide, c.wantCloseHide);
    dlg_->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

// The keys answer the questions of closing as their buttons do. Escape in
// the exit reminder (exit preselected) backs out: the program runs on with
// its window shown and nothing is stored. During a recording Escape declines
// the question before the end and Enter confirms it.
TEST_F(DlgMainTest, EscapeBacksOutOfTheExitReminderAndEnterAnswersTheRecordingQuestion) {
  CFileMoreSetting& more = hub_->m_files.moreSetting;
  more.showCloseTip = 1;
  more.closeHide = 0;
  bool asked = false, exitPreselected = false;
  driver_->WhenShown(L"LAYOUT:dlg_tipClose", [&](SHostWnd*) {
    asked = true;
    exitPreselected = driver_->IsChecked(L"custom_folder");
    driver_->KeyPress(VK_ESCAPE);
  });
  dlg_->SendMessage(WM_CLOSE, 0, 0);
  driver_->Pump();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(exitPreselected);
  EXPECT_FALSE(Closed());
  EXPECT_FALSE(hub_->m_bExiting.load());
  EXPECT_TRUE(dlg_->IsWindowVisible());
  EXPECT_FALSE(dlg_->IsIconic());
  EXPECT_EQ(more.showCloseTip, 1);
  EXPECT_EQ(more.closeHide, 0);

  more.showCloseTip = 0;
  hub_->StartRecord(true);
  ASSERT_TRUE(PumpUntil([&] { return Recording(); }));
  int questions = 0;
  auto answerWith = [&](UINT vk) {
    driver_->WhenShown(L"LAYOUT:dlg_myTip", [&, vk](SHostWnd*) {
      ++questions;
      driver_->KeyPress(vk);
    });
  };
  answerWith(VK_ESCAPE);
  dlg_->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(Recording());
  EXPECT_FALSE(dlg_->IsExitPending());
  answerWith(VK_RETURN);
  dlg_->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_EQ(questions, 2);
  EXPECT_TRUE(dlg_->IsExitPending());
  EXPECT_FALSE(Recording());
  ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
  EXPECT_EQ(Rows(), 1);
}

// An exit during a recording asks, stops, and ends only once the recording
// has reported its end, with its file in the list.
TEST_F(DlgMainTest, ExitDuringARecordingWaitsForItsEnd) {
  hub_->m_files.moreSetting.showCloseTip = 0;
  hub_->StartRecord(true);
  ASSERT_TRUE(PumpUntil([&] { return Recording(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Declined: the recording goes on.
  AnswerTip(ID_DLG_NO);
  dlg_->SendMessage(WM_COMMAND, ID_CMD_EXIT, 0);
  EXPECT_EQ(m_tips, 1);
  EXPECT_EQ(tipLines_, (std::vector<std::wstring>{L"The program is recording.\nAre you sure you want to close it?",
                                                  L"What has been recorded so far\nwill be saved automatically."}));
  EXPECT_TRUE(Recording());
  EXPECT_FALSE(dlg_->IsExitPending());

  AnswerTip(ID_DLG_OK);
  dlg_->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_EQ(m_tips, 2);
  EXPECT_TRUE(hub_->m_bExiting.load());
  EXPECT_TRUE(dlg_->IsExitPending());
  EXPECT_FALSE(Recording());
  EXPECT_FALSE(Closed());  // the reports are still on their way
  ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
  EXPECT_EQ(Rows(), 1);
  // A new start is refused now.
  hub_->StartRecord(true);
  EXPECT_FALSE(Recording());
}

TEST_F(DlgMainTest, AnExitEndsOnTheFinalReportEvenWithoutAFile) {
  hub_->m_recorder.state = REC_STATE_RECORDING;  // a recording whose file fails
  AnswerTip(ID_DLG_OK);
  dlg_->RequestExit();
  ASSERT_TRUE(dlg_->IsExitPending());
  EXPECT_FALSE(Closed());
  hub_->m_recorder.state = 0;
  driver_->WhenShown(L"LAYOUT:dlg_myTip", [](SHostWnd* host) { static_cast<SDlgBase*>(host)->EndDialog(ID_DLG_OK); });
  Report(OUTPUT_EVENT_FINISHED, -53, L"", L"磁盘空间不足");
  EXPECT_TRUE(Closed());
  EXPECT_EQ(Rows(), 0);
}

TEST_F(DlgMainTest, ExitWhileIdleClosesAtOnceAndShutsTheOpenDialogs) {
  // The task button opens the editor in its slot.
  bool editor = false;
  driver_->WhenShown(L"LAYOUT:dlg_option_timerTask", [&](SHostWnd* host) {
    editor = dlg_->GetModalSlotHwnd(ModalSlot::TimerTask) == host->m_hWnd;
    static_cast<SDlgBase*>(host)->EndDialog(ID_DLG_CLOSE);
  });
  dlg_->ShowTimerTasks();
  EXPECT_TRUE(editor);
  EXPECT_EQ(dlg_->GetModalSlotHwnd(ModalSlot::TimerTask), nullptr);

  // A settings dialog open over the main window, as the exit arrives.
  bool recalled = false;
  driver_->WhenShown(L"LAYOUT:dlg_option_more", [&](SHostWnd*) {
    EXPECT_EQ(dlg_->GetModalSlotHwnd(ModalSlot::Settings) != nullptr, true);
    dlg_->SendMessage(WM_FLOW_COMMAND, FLOW_CMD_EXIT, 0);
    recalled = true;
  });
  dlg_->ShowSettings();
  EXPECT_TRUE(recalled);
  EXPECT_EQ(dlg_->GetModalSlotHwnd(ModalSlot::Settings), nullptr);
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(hub_->m_bExiting.load());
}

TEST_F(DlgMainTest, SessionEndStopsSavesAndAddsNoDuplicate) {
  // A cancelled end changes nothing.
  hub_->StartRecord(true);
  ASSERT_TRUE(PumpUntil([&] { return Recording(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  dlg_->SendMessage(WM_ENDSESSION, FALSE, 0);
  EXPECT_TRUE(Recording());

  hub_->m_files.moreSetting.showFlowDesktop = 0;
  dlg_->SendMessage(WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(Recording());
  EXPECT_EQ(Rows(), 1);
  // Its own report comes after and adds nothing.
  driver_->Pump();
  EXPECT_EQ(Rows(), 1);
  // Idle: a second end adds no row again.
  dlg_->SendMessage(WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(Rows(), 1);
  // The settings are on disk before any destructor runs.
  std::string more;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(env_.root().path()))
    if (entry.path().filename() == "config-more.ini") more = testsupport::ReadFileBytes(entry.path());
  std::wstring text;  // UTF-16LE after its mark
  for (size_t i = 2; i + 1 < more.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(more[i]) | static_cast<unsigned char>(more[i + 1]) << 8);
  EXPECT_NE(text.find(L"common_showflow_desktop=0"), std::wstring::npos)
      << "config-more.ini: " << more.size() << " bytes";
}

}  // namespace

// The window on the real sound system of the test audio server, with ALSA
// as a system without its plug-ins has it: the start fails at once, the
// error names the plug-in, and nothing is recorded or listed.
class DlgMainAudio : public DlgMainTest {
 protected:
  void SetUp() override {
    // Before anything in the process opens a stream: ALSA reads it once.
    noPlugins_ = std::make_unique<testsupport::ScopedAlsaWithoutPlugins>(env_.root().path());
    DlgMainTest::SetUp();
  }
  void TearDown() override {
    DlgMainTest::TearDown();
    noPlugins_.reset();
  }
  std::unique_ptr<testsupport::ScopedAlsaWithoutPlugins> noPlugins_;
};

TEST_F(DlgMainAudio, WithoutTheAlsaPlugInTheStartShowsTheErrorAndListsNothing) {
  REQUIRE_TEST_AUDIO_SERVER();
  ASSERT_TRUE(noPlugins_->ok());
  SetAudioBackend(nullptr);  // the real one, on the test server
  AnswerTip(ID_DLG_OK);
  ASSERT_TRUE(driver_->Click(L"btn_start"));
  ASSERT_TRUE(PumpUntil([&] { return m_tips == 1; }));
  EXPECT_EQ(tipLines_, (std::vector<std::wstring>{
                           L"An error occurred while recording!", L"Details: Cannot open the device",
                           L"Microphone: Microphone",
                           L"ALSA's \"pulse\" plug-in is missing (Debian package libasound2-plugins), so no sound "
                           L"device can be opened"}));
  EXPECT_FALSE(Recording());
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(ListShown());
  EXPECT_TRUE(std::filesystem::is_empty(recordings_));
}
