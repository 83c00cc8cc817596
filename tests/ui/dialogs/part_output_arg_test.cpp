// The output-argument panel offscreen, with the real format catalogue and
// FFmpeg encoders: in the main window's layout for the main view, and in a
// panel of its own for the scheduled-task editor.
#include "ui/dialogs/part_output_arg.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/bll_main.h"
#include "app/device_list_watch.h"
#include "audio/output_recorder.h"
#include "foundation/text_codec.h"
#include "platform/effects/qae.h"
#include "platform/ffmpeg/encoder_caps.h"
#include "platform/os/window_messages.h"
#include "tests/support/fake_audio_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialogs/ui_dialogs_fixture.h"
#include "ui/controls/control_registration.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/controls/global_ui_defs.h"

namespace {

using namespace SOUI;

// The tray icon is the shell's; the dialogs' tests need only its name.
class STrayStandIn : public SWindow {
  // This name is what a layout element is matched by, so it has to stay the same as in the main
  // window's layout.
  DEF_SOBJECT(SWindow, L"shellnotifyicon")
};

// The main view as the panel sees it: the ball's window records what the
// panel posts, and record-state refreshes are counted.
class ViewStandIn : public IViewMain, public IMessageTarget {
 public:
  // The message window reports to this object, so the destructor has to destroy it before the
  // object is gone.
  ViewStandIn() : ball(CreateMessageWindow(this)) {}
  ~ViewStandIn() override { DestroyMessageWindow(ball); }
  HWND GetMainHwnd() override { return main; }
  HWND GetFlowHwnd() override { return ball; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int) override {}
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override { ++refreshes; }
  // Keeps the address of a window handle, not the handle, so reading through it gives the dialog's
  // current window. Slots other than the pitch one are ignored.
  void SetModalSlot(ModalSlot slot, const HWND* hwnd) override {
    if (slot == ModalSlot::Pitch) pitchSlot = hwnd;
  }
  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM) override {
    // Only the wParam is kept, one element for each message, so a test can check both the value
    // and how many arrived.
    if (msg == WM_DEVICE_LIST) posted.push_back(wParam);
    return 0;
  }

  HWND main = nullptr;
  HWND ball;
  std::vector<WPARAM> posted;
  int refreshes = 0;
  const HWND* pitchSlot = nullptr;
};

// Named by its id.
std::shared_ptr<CqAudioDev> Device(int type, const wchar_t* id, int inChannels) {
  // The leading :: is needed: this overload hides the four-argument helper of the global
  // namespace, and an unqualified call would not find it.
  return ::Device(type, id, id, inChannels);
}

// Adds a pitch entry to the microphone list straight in the record, without the panel knowing. The
// argument is taken from QAE and given back only after SetEffectArg has used it.
void PutPitch(CArgOutput& arg, bool enabled) {
  IAEArg* a = QAE::__gnrArg();
  a->SetFloat(QAE::kArgPitch, 1.5f);
  arg.SetEffectArg(false, AE_EFFECT_PITCH, &a, false, enabled);
  QAE::__releaseArg(&a);
}

