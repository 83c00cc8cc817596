// The settings dialog's sound page: the speaker (the loopback of an output)
// and the microphone the next recording uses, kept valid across device
// changes, and the device tests with their level bars.
#include <glib.h>

#include <filesystem>

#include "app/bll_main.h"
#include "audio/audio_device_service.h"
#include "audio/device_notifier.h"
#include "foundation/text_codec.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/sprogress.h"
#include "platform/kit/win_api.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "ui/controls/action_failure.h"
#include "ui/controls/combo_box_ex.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/dlg_option_more.h"

namespace SOUI {

namespace {

// A device of the hub's list that the combo of `type` lists.
bool IsListed(const CqDevInfo& info, int type) { return info.type == type && info.inChannels >= 1; }

// The first device of `type` (and `channels` of that direction) with this id;
// its name, or "" when there is none.
std::wstring NameOfDevice(const CDeviceList& devices, int type, const std::wstring& id) {
  for (const auto& device : devices) {
    if (!device) continue;
    const CqDevInfo info = device->GetInfo();
    // No channel test here, unlike IsListed, so the device tests can also look up plain outputs by
    // their id.
    if (info.type == type && info.id == id) return info.name;
  }
  return {};
}

// The mixer's tabs: its output devices and its input devices.
constexpr const char* kPanelOutputs = "--tab=3";
constexpr const char* kPanelInputs = "--tab=4";

}  // namespace

// The state is a set of bits: only the recording bit is tested, whatever else is set beside it.
bool SDlgOptionMore::IsRecording() const { return (Hub().m_recorder.state.load() & REC_STATE_RECORDING) != 0; }

// The callers walk one local copy, so an index into it stays good for the whole walk even when the
// hub's list is replaced.
CDeviceList SDlgOptionMore::CopyDevices() const { return Hub().GetDeviceList(); }

std::wstring SDlgOptionMore::FindSoundPanelProgram() {
  gchar* found = g_find_program_in_path("pavucontrol");
  const std::wstring path = found ? Utf8ToUnicodeStr(found) : L"";
  // GLib allocated the string, so it is freed here, after the conversion has made its own copy;
  // g_free accepts the null of a program that was not found.
  g_free(found);
  return path;
}

// Needs the dialog's window, since the watch reports to m_hWnd. The watch is registered before the
// list is read, so a change during the filling is still reported.
void SDlgOptionMore::InitDevices() {
  CBllMain& hub = Hub();
  // The device changes come here while the dialog runs; the opener gives
  // them back to the main window afterwards.
  m_pDeviceWatch = std::make_shared<CDeviceListWatch>(m_hWnd);
  CqAudioDevSrv::Instance().SetAfterRestartCallback(m_pDeviceWatch->Callback());
  // Only an empty hub list is fetched from the service. This comes before the next two calls
  // because both read the hub's list.
  if (CopyDevices().empty()) hub.SetDeviceList(CqAudioDevSrv::Instance().GetDevices());
  FillDeviceCombos();
  PrepareTestClips();

  m_soundPanel = FindSoundPanelProgram();
  for (SWindow* button : {m_pBtnSpeakerSys, m_pBtnMicSys})
    if (button && m_soundPanel.empty()) button->SetVisible(FALSE);
}

// The stored names and ids go in by reference, so a fill can write the default into the recording
// settings. The buttons come last because they depend on the none flags set by the two fills.
void SDlgOptionMore::FillDeviceCombos() {
  if (!m_pArgOutput) return;
  FillDeviceCombo(m_pCbxMic, DEV_TYPE_MIC, m_pArgOutput->micName, m_pArgOutput->micId, m_bMicNone,
                  kDeviceInCaptureDefault);
  FillDeviceCombo(m_pCbxSpeaker, DEV_TYPE_LOOPBACK, m_pArgOutput->speakerName, m_pArgOutput->speakerId,
                  m_bSpeakerNone, kDeviceInRenderDefault);
  UpdateTestButtons();
}

// Rebuilds one combo from the hub's list and selects the stored device again. Devices are added
// first and the default entry is put before them afterwards, so the item numbers collected in the
// loop are one too low at the end.
void SDlgOptionMore::FillDeviceCombo(SComboBoxEx* combo, int type, std::wstring& name, std::wstring& id, int& none,
                                     const wchar_t* defaultName) {
  if (!combo) return;
  if (combo->IsDroppedDown()) combo->CloseUp();
  combo->SetCurSel(-1);
  combo->ResetContent();

  // The stored device: the entry with its id and name, else the first with
  // its name (two devices may share a name).
  const CDeviceList devices = CopyDevices();
  int byName = -1, byId = -1;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!devices[i]) continue;
    const CqDevInfo info = devices[i]->GetInfo();
    if (!IsListed(info, type)) continue;
    // The item data is the device's index in the hub's list, by which OnDeviceSelChanged finds it
    // again. It fits only that list, so a new list needs a new fill.
    const int item = combo->AddString(info.name.c_str(), 0, static_cast<LPARAM>(i));
    if (info.name != name) continue;
    if (byName < 0) byName = item;
    if (byId < 0 && !id.empty() && info.id == id) byId = item;
  }
  // Example: two devices named "Mic" are items 0 and 1, and the stored id is that of the second.
  // byName is 0, byId is 1, so 1 wins; with an id that matches neither, the first "Mic" is taken.
  const int found = byId >= 0 ? byId : byName;

  if (combo->GetCount() == 0) {
    // Nothing to choose: the stored device stays for when it comes back.
    none = 1;
    // The placeholder carries -1, which is no list index, and remains the combo's single entry;
    // OnDeviceSelChanged knows it by that count.
    combo->InsertItem(0, Tr(L"无可用设备").c_str(), 0, -1);
    combo->SetCurSel(0);
    combo->SetToolTipText(Tr(L"无可用设备").c_str());
    return;
  }
  none = 0;
  combo->InsertItem(0, Tr(L"系统默认").c_str(), 0, -1);
  // Settings without a device name get the default's name, and a leftover id is dropped so that it
  // can't point to some other device.
  if (name.empty()) {
    id.clear();
    name = defaultName;
  }
  // A stored device missing from the list shows the default entry, but its name and id are left as
  // they are, so a later fill can select it again.
  if (name == defaultName || found < 0) {
    combo->SetCurSel(0);
  } else {
    // The default entry inserted at 0 moved each device down by one: a match at item 1 is now item
    // 2.
    combo->SetCurSel(found + 1);
  }
  combo->SetToolTipText(combo->GetWindowText().c_str());
}

