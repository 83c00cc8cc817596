// The main view offscreen on the program's main layout, with the hub on
// settings of its own and a fake sound system (one speaker with its
// loopback, one microphone).
#include "ui/shell/view_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/bll_main.h"
#include "app/language_packs.h"
#include "app/translator.h"
#include "audio/audio_device_service.h"
#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "foundation/text_codec.h"
#include "platform/desktop/hot_keys.h"
#include "platform/effects/qae.h"
#include "platform/kit/render_target.h"
#include "platform/kit/scombobox.h"
#include "platform/kit/ui_def.h"
#include "platform/kit/win_api.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/shell/fake_sound_system.h"
#include "tests/ui/shell/program_ui_fixture.h"
#include "ui/dialogs/dlg_filelist.h"
#include "ui/shell/dlg_flow.h"
#include "ui/shell/part_caption.h"
#include "ui/shell/startup_language.h"

namespace {

using namespace SOUI;

// Each test gets a fresh hub and a view that is created, shown and laid out. Record drives the
// view through the recorder's states without capturing any sound; Enabled, Shows and Height then
// read the outcome from the child windows.
class ViewMainTest : public ProgramUiTest {
 protected:
  // The base fixture goes first, since the hub and the view's window are made on top of it. The
  // hub learns of the view before OnInitView runs. The layout is forced at the end because the
  // tests read window rectangles without waiting for the message loop.
  void SetUp() override {
    ProgramUiTest::SetUp();
    hub_ = CBllMain::GetInstance();
    ASSERT_TRUE(m_view->Create(nullptr, 100, 60, 0, 0));
    hub_->m_pViewMain = m_view.get();
    EXPECT_EQ(m_view->OnInitView(&hub_->m_files.outputArgument.args), 0);
    m_view->ShowWindow(SW_SHOW);
    m_view->UpdateLayoutNow();
  }
  // Undoes SetUp in reverse: the recorder is set idle, the view is destroyed while the hub still
  // lives, and the hub's pointer is cleared before the instance goes. Destroying the instance
  // keeps one test's settings from reaching the next.
  void TearDown() override {
    hub_->m_recorder.state = 0;
    m_view.reset();
    hub_->m_pViewMain = nullptr;
    CBllMain::DestroyInstance();
    ProgramUiTest::TearDown();
  }
  SWindow* Child(const wchar_t* name) { return m_view->FindChildByName(name); }
  // IsDisabled(TRUE) counts disabled parents too, so a control inside a disabled panel is reported
  // as not enabled. The name must exist in the layout, because the child is used without a null
  // check.
  bool Enabled(const wchar_t* name) { return !Child(name)->IsDisabled(TRUE); }
  // Compares skin objects, not names, so the expected skin has to be fetched at the view's own
  // scale.
  bool Shows(const wchar_t* name, const wchar_t* skin) {
    return Child(name)->GetBkgndSkin() == GETSKIN(skin, m_view->GetScale());
  }
  int Height(const wchar_t* name) { return Child(name)->GetWindowRect().Height(); }
  // Puts the recorder into `state` without starting it, then pushes that to the view. An empty
  // device name also empties the id, which gives the unnamed case; otherwise the ids are fixed as
  // spk and headset, so a test's device list has to use the same ids to match.
  void Record(int state, int source, const wchar_t* speaker, const wchar_t* mic) {
    COutputRecorder& rec = hub_->m_recorder;
    rec.settings.sourceMode = source;
    rec.settings.speakerName = speaker;
    rec.settings.speakerId = *speaker ? L"spk" : L"";
    rec.settings.micName = mic;
    rec.settings.micId = *mic ? L"headset" : L"";
    rec.state = state;
    // The sources as a started recording leaves them: open, or closed when idle.
    const CCaptureTap::Format open{2, 441, 44100};
    // The recording bit alone decides: a paused recording carries that bit too and keeps its taps
    // open, while state 0 gives them an empty format.
    rec.Tap(SOURCE_SYSTEM)->SetFormat(state & REC_STATE_RECORDING ? open : CCaptureTap::Format{});
    rec.Tap(SOURCE_MIC)->SetFormat(state & REC_STATE_RECORDING ? open : CCaptureTap::Format{});
    m_view->UpdateRecordState(rec, hub_->m_files.moreSetting);
    // Panel heights change with the state, so they are laid out at once for the rectangles read
    // afterwards.
    m_view->UpdateLayoutNow();
  }