class PartOutputArgTest : public UiDialogsTest {
 protected:
  void SetUp() override {
    UiDialogsTest::SetUp();
    // The control classes must be registered before a layout that uses them is built, so this
    // comes ahead of every MakePanel.
    RegisterEarlyControls(app_->GetObjectFactoryMgr());
    RegisterLateControls(app_->GetObjectFactoryMgr(), TplSObjectFactory<STrayStandIn>());
    AddResources("tests/ui/dialogs/fixtures");
    ASSERT_TRUE(CGlobalUiDefLoader().Load());
    hub_ = CBllMain::GetInstance();
    // The hub is a single shared object and holds only a pointer to the view, which TearDown
    // clears before it destroys the hub.
    hub_->m_pViewMain = &m_view;
  }
  void TearDown() override {
    // The order matters: the panel points to the window and the view, so it goes first; then the
    // window, then the hub, and the application last in the base class.
    panel_.reset();
    if (wnd_) wnd_->DestroyWindow();
    wnd_.reset();
    hub_->m_pViewMain = nullptr;
    CBllMain::DestroyInstance();
    UiDialogsTest::TearDown();
  }
  // The panel on `layout`, editing `arg`, as its owner sets it up.
  SPartOutputArg* MakePanel(SPartOutputArg::Owner owner, const wchar_t* layout, CArgOutput* arg) {
    wnd_ = std::make_unique<SDlgBaseWnd>(layout);
    EXPECT_TRUE(wnd_->Create(nullptr));
    wnd_->ShowWindow(SW_SHOW);
    // For the main view the panel's own window is the main window; for the task editor the main
    // window is a different one, the fixture's owner.
    m_view.main = owner == SPartOutputArg::Owner::MainView ? wnd_->m_hWnd : owner_->m_hWnd;
    panel_ = std::make_unique<SPartOutputArg>(owner);
    panel_->m_pHost = wnd_.get();
    panel_->m_pPart = wnd_->GetRoot();
    panel_->m_pViewMain = &m_view;
    panel_->m_pArg = arg;
    // Host, part, view and record must all be set by now, because OnInit sets up the controls from
    // them.
    panel_->OnInit();
    return panel_.get();
  }
  // Edits the hub's own record, so what the panel changes can be read back through Current().
  SPartOutputArg* MainPanel() { return MakePanel(SPartOutputArg::Owner::MainView, L"LAYOUT:dlg_main", &Current()); }
  CArgOutput& Current() { return hub_->m_files.outputArgument.args; }
  SComboBox* Combo(const wchar_t* name) { return wnd_->FindChildByName2<SComboBox>(name); }
  SWindow* Child(const wchar_t* name) { return wnd_->FindChildByName(name); }
  // TRUE makes the parents count too: a control inside a disabled group is reported as disabled
  // even if its own state is enabled.
  bool Enabled(const wchar_t* name) { return !Child(name)->IsDisabled(TRUE); }
  std::vector<LPARAM> Items(const wchar_t* name) {
    std::vector<LPARAM> out;
    SComboBox* c = Combo(name);
    for (int i = 0; i < c->GetCount(); ++i) out.push_back(c->GetItemData(i));
    return out;
  }
  // Returns the data of the chosen item, or -1 when nothing is selected.
  LPARAM Selected(const wchar_t* name) {
    SComboBox* c = Combo(name);
    return c->GetCurSel() < 0 ? -1 : c->GetItemData(c->GetCurSel());
  }
  void Choose(const wchar_t* combo, LPARAM data) {
    SComboBox* c = Combo(combo);
    for (int i = 0; i < c->GetCount(); ++i)
      if (c->GetItemData(i) == data) {
        c->SetCurSel(i);  // as a choice in the list: the change event goes out
        return;
      }
    // Not fatal: the failure is recorded and the calling test goes on with the old selection.
    ADD_FAILURE() << "no item " << data;
  }

  testsupport::IsolatedEnvironment env_;
  CBllMain* hub_ = nullptr;
  ViewStandIn m_view;
  std::unique_ptr<SDlgBaseWnd> wnd_;
  std::unique_ptr<SPartOutputArg> panel_;
};

