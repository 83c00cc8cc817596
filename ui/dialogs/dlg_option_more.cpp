// The settings dialog: its frame (opening, closing, event dispatch), the
// general page and the default tags. The device page is in
// dlg_option_more_devices.cpp, optimisation and hot keys in
// dlg_option_more_hotkeys.cpp.
#include "ui/dialogs/dlg_option_more.h"

#include "app/autorun.h"
#include "app/bll_main.h"
#include "app/file_output_argument.h"
#include "app/usage_stats.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/sprogress.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "ui/controls/action_failure.h"
#include "ui/controls/combo_box_ex.h"
#include "ui/controls/ctrl_edit_ex.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/dlg_file_sel.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/event_routes.h"
#include "ui/controls/hot_key_ctrl_ex.h"
#include "ui/controls/os_classes.h"
#include "ui/controls/tab_ctrl_ex.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/output_folder.h"
#include "ui/dialogs/split_interval.h"

namespace SOUI {

namespace {

const wchar_t* Name(int index) { return CtrlNameTable[index]; }

// Each row pairs a control's index with the style class given to it at initialisation. Several
// controls may share one class, as the four hot-key tips do, so changing that class changes all of
// them.
constexpr OsClass kOsClasses[] = {
    {CtrlName::win_setting_box, L"os_cls_win_setting_box"},
    {CtrlName::win_setting_line, L"os_cls_win_setting_line"},
    {CtrlName::win_setting_folder_tip, L"os_cls_win_setting_folder_tip"},
    {CtrlName::edit_path, L"os_cls_win_setting_folder_edit"},
    {CtrlName::check_newDir, L"os_cls_win_setting_newfile_tip"},
    {CtrlName::win_setting_timesave_tip, L"os_cls_win_setting_timesave_tip"},
    {CtrlName::win_volume_line, L"os_cls_win_volume_line"},
    {CtrlName::win_speak_tip, L"os_cls_win_speak_tip"},
    {CtrlName::win_micro_tip, L"os_cls_win_micro_tip"},
    {CtrlName::win_speak_left, L"os_cls_win_volume_speak_left"},
    {CtrlName::win_micro_left, L"os_cls_win_volume_micro_left"},
    {CtrlName::win_speak_cbx_box, L"os_cls_win_speak_cbx_box"},
    {CtrlName::win_micro_cbx_box, L"os_cls_win_micro_cbx_box"},
    {CtrlName::win_speak_right, L"os_cls_win_imcro_right_box"},
    {CtrlName::win_micro_right, L"os_cls_win_imcro_right_box"},
    {CtrlName::btn_test_speaker, L"os_cls_btn_sound_setting"},
    {CtrlName::btn_test_micro, L"os_cls_btn_sound_setting"},
    {CtrlName::btn_open_speaker_sys, L"os_cls_btn_sound_setting"},
    {CtrlName::btn_open_micro_sys, L"os_cls_btn_sound_setting"},
    {CtrlName::win_effect_line, L"os_cls_win_effect_line"},
    {CtrlName::win_effect_box, L"os_cls_win_effect_box"},
    {CtrlName::check_microAgc, L"os_cls_win_effect_check2"},
    {CtrlName::win_hotkey_line, L"os_cls_win_hotkey_line"},
    {CtrlName::win_hotkey_tip, L"os_cls_win_hotkey_tipbox"},
    {CtrlName::win_hot_tip1, L"os_cls_win_hotkey_tip"},
    {CtrlName::win_hot_tip2, L"os_cls_win_hotkey_tip"},
    {CtrlName::win_hot_tip3, L"os_cls_win_hotkey_tip"},
    {CtrlName::win_hot_tip4, L"os_cls_win_hotkey_tip"},
    {CtrlName::win_hotkey_edit, L"os_cls_win_hotkey_editbox"},
    {CtrlName::hk_startMain, L"os_cls_win_hotkey_edit"},
    {CtrlName::hk_startRecord, L"os_cls_win_hotkey_edit"},
    {CtrlName::hk_pauseRecord, L"os_cls_win_hotkey_edit"},
    {CtrlName::hk_showFlow, L"os_cls_win_hotkey_edit"},
    {CtrlName::win_id3_line, L"os_cls_win_id3_line"},
    {CtrlName::win_id3_tip, L"os_cls_win_id3_tips"},
    {CtrlName::win_id3_tip_title, L"os_cls_win_id3_tip"},
    {CtrlName::win_id3_tip_author, L"os_cls_win_id3_tip"},
    {CtrlName::win_id3_tip_genre, L"os_cls_win_id3_tip"},
    {CtrlName::win_id3_tip_album, L"os_cls_win_id3_tip"},
    {CtrlName::win_id3_tip_year, L"os_cls_win_id3_tip"},
    {CtrlName::win_id3_edit, L"os_cls_win_id3_edits"},
    {CtrlName::edit_title, L"os_cls_win_id3_edit"},
    {CtrlName::edit_artist, L"os_cls_win_id3_edit"},
    {CtrlName::edit_genre, L"os_cls_win_id3_edit"},
    {CtrlName::edit_album, L"os_cls_win_id3_edit"},
    {CtrlName::edit_year, L"os_cls_win_id3_edit"},
};

}  // namespace

// argOutput is kept as a pointer, and the pages write through it as the user edits. There is no
// separate apply step and nothing to roll back on closing. With a null pointer, the parts that
// depend on it are skipped.
SDlgOptionMore::SDlgOptionMore(const wchar_t* layoutName, CTestDev* testDev, CArgOutput* argOutput)
    : SDlgBase(layoutName), m_pTestDev(testDev), m_pArgOutput(argOutput) {}

SDlgOptionMore::~SDlgOptionMore() {
  // The device-list threads end before the window they post to is gone; the
  // test engine's destructor ends its level thread the same way.
  if (m_pDeviceWatch) m_pDeviceWatch->Stop();
  if (m_pTestDev) m_pTestDev->Stop();
}

CBllMain& SDlgOptionMore::Hub() const { return *CBllMain::GetInstance(); }

INT_PTR SDlgOptionMore::Show(HWND parent) {
  CBllMain& hub = *CBllMain::GetInstance();
  IViewMain* view = hub.m_pViewMain.load();
  INT_PTR code;
  {
    // The dialog gets the address of the hub's own output settings, so its edits are live at once
    // and the hub's settings must outlive it.
    SDlgOptionMore dlg(L"LAYOUT:dlg_option_more", new CTestDev, &hub.m_files.outputArgument.args);
    // Declared after the dialog, so it is destroyed before it: the slot holds the address of
    // dlg.m_hWnd, which must still exist when the slot is released. The enclosing block ends both
    // before the main view takes up its device watching again.
    CModalSlotScope slot(view, ModalSlot::Settings, &dlg.m_hWnd);
    code = dlg.DoModal(parent);
  }
  // The dialog had the device changes while it ran.
  if (view) {
    view->WatchDevices();
    // Changes that came while the dialog was open did not go to the main window, so it is sent the
    // present list once instead of waiting for the next change.
    PostDeviceList(view->GetMainHwnd(), hub.GetDeviceList());
  }
  return code;
}

BOOL SDlgOptionMore::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                          DWORD msgMapID) {
  // Messages of other maps go straight to the base. In map 0 the dialog consumes its device, test
  // and closing messages, while initialisation and destruction are passed on after its own part is
  // done.
  if (msgMapID == 0) {
    switch (msg) {
      case WM_INITDIALOG:
        OnInitDialog();
        break;  // not handled: the base starts its own work too
      case WM_CLOSE:
        CloseStep();
        lResult = 0;
        return TRUE;
      case WM_DEVICE_LIST:
        OnDeviceList(wParam);
        lResult = 0;
        return TRUE;
      case WM_TESTDEV_PEAK:
        OnTestDevPeak(wParam);
        lResult = 0;
        return TRUE;
      case WM_TESTDEV_DONE:
        OnTestDevDone();
        lResult = 0;
        return TRUE;
      case WM_TIMER:
        // Both timers are used as one-shots: each is killed on its first tick, before its work.
        // The test may have ended by itself before the tick, hence the check of m_bSpeakerTesting.
        if (wParam == TIMER_STOP_SPEAKER_TEST) {
          KillTimer(TIMER_STOP_SPEAKER_TEST);
          if (m_bSpeakerTesting) StopSpeakerTest();
          lResult = 0;
          return TRUE;
        }
        if (wParam == TIMER_SOUND_PANEL_STARTING) {
          KillTimer(TIMER_SOUND_PANEL_STARTING);
          ShowSoundPanelStarting(false);
          lResult = 0;
          return TRUE;
        }
        // A timer with another id is not the dialog's own and goes on to the base.
        break;
      case WM_DESTROY:
        // Nothing may post here once the window is gone.
        KillTimer(TIMER_STOP_SPEAKER_TEST);
        KillTimer(TIMER_SOUND_PANEL_STARTING);
        // The watch and the test engine are stopped here and again in the destructor, so Stop has
        // to accept a second call. The engine loses its notify window only after it has stopped,
        // when it has no more levels to report.
        if (m_pDeviceWatch) m_pDeviceWatch->Stop();
        if (m_pTestDev) {
          m_pTestDev->Stop();
          m_pTestDev->SetNotifyWindow(nullptr);
        }
        break;
      default:
        break;
    }
  }
  return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

BOOL SDlgOptionMore::OnEvent(EventArgs* evt) {
  using D = SDlgOptionMore;
  // The table is static and shared by all instances, so its handlers capture nothing and receive
  // the dialog as an argument. A sender that is not an SWindow becomes null in the dynamic_cast,
  // which OnCheckClicked and OnId3TextChanged test for.
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_close}, [](D& d, EventArgs*) { d.CloseStep(); }},
      {EventCmd::EventID, {CtrlName::btn_open}, [](D& d, EventArgs*) { d.OpenOutputFolder(); }},
      {EventCmd::EventID, {CtrlName::btn_select}, [](D& d, EventArgs*) { d.SelectOutputFolder(); }},
      {EventCmd::EventID,
       {CtrlName::check_newDir, CtrlName::check_split, CtrlName::check_autoOpen, CtrlName::check_showFlowDesktop,
        CtrlName::check_showFlowRecording, CtrlName::check_microNs, CtrlName::check_microAgc,
        CtrlName::check_SpeakerAgc},
       [](D& d, EventArgs* e) { d.OnCheckClicked(dynamic_cast<SWindow*>(e->sender)); }},
      {EventCmd::EventID, {CtrlName::btn_open_speaker_sys, CtrlName::btn_open_micro_sys},
       [](D& d, EventArgs* e) { d.OpenSystemSoundPanel(dynamic_cast<SWindow*>(e->sender)); }},
      {EventCmd::EventID, {CtrlName::btn_test_speaker}, [](D& d, EventArgs*) { d.OnTestSpeaker(); }},
      {EventCmd::EventID, {CtrlName::btn_test_micro}, [](D& d, EventArgs*) { d.OnTestMicro(); }},
      {EventCBSelChange::EventID, {CtrlName::cbx_mic}, [](D& d, EventArgs*) { d.OnMicSelChanged(); }},
      {EventCBSelChange::EventID, {CtrlName::cbx_speaker}, [](D& d, EventArgs*) { d.OnSpeakerSelChanged(); }},
      {EventSetHotKey::EventID,
       {CtrlName::hk_startMain, CtrlName::hk_startRecord, CtrlName::hk_pauseRecord, CtrlName::hk_showFlow},
       [](D& d, EventArgs* e) { d.OnHotKeyChanged(static_cast<EventSetHotKey*>(e)); }},
      {EventRENotify::EventID,
       {CtrlName::edit_title, CtrlName::edit_artist, CtrlName::edit_album, CtrlName::edit_year, CtrlName::edit_genre},
       [](D& d, EventArgs* e) { d.OnId3TextChanged(dynamic_cast<SWindow*>(e->sender)); }},
      {EventRENotify::EventID, {CtrlName::edit_duration}, [](D& d, EventArgs*) { d.OnSplitTimeChanged(); }},
  };
  // Of the edits' notifications only the text changes are the dialog's.
  const bool textChange =
      evt->GetID() != EventRENotify::EventID || static_cast<EventRENotify*>(evt)->iNotify == EN_CHANGE;
  // For events other than EventRENotify textChange is true by its first half, and the cast in the
  // second half is not evaluated. An edit notification other than EN_CHANGE skips the routes and
  // goes to the base.
  if (textChange && RouteEvent(*this, evt, kRoutes)) return TRUE;
  return SHostDialog::OnEvent(evt);
}

