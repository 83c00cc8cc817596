/*
 * Drives the main window: user events, hot keys, menu commands, timers and messages from the
 * recorder, the device service and the task timer mostly end in calls on the shared hub, CBllMain.
 * OnInitDialog registers the window with those services, and CloseChildren and the destructor undo
 * it. Recording results arrive as messages in OnOutputResult, which updates the view and also
 * finishes an exit that Shutdown put off. Settings are edited in place in the hub, and the clock
 * timer saves them.
 */
#include "ui/shell/dlg_main.h"

#include <algorithm>

#include "app/bll_main.h"
#include "app/timer_task_host.h"
#include "app/usage_stats.h"
#include "audio/audio_device_service.h"
#include "audio/output_recorder.h"
#include "foundation/app_paths.h"
#include "foundation/main_thread_call.h"
#include "foundation/text_format.h"
#include "platform/desktop/hot_keys.h"
#include "platform/effects/qae.h"
#include "platform/kit/event_args.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"
#include "platform/os/window_timers.h"
#include "ui/controls/ctrl_audio.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/event_routes.h"
#include "ui/controls/mgr_dlg_recall.h"
#include "ui/controls/tr.h"
#include "ui/controls/window_front.h"
#include "ui/dialogs/dlg_filelist.h"
#include "ui/dialogs/dlg_option_more.h"
#include "ui/dialogs/dlg_option_timer_task.h"
#include "ui/dialogs/dlg_tip_close.h"
#include "ui/shell/dlg_flow.h"
#include "ui/shell/part_caption.h"
#include "ui/shell/shell_messages.h"