// Two paths are compared. A new format brings its own default quality, while a refresh keeps
// stored values that the format offers. So 48000 Hz WAV becomes 44100 Hz MP3 at 256, but an MP3
// refresh keeps a stored 128.
TEST_F(PartOutputArgTest, AFormatChangeSetsItsDefaultsAndOtherRefreshesKeepWhatIsOffered) {
  struct Case {
    const char* what;
    int from, to;          // to == from: a refresh without a format change
    int rate;              // stored before
    double quality;        // stored before
    int wantRate;
    double wantQuality;
    // The item data is the quality times 1000, so 12.2 is found as 12200 and 256 as 256000.
    LPARAM wantQualityItem;  // -1: nothing selected
  } cases[] = {
      {"mp3 to wav keeps 44100", FILE_TYPE_MP3, FILE_TYPE_WAV, 44100, 256.0, 44100, 0.0, 0},
      {"wav to mp3 takes 256", FILE_TYPE_WAV, FILE_TYPE_MP3, 48000, 0.0, 44100, 256.0, 256000},
      {"mp3 to amr: its only rate, its last option", FILE_TYPE_MP3, FILE_TYPE_AMR, 44100, 256.0, 8000, 12.2, 12200},
      {"mp3 to ogg: the last level", FILE_TYPE_MP3, FILE_TYPE_OGG, 22050, 128.0, 44100, 10.0, 10000},
      {"mp3 to ac3", FILE_TYPE_MP3, FILE_TYPE_AC3, 44100, 256.0, 44100, 512.0, 512000},
      {"a rate mp3 does not offer", FILE_TYPE_MP3, FILE_TYPE_MP3, 12345, 128.0, 44100, 128.0, 128000},
      {"a quality ogg does not offer stays", FILE_TYPE_OGG, FILE_TYPE_OGG, 48000, 7.0, 48000, 7.0, -1},
      // Except for MP3, whose quality becomes 256 when the combo is filled.
      {"mp3 falls back to 256", FILE_TYPE_MP3, FILE_TYPE_MP3, 32000, 130.0, 32000, 256.0, 256000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record is filled before the panel is made, because the panel takes its first state from
    // it.
    Current().formatId = c.from;
    Current().sampleRate = c.rate;
    Current().quality = c.quality;
    MainPanel();
    if (c.to != c.from) Choose(L"type_cb", c.to);
    else panel_->RefreshArgCombos();
    EXPECT_EQ(Current().formatId, c.to);
    EXPECT_EQ(Current().sampleRate, c.wantRate);
    EXPECT_DOUBLE_EQ(Current().quality, c.wantQuality);
    EXPECT_EQ(Selected(L"type_cb"), c.to);
    EXPECT_EQ(Selected(L"hz_cb"), c.wantRate);
    EXPECT_EQ(Selected(L"quality_cb"), c.wantQualityItem);
    // A later refresh (a source or channel click) leaves the values as they are.
    panel_->RefreshArgCombos();
    // Repeating the refresh must change nothing, even for the Ogg quality of 7 that has no item:
    // it stays stored with no selection.
    EXPECT_EQ(Current().sampleRate, c.wantRate);
    EXPECT_DOUBLE_EQ(Current().quality, c.wantQuality);
    // Each case makes a new window, so the old one is destroyed before MakePanel replaces it.
    wnd_->DestroyWindow();
  }
}

TEST_F(PartOutputArgTest, OnlyTheRatesAndChannelsOfTheChosenEncoderAreOffered) {
  Current().formatId = FILE_TYPE_MP3;
  Current().channels = 2;
  MainPanel();
  // The list is copied before the loop, which then chooses each offered format in turn in the same
  // panel.
  std::vector<LPARAM> formats = Items(L"type_cb");
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.front(), FILE_TYPE_MP3);
  for (LPARAM format : formats) {
    SCOPED_TRACE(format);
    EXPECT_TRUE(IsEncoderAvailable(static_cast<int>(format)));
    Choose(L"type_cb", format);
    const std::vector<int> rates = SPartOutputArg::RatesOfFormat(static_cast<int>(format));
    ASSERT_FALSE(rates.empty());
    // What the encoder itself answers, though the panel does not ask it.
    const AVCodec* encoder = avcodec_find_encoder_by_name(GetEncoderNameByType(static_cast<int>(format)));
    // The panel answers from its own knowledge of each format. This compares it with the linked
    // FFmpeg encoder, including the order of the rates, so a difference between the two shows up
    // here.
    EXPECT_EQ(rates, GetSupportedSampleRates(encoder));
    EXPECT_EQ(Items(L"hz_cb"), std::vector<LPARAM>(rates.begin(), rates.end()));
    const std::vector<int> channels = SPartOutputArg::ChannelsOfFormat(static_cast<int>(format));
    auto takes = [&](int n) { return std::find(channels.begin(), channels.end(), n) != channels.end(); };
    EXPECT_EQ(Enabled(L"rb_channel1"), takes(1));
    EXPECT_EQ(Enabled(L"rb_channel2"), takes(2));
    // The channel count carries over from one format to the next, so every change must leave it at
    // a number the new encoder takes.
    EXPECT_TRUE(takes(Current().channels));
  }
  // AMR-NB is mono only: the stereo choice gives way.
  Choose(L"type_cb", FILE_TYPE_AMR);
  // The record, the radio button and the rate list have to agree after the change: one channel,
  // the first button checked, and 8000 as the single rate.
  EXPECT_EQ(Current().channels, 1);
  EXPECT_TRUE(wnd_->FindChildByName2<SRadioBox>(L"rb_channel1")->IsChecked());
  EXPECT_EQ(Items(L"hz_cb"), std::vector<LPARAM>{8000});
}