// ---------------------------------------------------------------- opening and closing

void SDlgOptionMore::OnInitDialog() {
  // The engine is handed a function that captures this dialog, so it must not call it once the
  // dialog is gone; stopping it at WM_DESTROY and in the destructor sees to that.
  if (m_pTestDev) {
    m_pTestDev->SetNotifyWindow(m_hWnd);
    m_pTestDev->SetDeviceListSource([this] { return CopyDevices(); });
  }

  // A control that the layout lacks leaves its pointer null, so code that uses these members has
  // to test them first.
  m_pTabMain = FindChildByName2<STabCtrlEx>(Name(CtrlName::tab_main));
  m_pEditPath = FindChildByName2<SCtrlEditEx>(Name(CtrlName::edit_path));
  m_pBtnSelect = FindChildByName(Name(CtrlName::btn_select));
  m_pBtnOpen = FindChildByName(Name(CtrlName::btn_open));
  m_pCheckNewDir = FindChildByName(Name(CtrlName::check_newDir));
  m_pCheckSplit = FindChildByName(Name(CtrlName::check_split));
  m_pEditDuration = FindChildByName2<SCtrlEditEx>(Name(CtrlName::edit_duration));
  m_pCheckShowFlowDesktop = FindChildByName(Name(CtrlName::check_showFlowDesktop));
  m_pCheckShowFlowRecording = FindChildByName(Name(CtrlName::check_showFlowRecording));
  m_pCheckAutoOpen = FindChildByName(Name(CtrlName::check_autoOpen));
  m_pCbxSpeaker = FindChildByName2<SComboBoxEx>(Name(CtrlName::cbx_speaker));
  m_pCbxMic = FindChildByName2<SComboBoxEx>(Name(CtrlName::cbx_mic));
  m_pProgSpeaker = FindChildByName2<SProgress>(Name(CtrlName::prog_test_speaker));
  m_pProgMic = FindChildByName2<SProgress>(Name(CtrlName::prog_test_micro));
  m_pBtnTestSpeaker = FindChildByName(Name(CtrlName::btn_test_speaker));
  m_pBtnTestMic = FindChildByName(Name(CtrlName::btn_test_micro));
  m_pBtnSpeakerSys = FindChildByName(Name(CtrlName::btn_open_speaker_sys));
  m_pBtnMicSys = FindChildByName(Name(CtrlName::btn_open_micro_sys));
  m_pCheckMicNs = FindChildByName(Name(CtrlName::check_microNs));
  m_pCheckMicAgc = FindChildByName(Name(CtrlName::check_microAgc));
  m_pCheckSpeakerAgc = FindChildByName(Name(CtrlName::check_SpeakerAgc));
  // The array is indexed by the hot key's own id, so a new hot key needs both an id within the
  // array's size and a line here.
  m_pHotKeys[ID_HOTKEY_OPEN_MAIN] = FindChildByName2<SHotKeyCtrlEx>(Name(CtrlName::hk_startMain));
  m_pHotKeys[ID_HOTKEY_START_STOP] = FindChildByName2<SHotKeyCtrlEx>(Name(CtrlName::hk_startRecord));
  m_pHotKeys[ID_HOTKEY_PAUSE] = FindChildByName2<SHotKeyCtrlEx>(Name(CtrlName::hk_pauseRecord));
  m_pHotKeys[ID_HOTKEY_SHOW_FLOW] = FindChildByName2<SHotKeyCtrlEx>(Name(CtrlName::hk_showFlow));
  m_pEditTitle = FindChildByName2<SCtrlEditEx>(Name(CtrlName::edit_title));
  m_pEditArtist = FindChildByName2<SCtrlEditEx>(Name(CtrlName::edit_artist));
  m_pEditGenre = FindChildByName2<SCtrlEditEx>(Name(CtrlName::edit_genre));
  m_pEditAlbum = FindChildByName2<SCtrlEditEx>(Name(CtrlName::edit_album));
  m_pEditYear = FindChildByName2<SCtrlEditEx>(Name(CtrlName::edit_year));

  ApplyOsClasses();
  ShowEffectChecks();

  CFileMoreSetting& more = Hub().m_files.moreSetting;
  if (m_pArgOutput) {
    // The clamped value is written back, so the edit and the setting agree from the start. Its
    // text is also remembered, because OnSplitTimeChanged hands the last good text to the parser
    // along with what was typed.
    m_pArgOutput->splitMs = ClampStoredSplitMs(m_pArgOutput->splitMs);
    m_strSplitText = SplitMsText(m_pArgOutput->splitMs).c_str();
    SetEditText(m_pEditDuration, m_strSplitText);
    if (m_pCheckSplit) m_pCheckSplit->SetCheck(m_pArgOutput->splitOn);
  }
  if (m_pCheckAutoOpen) m_pCheckAutoOpen->SetCheck(more.autoOpen != 0);
  if (m_pCheckShowFlowDesktop) m_pCheckShowFlowDesktop->SetCheck(more.showFlowDesktop != 0);
  if (m_pCheckShowFlowRecording) m_pCheckShowFlowRecording->SetCheck(more.showFlowRecording != 0);
  if (m_pCheckNewDir) m_pCheckNewDir->SetCheck(more.newFolder != 0);

  if (m_pArgOutput && m_pArgOutput->outputDir.empty()) {
    // Never an empty (relative) folder: the desktop, else the default one.
    m_pArgOutput->outputDir = GetDesktopDir();
    if (m_pArgOutput->outputDir.empty()) m_pArgOutput->outputDir = DefaultOutputDir();
  }
  // Comes after the empty folder has been replaced, so the edit shows the folder that will really
  // be used.
  ShowOutputFolder();

  InitDevices();
  ShowHotKeys();

  if (m_pArgOutput) {
    const std::pair<SCtrlEditEx*, const std::wstring*> tags[] = {
        {m_pEditTitle, &m_pArgOutput->id3Title}, {m_pEditArtist, &m_pArgOutput->id3Artist},
        {m_pEditAlbum, &m_pArgOutput->id3Album}, {m_pEditGenre, &m_pArgOutput->id3Genre},
        {m_pEditYear, &m_pArgOutput->id3Year},
    };
    for (auto [edit, value] : tags) {
      if (!edit) continue;
      // SetEditText mutes the change event, and OnId3TextChanged, which normally refreshes the
      // tool tip, then returns early. The tip is therefore set by hand.
      SetEditText(edit, value->c_str());
      edit->SetToolTipText(value->c_str());
    }
    // Starting from the stored year, a refused keystroke gives it back
    // rather than emptying it.
    m_strYearText = m_pArgOutput->id3Year.c_str();
  }

  if (m_pEditPath) {
    // An empty selection at 0 puts the caret before the first character, with none of the path
    // selected.
    m_pEditPath->SetFocus();
    m_pEditPath->SetSel(0, 0);
  }
  // Set last: until then OnSplitTimeChanged and OnId3TextChanged return at once, so filling the
  // controls cannot write half-initialised values back into the settings.
  m_bInited = 1;
}

