// The settings dialog's sound page on device lists the test chooses: which
// devices the combos offer, what a choice stores, device changes, the level
// bars, and the tests refused while recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "platform/kit/sprogress.h"
#include "platform/os/launcher.h"
#include "tests/ui/dialogs/settings_dialog_fixture.h"

namespace {

using namespace settingstest;
using SOUI::SComboBoxEx;
using SOUI::SDlgOptionMore;
namespace fs = std::filesystem;

// Copies the rows into plain strings, so a whole list is compared at once and a mismatch shows all
// of it.
std::vector<std::wstring> Items(SComboBoxEx* combo) {
  std::vector<std::wstring> items;
  for (int i = 0; i < combo->GetCount(); ++i) items.push_back(combo->GetLBText(i).c_str());
  return items;
}

class SettingsDevicesTest : public SettingsDialogTest {
 protected:
  // Gives null if the control is missing or is no combo box.
  SComboBoxEx* Combo(const wchar_t* name) { return dynamic_cast<SComboBoxEx*>(driver_->Find(name)); }
  // TRUE also counts a disabled parent. The control must exist, as the result of Find is not
  // checked.
  bool Enabled(const wchar_t* name) { return !driver_->Find(name)->IsDisabled(TRUE); }
};

TEST_F(SettingsDevicesTest, CombosOfferTheListedDevicesAndKeepTheChoiceValid) {
  // `micName` and `micId` are stored before the dialog opens, and the fields ending in `After` are
  // what the record must hold once it has closed. `micTest` tells whether the test button is
  // enabled.
  struct Case {
    const char* what;
    std::vector<Dev> devices;
    std::wstring micName, micId;
    std::vector<std::wstring> micItems;
    int micSel;
    std::wstring micNameAfter, micIdAfter;
    bool micTest;
  };
  const Dev spk{DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)"};
  const Dev out{DEV_TYPE_OUTPUT, L"spk", L"Speakers", 0, 2};
  const Dev mic{DEV_TYPE_MIC, L"m1", L"Microphone"};
  // The stored name is looked for first, and the id decides only between devices of one name. A
  // name that is not listed falls back to the default with an empty id. With no usable microphone,
  // the stored choice stays as it was. A matching name with an outdated id, such as "old", gets
  // the listed id "m1".
  const Case cases[] = {
      {"stored microphone gone", {spk, out, mic}, L"Headset", L"h1",
       {L"System Default", L"Microphone"}, 0, kDeviceInCaptureDefault, L"", true},
      {"stored microphone gone, no speaker", {mic}, L"Headset", L"h1",
       {L"System Default", L"Microphone"}, 0, kDeviceInCaptureDefault, L"", true},
      {"no microphone at all", {spk, out}, L"Headset", L"h1",
       {L"No device available"}, 0, L"Headset", L"h1", false},
      {"stored microphone listed with a new id", {spk, mic}, L"Microphone", L"old",
       {L"System Default", L"Microphone"}, 1, L"Microphone", L"m1", true},
      {"no stored microphone", {mic}, L"", L"x",
       {L"System Default", L"Microphone"}, 0, kDeviceInCaptureDefault, L"", true},
      {"two of one name: the stored id picks", {mic, {DEV_TYPE_MIC, L"u1", L"USB"}, {DEV_TYPE_MIC, L"u2", L"USB"}},
       L"USB", L"u2", {L"System Default", L"Microphone", L"USB", L"USB"}, 3, L"USB", L"u2", true},
      {"a microphone without inputs is none", {{DEV_TYPE_MIC, L"m0", L"Dead", 0}}, L"Dead", L"m0",
       {L"No device available"}, 0, L"Dead", L"m0", false},
  };
  for (const Case& c : cases) {
    SetDevices(c.devices);
    Record().micName = c.micName;
    Record().micId = c.micId;
    Open([&](SDlgOptionMore&) {
      SComboBoxEx* combo = Combo(L"cbx_mic");
      ASSERT_NE(combo, nullptr);
      EXPECT_EQ(Items(combo), c.micItems) << c.what;
      // Row 0 is "System Default", so the devices start at row 1. With Microphone in row 1 and the
      // two USB devices in rows 2 and 3, the stored id "u2" selects row 3.
      EXPECT_EQ(combo->GetCurSel(), c.micSel) << c.what;
      EXPECT_EQ(combo->GetToolTipText(), combo->GetLBText(c.micSel)) << c.what;
      EXPECT_EQ(Enabled(L"btn_test_micro"), c.micTest) << c.what;
    });
    EXPECT_EQ(Record().micName, c.micNameAfter) << c.what;
    EXPECT_EQ(Record().micId, c.micIdAfter) << c.what;
  }
}

TEST_F(SettingsDevicesTest, WithoutSpeakersTheStoredSpeakerStaysAndItsTestIsOff) {
  SetDevices({{DEV_TYPE_MIC, L"m1", L"Microphone"}});
  Record().speakerName = L"HDMI (loopback)";
  Record().speakerId = L"hdmi";
  Open([&](SDlgOptionMore&) {
    EXPECT_EQ(Items(Combo(L"cbx_speaker")), std::vector<std::wstring>{L"No device available"});
    EXPECT_FALSE(Enabled(L"btn_test_speaker"));
    EXPECT_TRUE(Enabled(L"btn_test_micro"));
  });
  // An empty list must not overwrite the choice, so the speaker is still known when it is plugged
  // in again.
  EXPECT_EQ(Record().speakerName, L"HDMI (loopback)");
  EXPECT_EQ(Record().speakerId, L"hdmi");
}

TEST_F(SettingsDevicesTest, AChoiceStoresThatDevice) {
  SetDevices({{DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)"},
              {DEV_TYPE_LOOPBACK, L"hdmi", L"Speakers (loopback)"},
              {DEV_TYPE_MIC, L"m1", L"Microphone"}});
  Open([&](SDlgOptionMore&) {
    SComboBoxEx* speakers = Combo(L"cbx_speaker");
    // Rows 1 and 2 show the same text, so only the stored id proves that the row and not its name
    // decides. The record is read while the dialog is open, as a choice is stored at once.
    speakers->SetCurSel(2);  // the second of the two of one name
    EXPECT_EQ(Record().speakerId, L"hdmi");
    EXPECT_EQ(Record().speakerName, L"Speakers (loopback)");
    EXPECT_EQ(speakers->GetToolTipText(), L"Speakers (loopback)");
    speakers->SetCurSel(1);
    EXPECT_EQ(Record().speakerId, L"spk");
    speakers->SetCurSel(0);
    EXPECT_EQ(Record().speakerId, L"");
    EXPECT_EQ(Record().speakerName, kDeviceInRenderDefault);
    Combo(L"cbx_mic")->SetCurSel(1);
    EXPECT_EQ(Record().micId, L"m1");
    EXPECT_EQ(Record().micName, L"Microphone");
  });
}

TEST_F(SettingsDevicesTest, ANewDeviceListRefillsTheCombos) {
  SetDevices({{DEV_TYPE_MIC, L"m1", L"Microphone"}});
  // This microphone is missing from the first list, so opening the dialog already resets the
  // stored choice to the default.
  Record().micName = L"Headset";
  Record().micId = L"h1";
  Open([&](SDlgOptionMore& dlg) {
    EXPECT_EQ(Items(Combo(L"cbx_mic")), (std::vector<std::wstring>{L"System Default", L"Microphone"}));
    ASSERT_TRUE(PostDeviceList(dlg.m_hWnd, MakeDevices({{DEV_TYPE_MIC, L"m1", L"Microphone"},
                                                        {DEV_TYPE_MIC, L"h1", L"Headset"}})));
    // The list was only posted; the combos are refilled when the loop serves the message.
    driver_->Pump();
    EXPECT_EQ(Items(Combo(L"cbx_mic")),
              (std::vector<std::wstring>{L"System Default", L"Microphone", L"Headset"}));
    EXPECT_EQ(hub_->GetDeviceList().size(), 2u);
    // A list that arrives with no payload changes nothing.
    dlg.SendMessage(WM_DEVICE_LIST, 0, 0);
    EXPECT_EQ(hub_->GetDeviceList().size(), 2u);
    // One still queued when the dialog goes is freed with it.
    ASSERT_TRUE(PostDeviceList(dlg.m_hWnd, MakeDevices({{DEV_TYPE_MIC, L"m9", L"Late"}})));
    dlg.EndDialog(ID_DLG_CLOSE);
  });
  // Its return in the second list does not bring the old choice back, because the record had
  // already been changed.
  EXPECT_EQ(Record().micName, kDeviceInCaptureDefault);  // "Headset" was gone when the dialog opened
}

TEST_F(SettingsDevicesTest, PeaksMoveTheBarOfTheRunningTest) {
  SetDevices({{DEV_TYPE_MIC, L"m1", L"Microphone"}});
  Open([&](SDlgOptionMore& dlg) {
    auto* speaker = dynamic_cast<SOUI::SProgress*>(driver_->Find(L"prog_test_speaker"));
    auto* mic = dynamic_cast<SOUI::SProgress*>(driver_->Find(L"prog_test_micro"));
    ASSERT_TRUE(speaker && mic);
    // Neither test flag is set at this point, and the flags decide which bar a peak moves.
    dlg.SendMessage(WM_TESTDEV_PEAK, 16384, 0);  // no test runs: nothing moves
    EXPECT_EQ(speaker->GetValue(), 0);
    EXPECT_EQ(mic->GetValue(), 0);
    // The flag is set by hand, so the bar can be checked without opening a sound device.
    dlg.m_bSpeakerTesting = 1;
    // A peak is a 16-bit sample value shown as a percentage of 32767: 16384 gives 50 and 3277
    // gives 10. The zero between the larger and the smaller peak shows that the bar also falls.
    const std::pair<WPARAM, int> peaks[] = {{16384, 50}, {32767, 100}, {0, 0}, {3277, 10}};
    for (auto [peak, level] : peaks) {
      dlg.SendMessage(WM_TESTDEV_PEAK, peak, 0);
      EXPECT_EQ(speaker->GetValue(), level) << peak;
    }
    EXPECT_EQ(mic->GetValue(), 0);
    dlg.m_bSpeakerTesting = 0;
    dlg.m_bMicTesting = 1;
    dlg.SendMessage(WM_TESTDEV_PEAK, 32767, 0);
    EXPECT_EQ(mic->GetValue(), 100);
    // The speaker bar still holds 10 from the last peak of the loop, so the microphone's peak did
    // not reach it.
    EXPECT_EQ(speaker->GetValue(), 10);
    dlg.m_bMicTesting = 0;
  });
}

TEST_F(SettingsDevicesTest, NoTestWhileRecording) {
  SetDevices({{DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)"}, {DEV_TYPE_MIC, L"m1", L"Microphone"}});
  // Only the state is set and nothing is recorded, which is enough for the dialog to refuse. It is
  // set back to 0 at the end.
  hub_->m_recorder.state = REC_STATE_RECORDING;
  Open([&](SDlgOptionMore& dlg) {
    for (const wchar_t* button : {L"btn_test_speaker", L"btn_test_micro"}) {
      const auto lines = TipDuring([&] { Click(button); });
      EXPECT_EQ(lines, std::vector<std::wstring>{
                           L"The program is recording. Please stop recording before testing the devices."})
          << button;
      // A refusal must leave no trace: the device tester stays idle and neither flag is set.
      EXPECT_EQ(dlg.m_pTestDev->GetMode(), CTestDev::TESTDEV_IDLE) << button;
      EXPECT_FALSE(dlg.m_bSpeakerTesting || dlg.m_bMicTesting) << button;
    }
    EXPECT_EQ(driver_->GetText(L"btn_test_speaker"), L"Test Speaker");
  });
  hub_->m_recorder.state = 0;
}

TEST_F(SettingsDevicesTest, SystemPanelButtonsStartTheMixerOnItsTabs) {
  SetDevices({{DEV_TYPE_MIC, L"m1", L"Microphone"}});
  testsupport::TempDir bin;
  const char* oldPath = std::getenv("PATH");
  // Copied at once, since the pointer from getenv may no longer be valid after setenv changes
  // PATH.
  const std::string savedPath = oldPath ? oldPath : "";
  RecordingLauncher launcher;
  SetLauncher(&launcher);
  // Without the mixer the buttons are not offered.
  setenv("PATH", bin.path().c_str(), 1);
  Open([&](SDlgOptionMore&) {
    EXPECT_FALSE(driver_->Find(L"btn_open_speaker_sys") && driver_->Find(L"btn_open_speaker_sys")->IsVisible(TRUE));
  });
  const fs::path mixer = bin.path() / "pavucontrol";
  // The temporary stream is closed at the end of this statement, before the file is made
  // executable. The stub only has to be found on PATH, as the launcher set above records the
  // calls.
  std::ofstream(mixer) << "#!/bin/sh\n";
  fs::permissions(mixer, fs::perms::owner_all);
  Open([&](SDlgOptionMore&) {
    ASSERT_TRUE(Click(L"btn_open_speaker_sys"));
    // While it starts, the buttons wait and a second click starts nothing.
    EXPECT_TRUE(driver_->Find(L"btn_open_speaker_sys")->IsDisabled(TRUE));
    EXPECT_TRUE(driver_->Find(L"btn_open_micro_sys")->IsDisabled(TRUE));
    // Both buttons are disabled during the start, so these clicks must add no call to the one
    // already recorded.
    Click(L"btn_open_speaker_sys");
    Click(L"btn_open_micro_sys");
    EXPECT_EQ(launcher.Calls().size(), 1u);
    // Moves the test clock past the waiting time, after which the buttons work again.
    driver_->AdvanceTime(SOUI::TIMER_SOUND_PANEL_STARTING_MS);
    EXPECT_FALSE(driver_->Find(L"btn_open_micro_sys")->IsDisabled(TRUE));
    ASSERT_TRUE(Click(L"btn_open_micro_sys"));
  });
  // PATH and the launcher are restored before the assertions below, because a failed ASSERT leaves
  // the test at once. The launcher is a local object and must not stay installed after it is gone.
  setenv("PATH", savedPath.c_str(), 1);
  SetLauncher(nullptr);
  const auto calls = launcher.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "spawn");
  EXPECT_EQ(fs::path(calls[0].target), mixer);
  // The speaker button opens the mixer with tab 3 and the microphone button with tab 4, in the
  // order of the clicks.
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"--tab=3"});
  EXPECT_EQ(calls[1].args, std::vector<std::string>{"--tab=4"});
}

}  // namespace