TEST_F(PartOutputArgTest, QualityItemsAreRoundedSoTheChosenOptionIsStoredExactly) {
  EXPECT_EQ(SPartOutputArg::QualityData(4.35), 4350);
  EXPECT_EQ(SPartOutputArg::QualityData(10.2), 10200);  // 10199.999... truncated would be 10199
  Current().formatId = FILE_TYPE_AMR;
  Current().sampleRate = 8000;
  Current().channels = 1;
  MainPanel();
  Choose(L"quality_cb", 10200);
  // Compared exactly on purpose: item 10200 has to give back the same double as the option 10.2,
  // or the next refresh would not find its item.
  EXPECT_EQ(Current().quality, 10.2);
  EXPECT_EQ(Selected(L"quality_cb"), 10200);
  Choose(L"hz_cb", 8000);
  // The stored 10.2 turns into 10200 again, so the item is still selected after the rate was
  // chosen.
  EXPECT_EQ(Selected(L"quality_cb"), 10200);
}

TEST_F(PartOutputArgTest, SourceClicksTellTheBallAndTheViewInTheMainWindowOnly) {
  hub_->SetDeviceList({Device(DEV_TYPE_MIC, L"m1", 1), Device(DEV_TYPE_MIC, L"m2", 2), Device(DEV_TYPE_MIC, L"m0", 0),
                       Device(DEV_TYPE_LOOPBACK, L"l1", 2), Device(DEV_TYPE_OUTPUT, L"o1", 0)});
  Current().sourceMode = SOURCE_MODE_BOTH;
  // The pitch is switched on, so its button depends on the source alone: off for the system sound,
  // on as soon as a microphone takes part.
  PutPitch(Current(), true);
  MainPanel();
  struct Case {
    const wchar_t* radio;
    int source;
    WPARAM posted;
    bool check, button;
  } cases[] = {
      {L"rb_speaker", SOURCE_MODE_SYSTEM, 1, false, false},
      {L"rb_mic", SOURCE_MODE_MIC, 2, true, true},
      {L"rb_mix", SOURCE_MODE_BOTH, 2, true, true},
  };
  int refreshes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8Str(c.radio));
    m_view.posted.clear();
    ASSERT_TRUE(driver_->Click(Child(c.radio)));
    // The panel posts to the ball's window, and the message reaches the view only when the queue
    // is pumped.
    driver_->Pump();
    EXPECT_EQ(Current().sourceMode, c.source);
    EXPECT_EQ(m_view.posted, std::vector<WPARAM>{c.posted});
    EXPECT_EQ(Enabled(L"check_mic_pitch"), c.check);
    EXPECT_EQ(Enabled(L"mb_btn_pitch"), c.button);
    // Each click refreshes the record state exactly once. The count runs on through the cases and
    // is compared again below, where the editor must not add to it.
    EXPECT_EQ(m_view.refreshes, ++refreshes);
  }

  // The editor's panel changes its task's record only.
  CArgOutput task;
  // The task starts with the same source as the main record, which the last case left at both, so
  // it is clear which of the two the click changes.
  task.sourceMode = SOURCE_MODE_BOTH;
  MakePanel(SPartOutputArg::Owner::TaskEditor, L"LAYOUT:panel_editor", &task);
  m_view.posted.clear();
  ASSERT_TRUE(driver_->Click(Child(L"rb_speaker")));
  // Pumped before the check for an empty list, as a message still waiting in the queue would
  // otherwise go unnoticed.
  driver_->Pump();
  EXPECT_EQ(task.sourceMode, SOURCE_MODE_SYSTEM);
  EXPECT_EQ(Current().sourceMode, SOURCE_MODE_BOTH);
  EXPECT_TRUE(m_view.posted.empty());
  EXPECT_EQ(m_view.refreshes, refreshes);
  EXPECT_FALSE(Enabled(L"check_mic_pitch"));
}

TEST_F(PartOutputArgTest, ThePitchCheckSwitchesOnlyAnExistingEntry) {
  Current().micEffects.clear();
  Current().sourceMode = SOURCE_MODE_MIC;
  MainPanel();
  EXPECT_FALSE(wnd_->FindChildByName2<SCheckBox>(L"check_mic_pitch")->IsChecked());
  EXPECT_FALSE(Enabled(L"mb_btn_pitch"));
  // With no entry in the record, ticking the box enables the button but adds nothing.
  driver_->Click(Child(L"check_mic_pitch"));
  EXPECT_TRUE(Enabled(L"mb_btn_pitch"));
  EXPECT_TRUE(Current().micEffects.empty());  // the pitch dialog makes the entry

  // The entry is added while the box is still ticked from above, so it takes two clicks to get
  // back to on; the second one must switch the new entry on.
  PutPitch(Current(), false);
  driver_->Click(Child(L"check_mic_pitch"));  // off
  driver_->Click(Child(L"check_mic_pitch"));  // on
  ASSERT_EQ(Current().micEffects.size(), 1u);
  EXPECT_TRUE(Current().micEffects[0].enabled);
  driver_->Click(Child(L"check_mic_pitch"));
  EXPECT_FALSE(Current().micEffects[0].enabled);
  EXPECT_FALSE(Enabled(L"mb_btn_pitch"));
}