void SDlgOptionMore::ApplyOsClasses() {
  // The qualified name is needed: inside the class, an unqualified ApplyOsClasses would find this
  // member and not the namespace function that takes the table.
  SOUI::ApplyOsClasses(GetRoot(), kOsClasses);
  for (SComboBoxEx* combo : {m_pCbxSpeaker, m_pCbxMic})
    if (combo) combo->SetAttribute(L"size", L"140dp,32dp");
}

// The shared way out for the close button and WM_CLOSE. The settings already hold every edit by
// now, so this reports and saves them; closing does not mean discarding.
void SDlgOptionMore::CloseStep() {
  CBllMain& hub = Hub();
  if (m_pArgOutput) ReportSettingsStats(hub.m_files.moreSetting, *m_pArgOutput);
  // Written now, not only at exit: a crash later keeps what was set here.
  hub.m_files.outputArgument.Save();
  hub.m_files.moreSetting.Save();
  EndDialog(ID_DLG_CLOSE);
}

void SDlgOptionMore::ShowTip(const SStringW& text) {
  SMyDlgTipChina tip;
  tip.SetTitle(Tr(L"提示")).SetOkText(Tr(L"确认"));
  tip.AddTipText(text);
  tip.DoModal();
}

// Sets a text without its change being taken for typing. A counter, not a flag, keeps nested calls
// balanced. It relies on the change event arriving inside SetWindowText: one delivered later would
// find the counter back at zero and be handled as user input.
void SDlgOptionMore::SetEditText(SWindow* edit, const SStringW& text) {
  if (!edit) return;
  ++m_muteEditEvents;
  edit->SetWindowText(text.c_str());
  --m_muteEditEvents;
}