namespace SOUI {

namespace {

constexpr const wchar_t* kMicDefault = L"__device_in_capture_default";
constexpr const wchar_t* kRenderDefault = L"__device_in_render_default";

CBllMain& Hub() { return *CBllMain::GetInstance(); }

bool Is(const SStringW& name, int control) { return name == CtrlNameTable[control]; }

// Stores "volume_ratio" into the source's volume effect of the current settings.
void StoreVolume(bool systemSound, float ratio, bool asInt = false) {
  // Obtained and released in this function, so no early return may be put between the two.
  IAEArg* arg = QAE::__gnrArg();
  if (asInt)
    arg->SetInt(QAE::kArgVolumeRatio, static_cast<int>(ratio));
  else
    arg->SetFloat(QAE::kArgVolumeRatio, ratio);
  Hub().m_files.outputArgument.args.SetEffectArg(systemSound, AE_EFFECT_VOLUME, &arg, false, true);
  QAE::__releaseArg(&arg);
}

// A chosen device kept when the list has it by id and name, else the
// default device of its kind; none of the kind at all clears the choice.
void KeepDevice(std::wstring& id, std::wstring& name, int count, const wchar_t* fallback,
                const CDeviceList& devices) {
  if (count == 0) {
    id.clear();
    name.clear();
    return;
  }
  // Id and name must both match, so a renamed device or one that returned under a new id falls
  // back to the default. An empty name counts as not listed.
  const bool listed = !name.empty() && std::any_of(devices.begin(), devices.end(), [&](const auto& device) {
    if (!device) return false;
    const CqDevInfo info = device->GetInfo();
    return info.id == id && info.name == name;
  });
  if (listed) return;
  // An empty id together with the placeholder name marks the default device; running this again
  // gives the same pair.
  id.clear();
  name = fallback;
}

}  // namespace

SDlgMain::SDlgMain(const wchar_t* layoutName) : SViewMain(layoutName) {}

SDlgMain::~SDlgMain() {
  // The watch's threads post to this window only by its id; they end here.
  if (m_pDeviceWatch) m_pDeviceWatch->Stop();
  // HasInstance keeps the destructor from calling GetInstance when there is no hub. Each pointer
  // is cleared only if it still names this window, so one set by another window stays.
  if (CBllMain::HasInstance()) {
    CBllMain& hub = Hub();
    if (hub.m_pViewMain.load() == this) hub.m_pViewMain = nullptr;
    if (m_hWnd && hub.m_timerTaskMgr.mainWindow == m_hWnd) hub.m_timerTaskMgr.mainWindow = nullptr;
  }
  if (m_hWnd) CqAudioDevSrv::Instance().RemoveWindow(m_hWnd);
}

// Stays true during a pause: pausing has a flag of its own.
bool SDlgMain::IsRecording() const { return (Hub().m_recorder.state.load() & REC_STATE_RECORDING) != 0; }

// ------------------------------------------------------------- events

BOOL SDlgMain::OnEvent(EventArgs* evt) {
  using D = SDlgMain;
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_close}, [](D& d, EventArgs*) { d.OnClose(); }},
      {EventCmd::EventID, {CtrlName::btn_min}, [](D& d, EventArgs*) { d.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {EventCmd::EventID, {CtrlName::btn_max}, [](D& d, EventArgs*) { d.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }},
      {EventCmd::EventID, {CtrlName::btn_restore},
       [](D& d, EventArgs*) { d.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {EventCmd::EventID, {CtrlName::btn_start}, [](D& d, EventArgs*) { d.ToggleRecord(); }},
      {EventCmd::EventID, {CtrlName::btn_stop}, [](D& d, EventArgs*) { d.StopRecord(); }},
      {EventCmd::EventID, {CtrlName::btn_renwu}, [](D& d, EventArgs*) { d.ShowTimerTasks(); }},
      {EventCmd::EventID, {CtrlName::btn_set}, [](D& d, EventArgs*) { d.ShowSettings(); }},
      {EventCmd::EventID, {CtrlName::btn_filelist}, [](D& d, EventArgs*) { d.ShowFileListDlg(); }},
      {EventCmd::EventID, {CtrlName::btn_mic, CtrlName::btn_speak}, [](D& d, EventArgs* e) { d.ToggleMute(e); }},
      {EventSliderPos::EventID, {CtrlName::bar_mic, CtrlName::bar_speak},
       [](D& d, EventArgs* e) { d.OnVolumeSliderPos(e); }},
      {EventLButtonUp::EventID, {CtrlName::bar_mic, CtrlName::bar_speak},
       [](D& d, EventArgs* e) { d.OnVolumeSliderUp(e); }},
  };
  if (RouteEvent(*this, evt, kRoutes)) return TRUE;
  return SViewMain::OnEvent(evt);
}

void SDlgMain::ToggleRecord() {
  CBllMain& hub = Hub();
  COutputRecorder& recorder = hub.m_recorder;
  if (!IsRecording()) {
    hub.StartRecord(true);
    return;
  }
  recorder.SetPaused((recorder.state.load() & REC_STATE_PAUSED) == 0);
  UpdateRecordState(recorder, hub.m_files.moreSetting);
}

void SDlgMain::StopRecord() {
  CBllMain& hub = Hub();
  // A running recording shows its end when its final report arrives.
  if (!IsRecording()) UpdateRecordState(hub.m_recorder, hub.m_files.moreSetting);
  hub.m_bStartRequested = false;
  hub.m_recorder.Stop();
}

// A drag is stored in the settings and shown, but the recorder is told only on release, in
// OnVolumeSliderUp. Position 80 stands for a ratio of 0.8.
void SDlgMain::OnVolumeSliderPos(EventArgs* evt) {
  const float value = static_cast<float>(static_cast<EventSliderPos*>(evt)->nPos) / 100.0f;
  if (Is(evt->nameFrom, CtrlName::bar_mic)) {
    m_fMicVolume = value;
    StoreVolume(false, value);
  } else if (Is(evt->nameFrom, CtrlName::bar_speak)) {
    m_fSpeakerVolume = value;
    StoreVolume(true, value);
  }
  UpdateVolumeState(&Hub().m_files.outputArgument.args);
}

void SDlgMain::OnVolumeSliderUp(EventArgs* evt) {
  const bool mic = Is(evt->nameFrom, CtrlName::bar_mic);
  // Must come before the choices below, which take whatever is not the microphone as the system
  // sound.
  if (!mic && !Is(evt->nameFrom, CtrlName::bar_speak)) return;
  // The value the slider shows: a release without a move keeps it.
  SSliderBar* bar = mic ? m_pBarMic : m_pBarSpeak;
  float& member = mic ? m_fMicVolume : m_fSpeakerVolume;
  if (bar) member = static_cast<float>(bar->GetValue()) / 100.0f;
  Hub().m_recorder.SetVolume(member, mic ? 0 : 1);
  StoreVolume(!mic, member);
}

void SDlgMain::ToggleMute(EventArgs* evt) {
  const bool system = Is(evt->nameFrom, CtrlName::btn_speak);
  CArgOutput& args = Hub().m_files.outputArgument.args;
  const float now = VolumeOf(system ? args.speakerEffects : args.micEffects);
  // A switch between silence and full ratio: 0.6 becomes 0, and the next click gives 1, not 0.6.
  // The exact comparison with 0 works because muting writes exactly 0.
  const float next = now == 0.0f ? 1.0f : 0.0f;
  StoreVolume(system, next, next == 0.0f);
  // The running recording follows the switch at once.
  if (IsRecording()) Hub().m_recorder.SetVolume(next, system ? 1 : 0);
  UpdateVolumeState(&args);
}

void SDlgMain::ShowSettings() { SDlgOptionMore::Show(m_hWnd); }

void SDlgMain::ShowTimerTasks() { SDlgOptionTimerTask::Show(m_hWnd); }

// ------------------------------------------------------------- messages

BOOL SDlgMain::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD msgMapID) {
  if (msgMapID != 0) return FALSE;
  CBllMain& hub = Hub();
  // Modal loops inside a handler dispatch messages here too: each message
  // keeps its own flag.
  const int outer = m_bMsgHandled;
  m_bMsgHandled = 1;
  switch (msg) {
    case WM_INITDIALOG:
      lResult = OnInitDialog();
      break;
    case WM_CLOSE:
      OnClose();
      lResult = 0;
      break;
    case WM_SIZE:
      // The base sees the size first and, as the flag stays 1, is not called again below. The
      // buttons follow only once OnInitDialog has finished.
      SViewMain::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
      if (m_bInited) ShowMaxRestore(wParam);
      break;
    case WM_TIMER:
      // Exactly the clock: the kit's element timers carry ids of their own.
      if (wParam == TIMER_RECORD_CLOCK) {
        UpdateTimeText(hub.m_recorder);
        // Set again at each tick, because the delay to the next change of the text varies; the
        // same id replaces the running timer.
        SetTimer(TIMER_RECORD_CLOCK, ClockDelay(hub.m_recorder));
        // What the user changed here or in a dialog is on disk within a tick.
        hub.SaveChangedSettings();
        lResult = 0;
      } else {
        m_bMsgHandled = 0;
      }
      break;
    case WM_HOTKEY:
      switch (static_cast<int>(wParam)) {
        case ID_HOTKEY_OPEN_MAIN: BringWindowToFront(m_hWnd); break;
        // One key does both: the argument is true to start and false to stop.
        case ID_HOTKEY_START_STOP: hub.StartRecord(!IsRecording()); break;
        case ID_HOTKEY_PAUSE: hub.SetPause((hub.m_recorder.state.load() & REC_STATE_PAUSED) == 0); break;
        case ID_HOTKEY_SHOW_FLOW: ShowFlowWnd(!IsFlowBallShown()); break;
        default: break;
      }
      lResult = 0;
      break;
    case WM_COMMAND:
      // The range test relies on the command identifiers running from ID_CMD_SHOW_MAIN up to
      // ID_CMD_HIDE_FLOW. A nonzero high word means a control's notification or an accelerator and
      // goes to the base.
      if (HIWORD(wParam) != 0 || LOWORD(wParam) < ID_CMD_SHOW_MAIN || LOWORD(wParam) > ID_CMD_HIDE_FLOW) {
        m_bMsgHandled = 0;
        break;
      }
      switch (LOWORD(wParam)) {
        case ID_CMD_SHOW_MAIN: BringWindowToFront(m_hWnd); break;
        case ID_CMD_EXIT: RequestExit(); break;
        case ID_CMD_SHOW_FLOW: ShowFlowBall(SW_SHOW); break;
        case ID_CMD_HIDE_FLOW: ShowFlowBall(SW_HIDE); break;
        default: break;
      }
      lResult = 0;
      break;
    case WM_FLOW_COMMAND:
      switch (wParam) {
        case FLOW_CMD_STOP: StopRecord(); break;
        case FLOW_CMD_START_PAUSE: ToggleRecord(); break;
        case FLOW_CMD_EXIT: RequestExit(); break;
        case FLOW_CMD_HIDE_FLOW: ShowFlowBall(SW_HIDE); break;
        default: break;
      }
      lResult = E_NOTIMPL;
      break;
    case WM_OUTPUT_RESULT:
      lResult = OnOutputResult(lParam);
      break;
    case WM_DEVICE_LIST:
      // The message carries a list that TakeDeviceList hands over as owned, so it must be taken
      // once; null means there is nothing to do. Device choices are corrected before the view is
      // refreshed, and the ball gets only the count.
      if (std::unique_ptr<CDeviceList> list = TakeDeviceList(wParam)) {
        hub.SetDeviceList(*list);
        const int count = ValidateDevices(hub.m_files.outputArgument.args, *list);
        list.reset();
        UpdateRecordState(hub.m_recorder, hub.m_files.moreSetting);
        if (const HWND flow = GetFlowHwnd()) ::PostMessage(flow, WM_DEVICE_LIST, static_cast<WPARAM>(count), 0);
      }
      lResult = 0;
      break;
    case WM_TIMER_TASK:
      lResult = HandleTimerTaskMessage(hub, hub.m_timerTaskMgr, wParam, lParam);
      break;
    case WM_ENDSESSION:
      OnEndSession(wParam != 0);
      lResult = 1;
      break;
    default:
      m_bMsgHandled = 0;
      break;
  }
  // This message's flag is taken out before the outer one's is put back; a handler that set it to
  // 0 lets the base handle the message too.
  const int handled = m_bMsgHandled;
  m_bMsgHandled = outer;
  if (handled) return TRUE;
  return SViewMain::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

void SDlgMain::ShowMaxRestore(WPARAM sizeType) {
  SWindow* max = FindChildByName(CtrlNameTable[CtrlName::btn_max]);
  SWindow* restore = FindChildByName(CtrlNameTable[CtrlName::btn_restore]);
  if (!max || !restore) return;
  // Minimising matches neither branch, so the two buttons keep their state for when the window
  // comes back.
  if (sizeType == SIZE_MAXIMIZED) {
    restore->SetVisible(TRUE, TRUE);
    max->SetVisible(FALSE, TRUE);
  } else if (sizeType == SIZE_RESTORED) {
    restore->SetVisible(FALSE, TRUE);
    max->SetVisible(TRUE, TRUE);
  }
}

// The device list reaches the hub before the view is built from the settings, and the window is
// registered before the first state update. The timer is started here near the end, as
// UpdateRecordState sets it only once m_bInited is set.
int SDlgMain::OnInitDialog() {
  CBllMain& hub = Hub();
  CMainThreadDispatcher::GetInstance().SetTargetWindow(m_hWnd);
  WatchDevices();
  const CDeviceList devices = CqAudioDevSrv::Instance().GetDevices();
  hub.SetDeviceList(devices);
  CArgOutput& args = hub.m_files.outputArgument.args;
  hub.m_recorder.settings = args;
  CqAudioDevSrv::Instance().AddWindow(m_hWnd);
  hub.m_pViewMain = this;
  hub.m_timerTaskMgr.mainWindow = m_hWnd;
  hub.LoadTimerTasks();

  OnInitView(&args);
  UpdateVolumeState(&args);
  // Taken through VolumeSliderValue, so the members hold what the sliders show, not the raw stored
  // ratio.
  m_fMicVolume = static_cast<float>(VolumeSliderValue(VolumeOf(args.micEffects))) / 100.0f;
  m_fSpeakerVolume = static_cast<float>(VolumeSliderValue(VolumeOf(args.speakerEffects))) / 100.0f;
  UpdateRecordState(hub.m_recorder, hub.m_files.moreSetting);

  const int count = ValidateDevices(args, devices);
  if (const HWND flow = GetFlowHwnd()) ::PostMessage(flow, WM_DEVICE_LIST, static_cast<WPARAM>(count), 0);
  SetTimer(TIMER_RECORD_CLOCK, ClockDelay(hub.m_recorder));
  m_bInited = 1;
  m_bMsgHandled = 0;  // the base initialises too
  return 0;
}

void SDlgMain::WatchDevices() {
  // An exit already under way must not install a new callback.
  if (!m_hWnd || Hub().m_bExiting) return;
  if (!m_pDeviceWatch) m_pDeviceWatch = std::make_shared<CDeviceListWatch>(m_hWnd);
  CqAudioDevSrv::Instance().SetAfterRestartCallback(m_pDeviceWatch->Callback());
}

int SDlgMain::ValidateDevices(CArgOutput& args, const CDeviceList& devices) {
  const int mic = CBllMain::CountDevices(DEV_TYPE_MIC, devices);
  const int sys = CBllMain::CountDevices(DEV_TYPE_LOOPBACK, devices);
  KeepDevice(args.micId, args.micName, mic, kMicDefault, devices);
  KeepDevice(args.speakerId, args.speakerName, sys, kRenderDefault, devices);
  // The count tells whether the chosen source can record at all. In the remaining modes one kind
  // is enough: no microphone and two loopback devices give 2.
  switch (args.sourceMode) {
    case SOURCE_MODE_MIC: return mic;
    case SOURCE_MODE_SYSTEM: return sys;
    default: return std::max(mic, sys);
  }
}

void SDlgMain::UpdateRecordState(COutputRecorder& recorder, const CFileMoreSetting& more) {
  SViewMain::UpdateRecordState(recorder, more);
  // A recording started, paused or stopped: the next change of the text moved.
  if (m_bInited) SetTimer(TIMER_RECORD_CLOCK, ClockDelay(recorder));
}

UINT SDlgMain::ClockDelay(const COutputRecorder& recorder) {
  constexpr int64_t kAfterTheSecondMs = 30;
  const int state = recorder.state.load();
  const int64_t ms = recorder.elapsedMs.load();
  // Idle, paused or not yet counting: the text stands still, so a plain period is enough.
  if (!(state & REC_STATE_RECORDING) || (state & REC_STATE_PAUSED) || ms < 0) return TIMER_RECORD_CLOCK_MS;
  // The text rounds to the nearest second: it changes at each half past.
  const int64_t past = (ms + TIMER_RECORD_CLOCK_MS / 2) % TIMER_RECORD_CLOCK_MS;
  // With a period of 1000, 2700 ms elapsed gives past = 3200 % 1000 = 200 and a delay of 1000 -
  // 200 + 30 = 830. The extra 30 ms put the tick after the change of the text, not just before it.
  const int64_t delay = TIMER_RECORD_CLOCK_MS - past + kAfterTheSecondMs;
  // Due with the waveforms' next frame then: the clock's new text is drawn
  // in the wake-up and the picture the waveforms have anyway.
  const int64_t frame = SCtrlAudio::WAVE_FRAME_MS;
  const int64_t now = TimerClockNowMs();
  // Rounds the due time, not the delay, up to a multiple of the frame. With now = 1000, a delay of
  // 830 and a frame of 40, 1869 / 40 * 40 is 1840 in integers, so the timer gets 840.
  return static_cast<UINT>((now + delay + frame - 1) / frame * frame - now);
}

void SDlgMain::AddFileOnce(const std::wstring& path) { Hub().ListRecordedFileWhenLoaded(path); }

LRESULT SDlgMain::OnOutputResult(LPARAM lParam) {
  const std::unique_ptr<IOutputCall::COutputCallInfo> info = CBllMain::TakeOutputResult(lParam);
  if (!info) return 0;
  CBllMain& hub = Hub();
  // Event 2 is always the recording's last report; an encoder run that ended
  // without a file end only ends it when it carries a failure.
  const bool ended = info->event == IOutputCall::OUTPUT_EVENT_FINISHED ||
                     (info->event == IOutputCall::OUTPUT_EVENT_NONE && info->result != IOutputCall::OUTPUT_RESULT_OK);
  if (ended) {
    // A result of -1 is treated like a good end: the list opens and no error is shown.
    if (info->result == IOutputCall::OUTPUT_RESULT_OK || info->result == -1) {
      ShowFileListDlg();
    } else {
      // The recorder's text with the system's cause, then what it adds: the
      // file or folder, the device and why, what was kept, the room.
      std::vector<std::wstring> lines =
          ResultLines(*info, [](const std::wstring& source) { return std::wstring(Tr(source.c_str()).c_str()); });
      // (Not known while the list is still being read: the line is left out.)
      if (!info->keptPath.empty() && hub.m_files.recordFiles.IsLoaded() &&
          hub.m_files.recordFiles.Find(info->keptPath) >= 0)
        lines.push_back(Tr(L"该文件已在录制文件列表中").c_str());
      const std::wstring detail = FormatWString(WidePrintfFormat(Tr(L"错误详情：%s").c_str()).c_str(),
                                                lines.empty() ? L"" : lines.front().c_str());
      // The first line goes into the detail text and the rest follow one by one from index 1.
      // DoModal runs a message loop of its own, so other messages can be handled before the code
      // after it runs.
      SMyDlgTipChina tip;
      tip.SetTitle(Tr(L"提示")).SetOkText(Tr(L"确认")).SetCancelText(Tr(L"取消"));
      tip.AddTipText(Tr(L"录制过程出现异常！")).AddTipText(detail.c_str());
      for (size_t i = 1; i < lines.size(); ++i) tip.AddTipText(lines[i].c_str());
      tip.DoModal(CMgrDlgRecall::GetInstance()->GetTopVisibleWindow());
    }
    ReportRecordStats(hub.m_recorder.settings, hub.m_files.moreSetting, *info);
    // The ball a recording showed goes again when it is not wanted on the desktop.
    if (hub.m_files.moreSetting.showFlowDesktop == 0) ::PostMessage(m_hWnd, WM_FLOW_COMMAND, FLOW_CMD_HIDE_FLOW, 0);
    m_bRecordingEnded = 1;
  } else if (info->event == IOutputCall::OUTPUT_EVENT_FILE_DONE && info->result == IOutputCall::OUTPUT_RESULT_OK) {
    // A finished file is listed but does not end the recording: further reports may follow, and
    // m_bRecordingEnded stays as it was.
    AddFileOnce(info->path);
    m_bFileAdded = 1;
  }
  // An exit waits for the recording's end, whether or not its last file came.
  if (m_bExitPending && m_bRecordingEnded)
    CloseChildren();
  else
    UpdateRecordState(hub.m_recorder, hub.m_files.moreSetting);
  return 0;
}

void SDlgMain::OnEndSession(bool ending) {
  if (!ending) return;  // only asked, then cancelled: the recording goes on
  CBllMain& hub = Hub();
  // Set first, so that WatchDevices installs nothing more from here on.
  hub.m_bExiting = true;
  hub.m_timerTaskMgr.SaveTasks(GetTimerTaskXmlPath());
  // Must be read before StopRecord, after which it no longer tells whether a file was being
  // written.
  const bool recording = IsRecording();
  StopRecord();  // joins: the file is complete
  // The file is listed here directly, as the end report is a message that may not be handled any
  // more.
  if (recording) AddFileOnce(hub.m_recorder.settings.outputDir + hub.m_recorder.settings.fileName);
  // Nothing else may save the settings when the session takes the process.
  hub.SaveSettings();
}

// ------------------------------------------------------------- closing and exit

bool SDlgMain::ConfirmExitWhileRecording() {
  SMyDlgTipChina tip;
  tip.m_bEditLines = false;
  tip.SetTitle(Tr(L"提示")).SetOkText(Tr(L"确定")).SetCancelText(Tr(L"取消"));
  tip.AddTipText(Tr(L"软件正在录制中，您确定要关闭吗？"));
  tip.AddTipTextEx(Tr(L"当前录制的内容将自动保存"), L"#AFAFAF", L"");
  // Any answer but OK keeps the recording going.
  return tip.DoModal() == ID_DLG_OK;
}

void SDlgMain::OnClose() {
  CFileMoreSetting& more = Hub().m_files.moreSetting;
  if (m_pCaption && m_pCaption->IsUpdaterStarted()) {
    // The updater takes over: nothing is asked, but a running recording
    // still ends with its last file in the list.
    Shutdown();
    return;
  }
  if (more.showCloseTip) {
    SDlgTipClose reminder;
    reminder.LoadChoice(more);
    // The choice is stored first because closeHide, read next, may be changed by it; a false
    // result drops the close.
    if (!reminder.StoreChoice(reminder.DoModal(m_hWnd), more)) return;
  }
  if (more.closeHide) {
    ::PostMessage(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  }
  if (IsRecording() && !ConfirmExitWhileRecording()) return;
  Shutdown();
}

// An explicit exit from a menu: unlike OnClose it skips the close reminder and the option to hide,
// and asks only about a running recording.
void SDlgMain::RequestExit() {
  if (IsRecording() && !ConfirmExitWhileRecording()) return;
  Shutdown();
}

void SDlgMain::Shutdown() {
  CBllMain& hub = Hub();
  hub.m_bExiting = true;
  // Walked from the back, so the last entry is recalled first. The local copy keeps the iterators
  // valid should a recall change the manager's list.
  const std::vector<IDlgRecall*> open = CMgrDlgRecall::GetInstance()->ModalWindows();
  for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->Recall();
  const bool recording = IsRecording();
  if (recording) {
    // Cleared before StopRecord, so the flags describe this last recording and its final report
    // finds the exit pending.
    m_bRecordingEnded = 0;
    m_bFileAdded = 0;
    m_bExitPending = 1;
  }
  // Hot keys go first, so none can start a recording while the exit waits for the last report.
  RegisterHotKeys(hub.m_files.moreSetting.hotKeys, false);
  // A recording first reports its end (OnOutputResult finishes the exit).
  if (recording)
    StopRecord();
  else
    CloseChildren();
}

void SDlgMain::CloseChildren() {
  CBllMain& hub = Hub();
  KillTimer(TIMER_RECORD_CLOCK);
  hub.m_adapterFileList.m_recommend.CloseLinkedDialog();
  // SendMessage waits until each dialog has handled its close, so what a dialog does on closing is
  // over before its slot is cleared.
  for (ModalSlot slot : {ModalSlot::Settings, ModalSlot::Pitch, ModalSlot::TimerTask}) {
    if (const HWND dialog = GetModalSlotHwnd(slot)) ::SendMessage(dialog, WM_CLOSE, 0, 0);
    SetModalSlot(slot, nullptr);
  }
  CqAudioDevSrv::Instance().RemoveWindow(m_hWnd);
  if (m_pDeviceWatch) m_pDeviceWatch->Stop();
  if (m_pDlgFilelist && m_pDlgFilelist->m_hWnd) ::SendMessage(m_pDlgFilelist->m_hWnd, WM_CLOSE, 0, 0);
  // Destroyed directly: a WM_CLOSE would only hide the ball.
  if (m_pDlgFlow && m_pDlgFlow->m_hWnd) m_pDlgFlow->DestroyWindow();
  PostQuitMessage(0);
}

}  // namespace SOUI