// Goes by input channels and not by type, so loopbacks and microphones both get a clip made for
// their id.
void SDlgOptionMore::PrepareTestClips() {
  if (!m_pTestDev || !m_pArgOutput) return;
  for (const auto& device : CopyDevices()) {
    if (!device) continue;
    const CqDevInfo info = device->GetInfo();
    if (info.inChannels > 0) m_pTestDev->PrepareClip(m_pArgOutput->testClipPath, info.id);
  }
}

void SDlgOptionMore::OnSpeakerSelChanged() {
  if (!m_pArgOutput) return;
  OnDeviceSelChanged(m_pCbxSpeaker, DEV_TYPE_LOOPBACK, m_pArgOutput->speakerName, m_pArgOutput->speakerId,
                     kDeviceInRenderDefault);
}

void SDlgOptionMore::OnMicSelChanged() {
  if (!m_pArgOutput) return;
  OnDeviceSelChanged(m_pCbxMic, DEV_TYPE_MIC, m_pArgOutput->micName, m_pArgOutput->micId,
                     kDeviceInCaptureDefault);
}

// Writes the user's choice into the recording settings through `name` and `id`. When no device
// fits, for instance with the "no device" placeholder, both keep their old values.
void SDlgOptionMore::OnDeviceSelChanged(SComboBoxEx* combo, int type, std::wstring& name, std::wstring& id,
                                        const wchar_t* defaultName) {
  if (!combo) return;
  combo->SetToolTipText(combo->GetWindowText().c_str());
  const int sel = combo->GetCurSel();
  const std::wstring text = sel >= 0 ? combo->GetLBText(sel).c_str() : L"";
  // A running test still uses the device chosen before, so it ends here; a test of the other
  // direction goes on.
  if (text != name) {
    if (type == DEV_TYPE_LOOPBACK && m_bSpeakerTesting) StopSpeakerTest();
    if (type == DEV_TYPE_MIC && m_bMicTesting) StopMicTest();
  }
  // Entry 0 means the system default only when devices follow it. With a count of 1 it is the
  // placeholder, which must not overwrite the stored device.
  if (combo->GetCount() > 1 && sel == 0) {
    id.clear();
    name = defaultName;
    return;
  }
  // The chosen entry itself, so the second of two same-named devices keeps
  // its own id; by name when the entry is none of the list's.
  const CDeviceList devices = CopyDevices();
  const LPARAM data = sel >= 0 ? combo->GetItemData(sel) : -1;
  // The index may come from a list the hub has since replaced, so range, type and name are checked
  // before the entry is believed.
  if (data >= 0 && static_cast<size_t>(data) < devices.size() && devices[data]) {
    const CqDevInfo info = devices[data]->GetInfo();
    if (IsListed(info, type) && info.name == text) {
      id = info.id;
      name = info.name;
      return;
    }
  }
  for (const auto& device : devices) {
    if (!device) continue;
    const CqDevInfo info = device->GetInfo();
    if (IsListed(info, type) && info.name == text) {
      id = info.id;
      name = info.name;
      return;
    }
  }
}