// ---------------------------------------------------------------- general page

void SDlgOptionMore::ShowOutputFolder() {
  // Also called after each change of the folder by the chooser or the new-folder check, so the
  // edit and its tip follow the setting.
  if (!m_pEditPath || !m_pArgOutput) return;
  SetEditText(m_pEditPath, m_pArgOutput->outputDir.c_str());
  m_pEditPath->SetToolTipText(m_pArgOutput->outputDir.c_str());
  m_pEditPath->SetSel(0, 0);
}

void SDlgOptionMore::SelectOutputFolder() {
  if (!m_pArgOutput) return;
  CDlgFileSel chooser;
  chooser.SetExtraOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR);
  // Where the shell's chooser would open, on the folder picked last, which
  // is the output folder; GTK's own first page is an empty "Recent".
  chooser.SetStartFolder(m_pArgOutput->outputDir);
  // Cancelling, or a chooser that returns no path, leaves the current folder as it was.
  if (chooser.Show(m_hWnd) != DLG_FILESEL_CHOSEN || chooser.GetResults().empty()) return;
  const bool newDir = m_pCheckNewDir && m_pCheckNewDir->IsChecked();
  // The state of the new-folder check goes into the result, so the folder tested and stored below
  // may differ from the one picked.
  const std::wstring folder = ChosenOutputFolder(chooser.GetResults().front(), newDir);
  // Found out now rather than when a recording fails to start.
  if (!PrepareOutputFolder(folder)) {
    ShowTip(Tr(L"所选目录无法创建或写入，请更换输出目录"));
    return;
  }
  // Assigned only after the folder has been prepared, so a refused choice keeps the old one. This
  // changes memory alone; the file is written by the next check click or on closing.
  m_pArgOutput->outputDir = folder;
  ShowOutputFolder();
}