TEST_F(PartOutputArgTest, ThePitchDialogRunsOverItsParentAndIsKeptInTheViewWhileOpen) {
  Current().sourceMode = SOURCE_MODE_MIC;
  PutPitch(Current(), true);
  MainPanel();
  HWND shownOver = nullptr;
  const HWND* slot = nullptr;
  // Registered before the click, because the click runs the dialog and does not come back until it
  // has been closed.
  driver_->WhenShown(L"LAYOUT:dlg_pitch_setting", [&](SHostWnd* dialog) {
    // Over the main window's mask, whose owner is the main window.
    shownOver = dialog->GetOwner();
    if (SHostWnd* mask = SHostWnd::FromHwnd(shownOver); mask && mask->GetOwner()) shownOver = mask->GetOwner();
    // Copied while the dialog is open, because the slot is empty again afterwards. After the run
    // the copy is only checked for null and never followed.
    slot = m_view.pitchSlot;
    EXPECT_EQ(slot ? *slot : nullptr, dialog->m_hWnd);
    driver_->Click(L"btn_close");
  });
  driver_->Click(Child(L"mb_btn_pitch"));
  driver_->Pump();
  EXPECT_EQ(shownOver, wnd_->m_hWnd);
  EXPECT_NE(slot, nullptr);
  EXPECT_EQ(m_view.pitchSlot, nullptr);
}

TEST_F(PartOutputArgTest, WhileIdleTheStartButtonNeedsADeviceOfTheChosenSource) {
  // With only a loopback device, recording the microphone alone cannot start, while recording both
  // can: one device of either kind is enough.
  hub_->SetDeviceList({Device(DEV_TYPE_LOOPBACK, L"l1", 2)});
  struct Case {
    int source;
    bool enabled;
  } cases[] = {{SOURCE_MODE_MIC, false}, {SOURCE_MODE_SYSTEM, true}, {SOURCE_MODE_BOTH, true}, {3, true}};
  MainPanel();
  for (const Case& c : cases) {
    Current().sourceMode = c.source;
    // Called directly because the source was written straight into the record, without a click
    // that would make the panel update itself.
    panel_->EnableControls(hub_->m_recorder);
    EXPECT_EQ(Enabled(L"btn_start"), c.enabled) << c.source;
    EXPECT_FALSE(Child(L"btn_errorPitch")->IsVisible(TRUE));
    EXPECT_TRUE(Enabled(L"wnd_pitch"));
  }
  hub_->SetDeviceList({});
  Current().sourceMode = SOURCE_MODE_BOTH;
  panel_->EnableControls(hub_->m_recorder);
  // With no devices at all, even recording both has nothing to start with.
  EXPECT_FALSE(Enabled(L"btn_start"));
  // While recording the voice changer is locked; without a microphone
  // recorder its channel tip shows.
  hub_->m_recorder.state = REC_STATE_RECORDING;
  // While recording, the recorder's own settings count and not the record being edited. Current()
  // stays at both throughout, yet the tip disappears when the recorder's source becomes the system
  // sound.
  hub_->m_recorder.settings.sourceMode = SOURCE_MODE_BOTH;
  panel_->EnableControls(hub_->m_recorder);
  EXPECT_FALSE(Enabled(L"wnd_pitch"));
  EXPECT_TRUE(Child(L"btn_errorPitch")->IsVisible(TRUE));
  hub_->m_recorder.settings.sourceMode = SOURCE_MODE_SYSTEM;
  panel_->EnableControls(hub_->m_recorder);
  EXPECT_FALSE(Child(L"btn_errorPitch")->IsVisible(TRUE));
  // Back to idle, so the editor's panel below is checked against a recorder that is not running.
  hub_->m_recorder.state = 0;

  // The editor's panel has none of these controls and leaves all alone.
  CArgOutput task;
  MakePanel(SPartOutputArg::Owner::TaskEditor, L"LAYOUT:panel_editor", &task);
  // There is nothing to compare: the call has to return normally although the controls it would
  // set are not in this layout.
  panel_->EnableControls(hub_->m_recorder);
}

}  // namespace