void SDlgOptionMore::UpdateTestButtons() {
  // Both are enabled first, so a button disabled for want of a device comes back once a fill finds
  // one.
  for (SWindow* button : {m_pBtnTestSpeaker, m_pBtnTestMic})
    if (button) button->SetAttribute(L"enable", L"1");
  if (m_pBtnTestSpeaker && m_bSpeakerNone) m_pBtnTestSpeaker->SetAttribute(L"enable", L"0");
  if (m_pBtnTestMic && m_bMicNone) m_pBtnTestMic->SetAttribute(L"enable", L"0");
}

void SDlgOptionMore::OnTestSpeaker() {
  if (IsRecording()) {
    ShowTip(Tr(L"软件正在录制中，请先停止录制后再使用检测语音声音功能"));
    return;
  }
  // Both tests run on the one CTestDev, and the level messages don't say whose they are, so only
  // one test may run at a time.
  if (m_bMicTesting) StopMicTest();
  if (m_bSpeakerTesting) StopSpeakerTest();
  else StartSpeakerTest();
}

void SDlgOptionMore::StartSpeakerTest() {
  if (!m_pTestDev || !m_pArgOutput) return;
  std::wstring id = m_pArgOutput->speakerId;
  // The default is looked up at each start and kept in a local, so the test follows the system's
  // present default while the settings still say "default".
  if (id.empty() && m_pArgOutput->speakerName == kDeviceInRenderDefault) id = GetDefaultEndpointId(0);
  m_pTestDev->PrepareClip(m_pArgOutput->testClipPath, id);
  const CDeviceList devices = CopyDevices();
  // One id is looked up under two types: the loopback entry names what is captured, the output
  // entry what is played on.
  std::wstring loopbackName = NameOfDevice(devices, DEV_TYPE_LOOPBACK, id);
  if (loopbackName.empty()) loopbackName = m_pArgOutput->speakerName;
  const std::wstring outputName = NameOfDevice(devices, DEV_TYPE_OUTPUT, id);

  // Capture starts before the clip, so the level bar doesn't miss its beginning.
  if (!m_pTestDev->StartCaptureTest(id, loopbackName, DEV_TYPE_LOOPBACK, SOURCE_SYSTEM)) return;
  if (!m_pTestDev->PlayTestClip(id, outputName)) {
    MessageBoxW(nullptr, Tr(L"试听扬声器参数有误，请重新启动").c_str(), nullptr, MB_OK);
    // The capture is already running at this point and has to be ended, though the testing flag is
    // not set yet.
    StopSpeakerTest();
    return;
  }
  // Set only when capture and playback both run; until then OnTestDevPeak finds no bar for this
  // test.
  m_bSpeakerTesting = 1;
  if (m_pBtnTestSpeaker) m_pBtnTestSpeaker->SetWindowText(Tr(L"停止检测").c_str());
}

void SDlgOptionMore::OnTestMicro() {
  if (IsRecording()) {
    ShowTip(Tr(L"软件正在录制中，请先停止录制后再使用检测语音声音功能"));
    return;
  }
  if (m_bSpeakerTesting) StopSpeakerTest();
  if (m_bMicTesting) {
    StopMicTest();
    return;
  }
  if (!m_pTestDev || !m_pArgOutput) return;
  const CDeviceList devices = CopyDevices();
  std::wstring micId = m_pArgOutput->micId;
  if (micId.empty() && m_pArgOutput->micName == kDeviceInCaptureDefault) micId = GetDefaultEndpointId(1);
  std::wstring micName = NameOfDevice(devices, DEV_TYPE_MIC, micId);
  if (micName.empty()) micName = m_pArgOutput->micName;
  // The microphone is heard on the system's default output, not on the speaker chosen in the
  // dialog.
  const std::wstring outId = GetDefaultEndpointId(0);
  const std::wstring outName = NameOfDevice(devices, DEV_TYPE_OUTPUT, outId);

  if (!m_pTestDev->StartMonitor(outId, outName)) return;
  if (!m_pTestDev->StartCaptureTest(micId, micName, DEV_TYPE_MIC, SOURCE_MIC)) {
    MessageBoxW(nullptr, Tr(L"试听麦克风参数有误，请重新启动").c_str(), Tr(L"提示").c_str(), MB_OK);
    // Ends the monitor started just before, which would otherwise run on without a capture.
    StopMicTest();
    return;
  }
  m_bMicTesting = 1;
  if (m_pBtnTestMic) m_pBtnTestMic->SetWindowText(Tr(L"停止检测").c_str());
}