void SDlgOptionMore::OpenOutputFolder() {
  if (m_pEditPath) m_pEditPath->KillFocus();
  if (!m_pArgOutput) return;
  const std::wstring& folder = m_pArgOutput->outputDir;
  // The folder is created if need be before it is opened, so one that is set but not yet on disk
  // still opens. The message appears when no folder is set or creating it fails.
  if (folder.empty() || !CreateDirectoryPath(folder)) {
    ShowTip(Tr(L"当前路径不存在，请更换输出目录"));
    return;
  }
  std::string error;
  if (!GetLauncher().OpenPath(ToFsPath(folder), &error))
    TellActionFailed(m_hWnd, L"无法打开文件夹", L"没有可以打开文件夹的程序（文件管理器）。", error);
}

// One handler serves eight checks and tells them apart by control name. The five general ones are
// handled here; the noise and gain checks fall through to OnEffectCheck. A check added to the
// route but not given a branch would end up there too.
void SDlgOptionMore::OnCheckClicked(SWindow* sender) {
  if (!sender) return;
  const SStringW& name = sender->GetName();
  const bool on = sender->IsChecked();
  CFileMoreSetting& more = Hub().m_files.moreSetting;
  if (name == Name(CtrlName::check_autoOpen)) {
    more.autoOpen = on ? 1 : 0;
    SetAutoStart(on);
  } else if (name == Name(CtrlName::check_newDir)) {
    more.newFolder = on ? 1 : 0;
    if (m_pArgOutput) {
      // Ticking the check rewrites the current folder at once and unticking reverses it, so the
      // edit is refreshed to match.
      m_pArgOutput->outputDir =
          on ? AddProductFolder(m_pArgOutput->outputDir) : RemoveProductFolder(m_pArgOutput->outputDir);
      ShowOutputFolder();
    }
  } else if (name == Name(CtrlName::check_showFlowDesktop)) {
    more.showFlowDesktop = on ? 1 : 0;
    // The pointer is loaded once into a local, so the null test and the call see the same value.
    if (IViewMain* view = Hub().m_pViewMain.load()) view->ShowFlowBall(on ? SW_SHOW : SW_HIDE);
    if (m_pEditPath) m_pEditPath->KillFocus();
    if (m_pEditDuration) m_pEditDuration->KillFocus();
  } else if (name == Name(CtrlName::check_showFlowRecording)) {
    more.showFlowRecording = on ? 1 : 0;
  } else if (name == Name(CtrlName::check_split)) {
    if (m_pArgOutput) m_pArgOutput->splitOn = on;
  } else {
    OnEffectCheck(sender);
  }
  // Writes the output settings alone, whichever check was clicked. The values kept in moreSetting,
  // such as autoOpen, are saved by CloseStep.
  Hub().m_files.outputArgument.Save();
}