  // Members are built in this order and destroyed in reverse: the environment is set up before
  // anything else is made, and the backend exists before scopedSound_ takes it.
  testsupport::IsolatedEnvironment env_;
  std::shared_ptr<FakeAudioBackend> sound_ = MakeSoundSystem();
  ScopedBackend scopedSound_{sound_};
  CBllMain* hub_ = nullptr;
  // Goes before the hub, as at shut-down: its file list holds the hub's list.
  std::unique_ptr<SViewMain> m_view = std::make_unique<SViewMain>();
};

TEST_F(ViewMainTest, InitialisationMakesTheBarsTheBallAndTheHiddenFileList) {
  EXPECT_EQ(m_view->GetWindowText(), L"Quillmark Voice Recorder");
  EXPECT_EQ(m_view->m_parts.size(), 2u);
  ASSERT_NE(m_view->GetFlowDlg(), nullptr);
  EXPECT_EQ(m_view->GetFlowDlg()->GetViewMain(), m_view.get());
  EXPECT_EQ(m_view->GetFlowHwnd(), m_view->GetFlowDlg()->m_hWnd);
  // The ball comes up after the main window's first picture (offscreen,
  // where nothing paints: the loop's next turn); asked meanwhile to hide and
  // show again, it ends as last asked.
  EXPECT_FALSE(m_view->GetFlowDlg()->IsWindowVisible());
  m_view->ShowFlowWnd(false);
  m_view->ShowFlowWnd(true);
  PumpUiMessages();
  EXPECT_TRUE(m_view->GetFlowDlg()->IsWindowVisible());
  ASSERT_NE(m_view->GetFileListDlg(), nullptr);
  EXPECT_FALSE(m_view->GetFileListDlg()->IsWindowVisible());
  EXPECT_EQ(m_view->GetFileListDlg()->GetOwner(), m_view->m_hWnd);
  EXPECT_TRUE(Shows(L"btn_set", L"os_md_btn_set"));
  EXPECT_TRUE(Shows(L"btn_renwu", L"os_md_btn_timing"));
  EXPECT_TRUE(Shows(L"btn_filelist", L"os_md_btn_list"));
  // Every class the view switches to is one of the global styles.
  for (const wchar_t* cls : {L"os_cls_win_tab01", L"os_cls_win_outpara", L"os_cls_win_para_pos", L"os_cls_win_combos_pos",
                             L"os_cls_win_line_pos", L"os_cls_win_btn_pos", L"os_cls_btn_normal", L"os_cls_main_cbx"})
    EXPECT_TRUE(SStylePoolMgr::GetStyle(cls)) << UnicodeToUtf8Str(cls);
  // The output-format combo is filled, on the record's format.
  auto* format = m_view->FindChildByName2<SComboBox>(L"type_cb");
  ASSERT_NE(format, nullptr);
  EXPECT_GT(format->GetCount(), 5);
  // The format id is stored as item data, so the choice is compared by id and not by position or
  // text.
  EXPECT_EQ(format->GetItemData(format->GetCurSel()), hub_->m_files.outputArgument.args.formatId);

  // The ball's button shows the main view's file list once the list is read
  // (the hub takes it over in a turn of the loop)... and hides it again.
  m_view->ShowFileListDlg();
  // Called directly instead of waiting for that turn of the loop, so the list's visibility can be
  // checked at once.
  hub_->TakeOverFileList();
  EXPECT_TRUE(m_view->GetFileListDlg()->IsWindowVisible());
  m_view->ShowFlowWnd(false);
  EXPECT_FALSE(m_view->GetFlowDlg()->IsWindowVisible());
  m_view->ShowFlowWnd(true);
  EXPECT_TRUE(m_view->GetFlowDlg()->IsWindowVisible());
}

// Walks 3 states by 3 source modes by named and unnamed devices, 18 combinations, on one view, so
// each step also checks that nothing is left over from the one before.
TEST_F(ViewMainTest, RecordStateTableOfButtonsTextsVolumesPanelsAndPage) {
  hub_->SetDeviceList({Device(DEV_TYPE_MIC, L"headset", L"Headset", 2), Device(DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)", 2)});
  // Each state fixes the start button's skin and text. Paused shares the start skin with idle but
  // reads as continue, and it names the pause hot key, Ctrl+F3, instead of the start key, Ctrl+F2.
  struct State {
    const char* what;
    int bits;
    const wchar_t* skin;
    const wchar_t* text;
  } states[] = {
      {"idle", 0, L"md_btn_recordStart", L"开始\nCtrl+F2"},
      {"recording", REC_STATE_RECORDING, L"md_btn_recordPause", L"暂停\nCtrl+F3"},
      {"paused", REC_STATE_RECORDING | REC_STATE_PAUSED, L"md_btn_recordStart", L"继续\nCtrl+F3"},
  };
  for (const State& s : states) {
    for (int source : {SOURCE_MODE_MIC, SOURCE_MODE_SYSTEM, SOURCE_MODE_BOTH}) {
      for (bool named : {true, false}) {
        SCOPED_TRACE(std::string(s.what) + " source " + std::to_string(source) + (named ? " named" : " unnamed"));
        Record(s.bits, source, named ? L"Speakers (loopback)" : L"", named ? L"Headset" : L"");
        // Paused counts as recording here, since its bits include REC_STATE_RECORDING: stop stays
        // enabled and the device page stays in front.
        const bool recording = s.bits != 0;
        EXPECT_TRUE(Shows(L"btn_start", s.skin));
        EXPECT_EQ(Child(L"btn_start")->GetToolTipText(), s.text);
        EXPECT_EQ(Child(L"txt_state")->GetWindowText(), s.text);
        EXPECT_EQ(Child(L"txt_end")->GetWindowText(), L"停止\nCtrl+F2");
        EXPECT_EQ(Child(L"btn_stop")->GetToolTipText(), L"停止\nCtrl+F2");
        EXPECT_EQ(Enabled(L"btn_stop"), recording);
        // A volume control rests only when a recording runs on named devices and its source takes
        // no part. Recording the system alone with names given turns the microphone's button and
        // slider off; with empty names both pairs stay on.
        const bool micOff = recording && named && source == SOURCE_MODE_SYSTEM;
        const bool speakerOff = recording && named && source == SOURCE_MODE_MIC;
        EXPECT_EQ(Enabled(L"btn_mic"), !micOff);
        EXPECT_EQ(Enabled(L"bar_mic"), !micOff);
        EXPECT_EQ(Enabled(L"btn_speak"), !speakerOff);
        EXPECT_EQ(Enabled(L"bar_speak"), !speakerOff);
        auto* tab = m_view->FindChildByName2<STabCtrl>(L"tab_devInfo");
        // Page 0 is the ready page and page 1 holds the device panels, so the panel heights are
        // checked only while recording.
        EXPECT_EQ(tab->GetCurSel(), recording ? 1 : 0);
        if (recording) {
          EXPECT_EQ(Height(L"wnd_speaker") > 0, source != SOURCE_MODE_MIC);
          EXPECT_EQ(Height(L"wnd_mic") > 0, source != SOURCE_MODE_SYSTEM);
          // The dividing line takes 2 pixels only when both panels show; with a single source it
          // collapses, so that the panel can fill the page.
          EXPECT_EQ(Height(L"wnd_devLine"), source == SOURCE_MODE_BOTH ? 2 : 0);
          if (source == SOURCE_MODE_BOTH) {
            EXPECT_NEAR(Height(L"wnd_speaker"), Height(L"wnd_mic"), 1);  // the odd pixel goes to one
          } else {
            // The one recorded source's panel takes the whole page.
            EXPECT_EQ(Height(L"wnd_speaker") + Height(L"wnd_mic"), tab->GetWindowRect().Height());
          }
        }
      }
    }
  }
}

TEST_F(ViewMainTest, WaveformsRunOnTheRecordedDevicesAndStopWhenIdle) {
  // Ids and names match those that Record sets, so both sources are found in the list and neither
  // notice shows.
  hub_->SetDeviceList({Device(DEV_TYPE_MIC, L"headset", L"Headset", 2), Device(DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)", 2)});
  auto* speaker = m_view->FindChildByName2<SCtrlAudio>(L"wave_speaker");
  auto* mic = m_view->FindChildByName2<SCtrlAudio>(L"wave_mic");
  ASSERT_NE(speaker, nullptr);
  ASSERT_NE(mic, nullptr);
  Record(REC_STATE_RECORDING, SOURCE_MODE_BOTH, L"Speakers (loopback)", L"Headset");
  EXPECT_TRUE(speaker->State() & SCtrlAudio::STATE_RUNNING);
  EXPECT_TRUE(mic->State() & SCtrlAudio::STATE_RUNNING);
  EXPECT_EQ(speaker->GetRecorder().GetDevice().GetInfo().id, L"spk");
  EXPECT_EQ(speaker->GetRecorder().GetDevice().GetInfo().type, DEV_TYPE_LOOPBACK);
  EXPECT_EQ(mic->GetRecorder().GetDevice().GetInfo().id, L"headset");
  // Fed from the recording's own blocks: no second capture of either device.
  EXPECT_EQ(speaker->GetFeed(), hub_->m_recorder.Tap(SOURCE_SYSTEM));
  EXPECT_EQ(mic->GetFeed(), hub_->m_recorder.Tap(SOURCE_MIC));
  EXPECT_FALSE(speaker->GetRecorder().IsRunning());
  EXPECT_FALSE(mic->GetRecorder().IsRunning());
  EXPECT_FALSE(Child(L"wnd_error_spkear")->IsVisible());
  EXPECT_FALSE(Child(L"wnd_error_mic")->IsVisible());

  // The state goes to paused and back to plain recording, to see that the waveforms' pause flag is
  // both set and cleared.
  Record(REC_STATE_RECORDING | REC_STATE_PAUSED, SOURCE_MODE_BOTH, L"Speakers (loopback)", L"Headset");
  EXPECT_TRUE(speaker->State() & SCtrlAudio::STATE_PAUSED);
  EXPECT_TRUE(mic->State() & SCtrlAudio::STATE_PAUSED);
  Record(REC_STATE_RECORDING, SOURCE_MODE_BOTH, L"Speakers (loopback)", L"Headset");
  EXPECT_FALSE(mic->State() & SCtrlAudio::STATE_PAUSED);

  // The microphone gone from the list: its notice shows.
  hub_->SetDeviceList({Device(DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)", 2)});
  // The same state is pushed again so that the view checks its sources against the shortened list;
  // only the microphone's notice may appear.
  Record(REC_STATE_RECORDING, SOURCE_MODE_BOTH, L"Speakers (loopback)", L"Headset");
  EXPECT_TRUE(Child(L"wnd_error_mic")->IsVisible());
  EXPECT_FALSE(Child(L"wnd_error_spkear")->IsVisible());

  // State 0 also empties the tap formats, and both waveforms must stop although the device names
  // are still set.
  Record(0, SOURCE_MODE_BOTH, L"Speakers (loopback)", L"Headset");
  EXPECT_FALSE(speaker->State() & SCtrlAudio::STATE_RUNNING);
  EXPECT_FALSE(mic->State() & SCtrlAudio::STATE_RUNNING);
}

// A pseudo-name stands for the default device of its kind: it comes with an empty id and needs a
// listed device of that kind with channels. A real device has to match in kind, id and name
// together.
TEST_F(ViewMainTest, DeviceAvailabilityByPseudoNameKindIdAndName) {
  hub_->SetDeviceList({Device(DEV_TYPE_MIC, L"m1", L"Mic One", 2), Device(DEV_TYPE_MIC, L"m0", L"Mic Dead", 0),
                       Device(DEV_TYPE_OUTPUT, L"o1", L"Out", 0, 2)});
  // The refused rows each break one condition: m1 under another name, m1 asked for as a loopback,
  // and an id that is not in the list. The default loopback fails because the list holds no
  // loopback at all.
  struct Case {
    int kind;
    const wchar_t* id;
    const wchar_t* name;
    bool available;
  } cases[] = {
      {DEV_TYPE_MIC, L"", L"__device_in_capture_default", true},
      {DEV_TYPE_LOOPBACK, L"", L"__device_in_render_default", false},  // no loopback with channels
      {DEV_TYPE_OUTPUT, L"", L"__device_out_default", true},
      {DEV_TYPE_MIC, L"m1", L"Mic One", true},
      {DEV_TYPE_MIC, L"m1", L"Mic Renamed", false},
      {DEV_TYPE_LOOPBACK, L"m1", L"Mic One", false},
      {DEV_TYPE_MIC, L"gone", L"Gone", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SViewMain::IsRecordDeviceAvailable(c.kind, c.id, c.name), c.available) << UnicodeToUtf8Str(c.name);
  // With only the zero-channel microphone left the default must fail, which shows that the first
  // row passed because of Mic One.
  hub_->SetDeviceList({Device(DEV_TYPE_MIC, L"m0", L"Mic Dead", 0)});
  EXPECT_FALSE(SViewMain::IsRecordDeviceAvailable(DEV_TYPE_MIC, L"", L"__device_in_capture_default"));
}

TEST_F(ViewMainTest, TheInfoLineDescribesEachFormatWithTheQualityAsTheComboNamesIt) {
  CArgOutput arg;
  arg.channels = 2;
  arg.sampleRate = 44100;
  // `quality` reads differently by format: MP3 and AMR show it as a bit rate, OGG and FLAC by the
  // name of a combo item, so OGG 6 reads as 3 and FLAC 10 as lossless. WAV shows no quality, so
  // its 0 appears nowhere.
  struct Case {
    int format;
    int channels;
    double quality;
    const wchar_t* line;
    const wchar_t* english;
  } cases[] = {
      {FILE_TYPE_WAV, 1, 0, L"录制声道：单声道     输出格式：WAV      采样率：44100Hz ",
       L"Channels: Mono     Format: WAV      Sample rate: 44100 Hz"},
      {FILE_TYPE_OGG, 2, 6, L"录制声道：双声道     输出格式：OGG      采样率：44100Hz     质量参数：3",
       L"Channels: Stereo     Format: OGG      Sample rate: 44100 Hz     Quality: 3"},
      {FILE_TYPE_FLAC, 2, 10, L"录制声道：双声道     输出格式：FLAC      采样率：44100Hz     质量参数：无损",
       L"Channels: Stereo     Format: FLAC      Sample rate: 44100 Hz     Quality: Lossless"},
      {FILE_TYPE_MP3, 2, 256, L"录制声道：双声道     输出格式：MP3      采样率：44100Hz     比特率：256kbps",
       L"Channels: Stereo     Format: MP3      Sample rate: 44100 Hz     Bit rate: 256kbps"},
      {FILE_TYPE_AMR, 1, 12.2, L"录制声道：单声道     输出格式：AMR      采样率：44100Hz     比特率：12.20kbps",
       L"Channels: Mono     Format: AMR      Sample rate: 44100 Hz     Bit rate: 12.20kbps"},
      // A stored value that the format does not offer, as a number.
      {FILE_TYPE_OGG, 2, 128, L"录制声道：双声道     输出格式：OGG      采样率：44100Hz     质量参数：128.00",
       L"Channels: Stereo     Format: OGG      Sample rate: 44100 Hz     Quality: 128"},
      {FILE_TYPE_MP3, 2, 100, L"录制声道：双声道     输出格式：MP3      采样率：44100Hz     比特率：100.00kbps",
       L"Channels: Stereo     Format: MP3      Sample rate: 44100 Hz     Bit rate: 100 kbps"},
  };
  for (const Case& c : cases) {
    arg.formatId = c.format;
    arg.channels = c.channels;
    arg.quality = c.quality;
    EXPECT_EQ(SViewMain::DescribeSettings(arg), c.line) << c.format;
  }
  {
    CKitLanguageHost language(*app_, GetAppTranslatorMgr());
    ASSERT_TRUE(LoadLanguagePacks(language, L"en", L"lang", L"en", L"LANGGLOBAL"));
    // The same rows run again under the English pack. Only the language differs, so a failure here
    // and not above points to the pack's text or its number format.
    for (const Case& c : cases) {
      arg.formatId = c.format;
      arg.channels = c.channels;
      arg.quality = c.quality;
      EXPECT_EQ(std::wstring(SViewMain::DescribeSettings(arg).c_str()), std::wstring(c.english)) << c.format;
    }
    // The checks after this block compare Chinese lines again, cases[3].line among them, so the
    // English texts must not stay in force.
    GetAppTranslatorMgr().SetLanguage(L"");
  }
  // The loops leave arg on the last row, MP3 at 100, so it is set again to the values of cases[3]:
  // MP3, stereo, 256. The sample rate is still 44100.
  arg.formatId = FILE_TYPE_MP3;
  arg.channels = 2;
  arg.quality = 256;
  // A recording is described by its own settings; otherwise the line tells
  // what the next recording will use, and follows every change of them.
  hub_->m_recorder.settings = arg;
  hub_->m_recorder.state = REC_STATE_RECORDING;
  m_view->UpdateRecordState(hub_->m_recorder, hub_->m_files.moreSetting);
  EXPECT_EQ(Child(L"wnd_devDescribe")->GetWindowText(), cases[3].line);
  hub_->m_recorder.state = 0;
  // A reference to the hub's own record: the view describes it when idle, and a choice in the
  // format combo writes to it, so `next` lets the test see both directions.
  CArgOutput& next = hub_->m_files.outputArgument.args;
  next.channels = 1;
  m_view->UpdateRecordState(hub_->m_recorder, hub_->m_files.moreSetting);
  EXPECT_EQ(Child(L"wnd_devDescribe")->GetWindowText(), SViewMain::DescribeSettings(next));
  auto* format = m_view->FindChildByName2<SComboBox>(L"type_cb");
  // Two different formats, so at least one is a real change whatever was selected before.
  for (int id : {FILE_TYPE_FLAC, FILE_TYPE_MP3}) {
    for (int i = 0; i < format->GetCount(); ++i)
      if (format->GetItemData(i) == id) format->SetCurSel(i);  // as a choice in its list
    // The choice must have reached the record first; otherwise the text comparison below could
    // pass on an unchanged format.
    ASSERT_EQ(next.formatId, id);
    EXPECT_EQ(Child(L"wnd_devDescribe")->GetWindowText(), SViewMain::DescribeSettings(next)) << id;
  }
  // Held against a literal, because the checks above take their expected text from
  // DescribeSettings itself.
  EXPECT_NE(std::wstring(Child(L"wnd_devDescribe")->GetWindowText().c_str()).find(L"MP3"), std::wstring::npos);
}

TEST_F(ViewMainTest, TheTimeTextsShowTheElapsedTimeUnlessItIsNegative) {
  // Milliseconds are rounded to the nearest second: 499 gives 0, 999 gives 1, 9840 gives 10.
  // 3725000 ms is 3725 s, or 1 h 2 min 5 s, and the hours may grow to three digits. The order of
  // the rows matters: -1 expects the text of the row before it, as a negative time leaves the
  // clocks alone.
  struct Case {
    int64_t ms;
    const wchar_t* text;
  } cases[] = {{3725000, L"01:02:05"}, {360000000, L"100:00:00"}, {-1, L"100:00:00"}, {499, L"00:00:00"},
               {999, L"00:00:01"}, {12345, L"00:00:12"}, {9840, L"00:00:10"}};
  hub_->m_recorder.state = REC_STATE_RECORDING;
  for (const Case& c : cases) {
    hub_->m_recorder.elapsedMs = c.ms;
    m_view->UpdateTimeText(hub_->m_recorder);
    EXPECT_EQ(Child(L"txt_time")->GetWindowText(), c.text) << c.ms;
    EXPECT_EQ(m_view->GetFlowDlg()->GetTimeWnd()->GetWindowText(), c.text) << c.ms;
  }
  // Stopped: both clocks are back at zero beside the ready page.
  hub_->m_recorder.state = 0;
  m_view->UpdateRecordState(hub_->m_recorder, hub_->m_files.moreSetting);
  EXPECT_EQ(Child(L"txt_time")->GetWindowText(), L"00:00:00");
  EXPECT_EQ(m_view->GetFlowDlg()->GetTimeWnd()->GetWindowText(), L"00:00:00");
}

TEST_F(ViewMainTest, TheOutputSettingsRestWhileARecordingRuns) {
  hub_->SetDeviceList({Device(DEV_TYPE_MIC, L"headset", L"Headset", 2), Device(DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)", 2)});
  const wchar_t* outputs[] = {L"rb_mix", L"rb_speaker", L"rb_mic", L"rb_channel1", L"rb_channel2",
                              L"type_cb", L"hz_cb",     L"quality_cb"};
  // State 0 comes last, so that the controls are seen to come back after the recording. The int{}
  // gives all elements one type, which a braced list in a range for needs.
  for (int state : {int{REC_STATE_RECORDING}, REC_STATE_RECORDING | REC_STATE_PAUSED, 0}) {
    Record(state, SOURCE_MODE_BOTH, L"", L"");
    // A change of the volumes during the recording refreshes the panel too.
    m_view->UpdateVolumeState(&hub_->m_files.outputArgument.args);
    for (const wchar_t* name : outputs) EXPECT_EQ(Enabled(name), state == 0) << UnicodeToUtf8Str(name) << " " << state;
    // The volumes stay at hand.
    EXPECT_TRUE(Enabled(L"bar_mic"));
    EXPECT_TRUE(Enabled(L"btn_speak"));
  }
}

TEST_F(ViewMainTest, TheStateTextsUnderTheButtonsKeepToTheirOwnPlaceAtEachScale) {
  // In English, the longer texts, with the longest hot keys (123 is F12).
  CKitLanguageHost language(*app_, GetAppTranslatorMgr());
  ASSERT_TRUE(LoadLanguagePacks(language, L"en", L"lang", L"en", L"LANGGLOBAL"));
  hub_->m_files.moreSetting.hotKeys[ID_HOTKEY_START_STOP] = CHotKeyInfo{ID_HOTKEY_START_STOP, 123, MOD_CONTROL | MOD_SHIFT | MOD_ALT};
  hub_->m_files.moreSetting.hotKeys[ID_HOTKEY_PAUSE] = CHotKeyInfo{ID_HOTKEY_PAUSE, 123, MOD_CONTROL | MOD_SHIFT | MOD_ALT};
  for (int scale : {100, 150, 200}) {
    // Sent to the root so that the whole tree takes the scale. Record has to follow, since it
    // renews the texts and the layout that are measured below.
    m_view->GetRoot()->SSendMessage(UM_SETSCALE, scale);
    for (int state : {0, int{REC_STATE_RECORDING}, REC_STATE_RECORDING | REC_STATE_PAUSED}) {
      Record(state, SOURCE_MODE_BOTH, L"", L"");
      SWindow* start = Child(L"txt_state");
      SWindow* stop = Child(L"txt_end");
      CRect both;
      // IntersectRect returns false when the two rectangles share no area, which is the wanted
      // result.
      EXPECT_FALSE(both.IntersectRect(start->GetWindowRect(), stop->GetWindowRect())) << scale << " " << state;
      for (SWindow* w : {start, stop}) {
        // Each line of the text fits beside the other label.
        const std::wstring text = w->GetWindowText().c_str();
        const CRect room = w->GetWindowRect();
        int lines = 0, height = 0;
        // Splits the text at its line breaks. For two letters, a break and two letters (size 5),
        // `at` goes 0, 3, 6 and two lines are measured. The <= also visits an empty last line
        // after a trailing break.
        for (size_t at = 0; at <= text.size();) {
          // On the last line find returns npos, which the min turns into the end of the text.
          const size_t end = std::min(text.find(L'\n', at), text.size());
          const CSize need = MeasureTextSize(w->GetDrawFont(), scale, text.substr(at, end - at).c_str());
          EXPECT_LE(need.cx, room.Width()) << UnicodeToUtf8Str(text) << " at " << scale;
          height += need.cy;
          ++lines;
          at = end + 1;
        }
        // One line for the action and one for its hot key; a label that lost its key would fail
        // here.
        EXPECT_EQ(lines, 2) << UnicodeToUtf8Str(text);
        EXPECT_LE(height, room.Height()) << UnicodeToUtf8Str(text) << " at " << scale;
      }
    }
  }
}

TEST_F(ViewMainTest, VolumesShowOnTheSlidersWithTheMuteSkins) {
  // Ratios become slider steps from 0 to 100 by rounding. 0.29f lies just below 0.29, so cutting
  // off 28.99... could show 28. 0.005f is just under half a step and goes to 0, and a slider at 0
  // gets the muted skin even though the ratio is not zero.
  struct Case {
    float ratio;
    int value;
    bool muted;
  } cases[] = {{0.35f, 35, false}, {0.07f, 7, false}, {0.29f, 29, false},
                 {0.005f, 0, true},   {0.0f, 0, true},    {1.0f, 100, false}};
  CArgOutput& arg = hub_->m_files.outputArgument.args;
  for (const Case& c : cases) {
    EXPECT_EQ(SViewMain::VolumeSliderValue(c.ratio), c.value) << c.ratio;
    // Both sources get the same ratio, so each slider and button pair is held against the same
    // row.
    PutVolume(arg, false, c.ratio);
    PutVolume(arg, true, c.ratio);
    m_view->UpdateVolumeState(&arg);
    EXPECT_EQ(m_view->FindChildByName2<SSliderBar>(L"bar_mic")->GetValue(), c.value);
    EXPECT_EQ(m_view->FindChildByName2<SSliderBar>(L"bar_speak")->GetValue(), c.value);
    EXPECT_TRUE(Shows(L"btn_mic", c.muted ? L"md_btn_volume_micMuted" : L"md_btn_volume_micNormal")) << c.ratio;
    EXPECT_TRUE(Shows(L"btn_speak", c.muted ? L"md_btn_volume_speakerMuted" : L"md_btn_volume_speakerNormal"));
  }
  // Without a volume effect the source plays at full volume.
  arg.micEffects.clear();
  m_view->UpdateVolumeState(&arg);
  EXPECT_EQ(m_view->FindChildByName2<SSliderBar>(L"bar_mic")->GetValue(), 100);
}

TEST_F(ViewMainTest, ModalSlotsKeepTheRunningDialogsWindow) {
  // The handle is only compared, never used as a window, so a made-up value will do.
  HWND dialog = reinterpret_cast<HWND>(0x1234);
  {
    // The scope is given the variable's address, not the handle, so a change of the handle while
    // the dialog runs is seen through the slot. Other slots stay empty, and leaving the scope
    // empties this one.
    CModalSlotScope scope(m_view.get(), ModalSlot::Settings, &dialog);
    EXPECT_EQ(m_view->GetModalSlotHwnd(ModalSlot::Settings), dialog);
    EXPECT_EQ(m_view->GetModalSlotHwnd(ModalSlot::TimerTask), nullptr);
    dialog = reinterpret_cast<HWND>(0x5678);  // the handle as the dialog has it now
    EXPECT_EQ(m_view->GetModalSlotHwnd(ModalSlot::Settings), dialog);
  }
  EXPECT_EQ(m_view->GetModalSlotHwnd(ModalSlot::Settings), nullptr);
}

}  // namespace