void SDlgOptionMore::StopSpeakerTest() {
  if (m_pTestDev) m_pTestDev->Stop();
  // A timer still pending from this run could otherwise fire within its 300 ms and end a test
  // started in the meantime.
  KillTimer(TIMER_STOP_SPEAKER_TEST);
  if (m_pBtnTestSpeaker) m_pBtnTestSpeaker->SetWindowText(Tr(L"检测扬声器").c_str());
  SendMessage(WM_TESTDEV_PEAK, 0, 0);  // the bar goes back while the flag still says whose it is
  m_bSpeakerTesting = 0;
}

void SDlgOptionMore::StopMicTest() {
  if (m_pTestDev) m_pTestDev->Stop();
  if (m_pBtnTestMic) m_pBtnTestMic->SetWindowText(Tr(L"检测麦克风").c_str());
  // Sent, not posted: the handler has set the bar to 0 before the flag is cleared on the next
  // line.
  SendMessage(WM_TESTDEV_PEAK, 0, 0);
  m_bMicTesting = 0;
}

void SDlgOptionMore::OnTestDevPeak(WPARAM wParam) {
  // Turns a 16-bit peak into a percentage, cut to a whole number: 32767 gives 100, 16384 gives 50,
  // and anything below 328 gives 0.
  const int level = static_cast<int>(static_cast<unsigned>(wParam) / 32767.0 * 100);
  // A level that arrives when no test is running has no bar and is dropped.
  SProgress* bar = m_bSpeakerTesting ? m_pProgSpeaker : m_bMicTesting ? m_pProgMic : nullptr;
  if (!bar) return;
  bar->SetValue(level);
  bar->Invalidate();
}

void SDlgOptionMore::OnTestDevDone() {
  // The stop waits for the timer instead of happening here; a message that arrives after the user
  // stopped the test starts no timer.
  if (m_bSpeakerTesting) SetTimer(TIMER_STOP_SPEAKER_TEST, TIMER_STOP_SPEAKER_TEST_MS);
}

void SDlgOptionMore::OnDeviceList(WPARAM wParam) {
  // Taken before anything else, so the list carried by the message has an owner on each way out.
  // The tests end even when there is no list.
  std::unique_ptr<CDeviceList> devices = TakeDeviceList(wParam);
  if (m_bMicTesting) StopMicTest();
  if (m_bSpeakerTesting) StopSpeakerTest();
  if (!devices) return;
  // The hub gets the list before the combos are filled, since the fill reads it from there and
  // stores indexes into it.
  Hub().SetDeviceList(*devices);
  FillDeviceCombos();
}

void SDlgOptionMore::OpenSystemSoundPanel(SWindow* sender) {
  // One start at a time: the mixer takes seconds to show on a busy machine.
  if (!sender || m_soundPanel.empty() || m_bSoundPanelStarting) return;
  const bool outputs = sender->GetName() == CtrlNameTable[CtrlName::btn_open_speaker_sys];
  std::string error;
  if (!GetLauncher().Spawn(std::filesystem::path(UnicodeToUtf8Str(m_soundPanel)), {outputs ? kPanelOutputs : kPanelInputs},
                           &error)) {
    // A failed start leaves the starting flag unset, so the buttons stay usable for another try.
    TellActionFailed(m_hWnd, L"无法打开系统声音设置", L"系统的声音设置程序无法启动。", error);
    return;
  }
  ShowSoundPanelStarting(true);
  SetTimer(TIMER_SOUND_PANEL_STARTING, TIMER_SOUND_PANEL_STARTING_MS);
}

void SDlgOptionMore::ShowSoundPanelStarting(bool starting) {
  m_bSoundPanelStarting = starting;
  for (int name : {CtrlName::btn_open_speaker_sys, CtrlName::btn_open_micro_sys})
    if (SWindow* button = FindChildByName(CtrlNameTable[name])) button->EnableWindow(!starting, TRUE);
  // The pointer is set on the root, so it applies to the page as a whole; the empty value takes
  // the busy pointer away again.
  if (GetRoot()) GetRoot()->SetAttribute(L"cursor", starting ? L"appstarting" : L"");
  // The pointer changes where it stands, not at its next move.
  POINT pt{};
  if (SOUI::GetCursorPos(&pt) && SOUI::ScreenToClient(m_hWnd, &pt)) UpdateCursor(CPoint(pt.x, pt.y));
}

}  // namespace SOUI