void SDlgOptionMore::OnSplitTimeChanged() {
  if (!m_bInited || m_muteEditEvents || !m_pEditDuration || !m_pArgOutput) return;
  const std::wstring typed = m_pEditDuration->GetWindowText().c_str();
  const CSplitTextChange change = ParseSplitText(typed, m_strSplitText.c_str());
  // The edit is rewritten only when the parser corrected the text; otherwise the caret would be
  // disturbed at each keystroke. The rewrite is muted, so it does not come back here.
  if (change.shown != typed) SetEditText(m_pEditDuration, change.shown.c_str());
  // When the parser says not to remember a text, the earlier one stays as the fallback for the
  // next change, while splitMs is still taken from this result.
  if (change.remember) m_strSplitText = change.shown.c_str();
  m_pArgOutput->splitMs = change.splitMs;
}

// Title, artist, album and genre go into the settings as typed, at each change. The year passes a
// check first, and id3Year receives just the last accepted text: with "2024" accepted, a refused
// entry puts "2024" back in the edit and leaves the setting at "2024".
void SDlgOptionMore::OnId3TextChanged(SWindow* sender) {
  if (!m_bInited || m_muteEditEvents || !sender || !m_pArgOutput) return;
  const SStringW& name = sender->GetName();
  const std::wstring text = sender->GetWindowText().c_str();
  if (name == Name(CtrlName::edit_title)) m_pArgOutput->id3Title = text;
  else if (name == Name(CtrlName::edit_artist)) m_pArgOutput->id3Artist = text;
  else if (name == Name(CtrlName::edit_album)) m_pArgOutput->id3Album = text;
  else if (name == Name(CtrlName::edit_genre)) m_pArgOutput->id3Genre = text;
  else if (name == Name(CtrlName::edit_year)) {
    if (IsYearTextAccepted(text)) {
      m_strYearText = text.c_str();
    } else {
      SetEditText(sender, m_strYearText);
    }
    m_pArgOutput->id3Year = m_strYearText.c_str();
  }
  // Read again from the control and not taken from text, because a refused year has just been
  // replaced in the edit.
  sender->SetToolTipText(sender->GetWindowText().c_str());
}

}  // namespace SOUI
