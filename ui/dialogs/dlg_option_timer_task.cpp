/*
 * Runs the scheduled-task editor: it fills the controls from the shared defaults, turns the
 * entries into a task window and hands that to the task manager. The recording settings are edited
 * on a private copy, while the mode goes into the shared defaults as soon as it changes, and
 * saving reads it from there. Each change of a duration edit passes through a filter that
 * remembers the last accepted text. Saving checks name, length, start and clashes in turn and
 * stops at the first failure with a message. Closing writes length, mode and settings back to the
 * defaults and unbinds the list before the dialog ends.
 */
#include "ui/dialogs/dlg_option_timer_task.h"

#include <cwctype>

#include "app/bll_main.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/scombobox.h"
#include "platform/kit/sedit.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "ui/controls/action_failure.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/date_time_picker_ex.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/event_routes.h"
#include "ui/controls/os_classes.h"
#include "ui/controls/smclistview_ex.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/adapter_timer_list.h"
#include "ui/dialogs/task_duration.h"

namespace SOUI {

namespace {

const wchar_t* Name(int index) { return CtrlNameTable[index]; }

constexpr int kModeOnce = 0;
constexpr int kModeEveryDay = 1;
// One tick is 100 nanoseconds, the unit in which Save compares start, end and current time.
constexpr std::int64_t kTicksPerSecond = 10000000;

constexpr OsClass kOsClasses[] = {
    {CtrlName::rb_mic, L"os_cls_txt_rdo"},
    {CtrlName::rb_speaker, L"os_cls_txt_rdo"},
    {CtrlName::win_onetwobox, L"os_cls_timertask_win_onetwobox"},
    {CtrlName::win_time_threebox, L"os_cls_win_timetask_threebox"},
    {CtrlName::win_fourbox, L"os_cls_win_fourbox"},
    {CtrlName::win_tm_tb00, L"os_cls_txt_time_decribe_01"},
    {CtrlName::win_tm_tb01, L"os_cls_txt_time_decribe_02"},
    {CtrlName::win_tm_tb02, L"os_cls_txt_time_decribe_03"},
    {CtrlName::win_tm_tb03, L"os_cls_txt_time_decribe_04"},
    {CtrlName::win_tm_tb04, L"os_cls_txt_time_decribe_05"},
    {CtrlName::win_txt_tb00, L"os_cls_txt_time_decribe"},
    {CtrlName::win_txt_tb01, L"os_cls_txt_time_decribe"},
    {CtrlName::win_txt_tb02, L"os_cls_txt_time_decribe"},
    {CtrlName::win_txt_tb03, L"os_cls_txt_time_decribe"},
    {CtrlName::win_txt_tb04, L"os_cls_txt_time_decribe4"},
};

// Empty text counts as blank too. The ideographic space, common in Chinese input, is tested by
// itself because what iswspace accepts depends on the locale.
bool IsBlank(const SStringW& text) {
  for (wchar_t c : text)
    if (!std::iswspace(static_cast<wint_t>(c)) && c != L'\x3000') return false;
  return true;
}

// The same instant to the millisecond.
bool SameStart(const SYSTEMTIME& a, const SYSTEMTIME& b) { return LocalTimeTicks(a) == LocalTimeTicks(b); }

}  // namespace

SDlgOptionTimerTask::SDlgOptionTimerTask(const wchar_t* layoutName) : SDlgBase(layoutName) {}

// Gives up the reference held since LoadDefaults created the adapter. It is null if the dialog was
// never initialised or its layout has no list.
SDlgOptionTimerTask::~SDlgOptionTimerTask() {
  if (m_pAdapter) m_pAdapter->Release();
}

CBllMain& SDlgOptionTimerTask::Hub() const { return *CBllMain::GetInstance(); }

CFileOtptionTimertask& SDlgOptionTimerTask::Defaults() const { return Hub().m_files.timerTaskDefaults; }

// The settings are copied, so edits on the panel reach the defaults only through Save or Cancel.
// The slot is declared after the dialog and therefore ends first, while the window handle it
// points to still exists.
INT_PTR SDlgOptionTimerTask::Show(HWND parent) {
  CBllMain& hub = *CBllMain::GetInstance();
  SDlgOptionTimerTask dlg(L"LAYOUT:dlg_option_timerTask");
  dlg.m_task.args = hub.m_files.timerTaskDefaults.args;
  CModalSlotScope slot(hub.m_pViewMain.load(), ModalSlot::TimerTask, &dlg.m_hWnd);
  return dlg.DoModal(parent);
}

BOOL SDlgOptionTimerTask::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                               DWORD msgMapID) {
  if (msgMapID == 0) {
    switch (msg) {
      case WM_INITDIALOG:
        OnInitDialog();
        break;  // not handled: the base starts its own work too
      case WM_CLOSE:
        Cancel();
        lResult = 0;
        return TRUE;
      case WM_DESTROY:
        // A window that goes without a cancel still leaves the shared list
        // data with no pointer back into it.
        if (m_pLvTask) m_pLvTask->SetAdapter(nullptr);
        m_pLvTask = nullptr;
        break;
      case WM_TIMERTASK_REFRESH:
        RefreshList();
        lResult = 0;
        return TRUE;
      default:
        break;
    }
  }
  return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
}

BOOL SDlgOptionTimerTask::OnEvent(EventArgs* evt) {
  using D = SDlgOptionTimerTask;
  static const EventRoute<D> kRoutes[] = {
      {EventCmd::EventID, {CtrlName::btn_close, CtrlName::btn_no}, [](D& d, EventArgs*) { d.Cancel(); }},
      {EventCmd::EventID, {CtrlName::btn_ok}, [](D& d, EventArgs*) { d.Save(); }},
      {EventCmd::EventID, {CtrlName::link_log}, [](D& d, EventArgs*) { d.OpenLog(); }},
      {EventCmd::EventID, {CtrlName::btn_duration_up}, [](D& d, EventArgs*) { d.StepDuration(1); }},
      {EventCmd::EventID, {CtrlName::btn_duration_down}, [](D& d, EventArgs*) { d.StepDuration(-1); }},
      {EventCmd::EventID, {CtrlName::btn_remove}, [](D&, EventArgs*) {}},  // the list's adapter has it
      {EventRENotify::EventID,
       {CtrlName::edit_duration_hour, CtrlName::edit_duration_minute, CtrlName::edit_duration_second},
       [](D& d, EventArgs* e) {
         // The cast gives null for a sender that is no window, and the handler returns on null.
         d.OnDurationEditChanged(dynamic_cast<SWindow*>(e->sender), static_cast<EventRENotify*>(e)->iNotify);
       }},
      {EventCBSelChange::EventID, {CtrlName::cbb_mode}, [](D& d, EventArgs*) { d.OnModeChanged(); }},
  };
  if (RouteEvent(*this, evt, kRoutes)) return TRUE;
  return SHostDialog::OnEvent(evt);
}

// Cancel ends the modal loop with ID_DLG_CLOSE; the recalled code goes only to the caller of this
// method.
int SDlgOptionTimerTask::Recall() {
  Cancel();
  return ID_DLG_RECALLED;
}

// ---------------------------------------------------------------- opening

void SDlgOptionTimerTask::OnInitDialog() {
  m_pDtpStart = FindChildByName2<SDateTimePickerEx>(Name(CtrlName::dtp_start));
  m_pLinkLog = FindChildByName(Name(CtrlName::link_log));
  m_pCbbMode = FindChildByName2<SComboBox>(Name(CtrlName::cbb_mode));
  m_pEditName = FindChildByName(Name(CtrlName::edit_name));
  m_pEditHour = FindChildByName2<SEdit>(Name(CtrlName::edit_duration_hour));
  m_pEditMinute = FindChildByName2<SEdit>(Name(CtrlName::edit_duration_minute));
  m_pEditSecond = FindChildByName2<SEdit>(Name(CtrlName::edit_duration_second));
  m_pBtnDurationUp = FindChildByName(Name(CtrlName::btn_duration_up));
  m_pBtnDurationDown = FindChildByName(Name(CtrlName::btn_duration_down));
  m_pLvTask = FindChildByName2<SMCListViewEx>(Name(CtrlName::lv_task));

  ApplyOsClasses(GetRoot(), kOsClasses);
  if (m_pDtpStart) {
    // The calendar's months in the interface's language: English where the
    // language pack translates its week days.
    const bool english = Tr(L"日") != SStringW(L"日");
    m_pDtpStart->SetAttribute(L"bEnglish", english ? L"1" : L"0");
    m_pDtpStart->Invalidate();
  }
  m_partOutputArg.m_hPitchParent = m_hWnd;
  // Filling the controls can raise the same events as a user's edit. The flag is set only
  // afterwards, so the mode and duration handlers ignore whatever arrives during the filling.
  LoadDefaults();
  m_bInited = true;
}

void SDlgOptionTimerTask::LoadDefaults() {
  CFileOtptionTimertask& defaults = Defaults();
  if (m_pCbbMode) {
    m_pCbbMode->SetCurSel(-1);
    m_pCbbMode->ResetContent();
    m_pCbbMode->InsertItem(0, Tr(L"定时"), 0, kModeOnce);
    m_pCbbMode->InsertItem(1, Tr(L"每日"), 0, kModeEveryDay);
    // The positions match the order of the two inserts above. The handlers read the item data
    // instead, so they don't depend on that order.
    m_pCbbMode->SetCurSel(defaults.everyday ? 1 : 0);
  }

  if (m_pLvTask) {
    // Created once and kept until the destructor; a repeated load binds the same adapter again.
    if (!m_pAdapter) m_pAdapter = new CAdpaterTimerList(&Hub().m_adapterTimerList);
    m_pLvTask->SetAdapter(m_pAdapter);
    RefreshList();
  }

  if (m_pDtpStart) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // One hour ahead, so that the proposed start passes Save's check against the current time:
    // opened at 14:20, the dialog offers 15:20.
    m_pDtpStart->SetTime(AddSecondsToSystemTime(now, 3600));
    m_pDtpStart->Invalidate();
  }

  // Zero stands for no stored length. The replacement goes into the shared defaults themselves,
  // not just into the edits.
  if (defaults.durationMs == 0) defaults.durationMs = kDefaultTaskDurationMs;
  const CDurationFields fields = SplitDurationMs(defaults.durationMs);
  // The accepted texts are set before the edits show them, so the first change a user makes is
  // filtered against the values on screen.
  m_strHour = DurationFieldText(fields.hours).c_str();
  m_strMinute = DurationFieldText(fields.minutes).c_str();
  m_strSecond = DurationFieldText(fields.seconds).c_str();
  if (m_pEditHour) m_pEditHour->SetWindowText(m_strHour);
  if (m_pEditMinute) m_pEditMinute->SetWindowText(m_strMinute);
  if (m_pEditSecond) m_pEditSecond->SetWindowText(m_strSecond);

  UpdateLogLinkStyle();
  ResetTaskName();

  // The panel gets its host, root window, main view and settings before OnInit, which has to come
  // last. It works directly on m_task.args, so that member must stay in place while the panel is
  // in use.
  m_partOutputArg.m_pHost = this;
  m_partOutputArg.m_pPart = GetRoot();
  m_partOutputArg.m_pViewMain = Hub().m_pViewMain.load();
  m_partOutputArg.m_pArg = &m_task.args;
  m_partOutputArg.OnInit();
}

// The clock makes the name differ from one second to the next; the fields are padded with zeros,
// so 9:08:07 ends in "090807".
void SDlgOptionTimerTask::ResetTaskName() {
  if (!m_pEditName) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  m_pEditName->SetWindowText(FormatWString(L"Task-%02d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay,
                                           now.wHour, now.wMinute, now.wSecond)
                                 .c_str());
}

// The link stands out as long as the log has a last entry, whichever task wrote it.
void SDlgOptionTimerTask::UpdateLogLinkStyle() {
  if (!m_pLinkLog) return;
  const bool failed = !Hub().m_timerTaskMgr.GetLastLogEntry().empty();
  m_pLinkLog->SetAttribute(L"class", failed ? L"style.link.highlight" : L"style.link.normal");
}

void SDlgOptionTimerTask::RefreshList() {
  // Every bound view reads its rows again, this one repaints them all.
  Hub().m_adapterTimerList.Refresh();
  if (m_pAdapter) m_pAdapter->notifyDataSetInvalidated();
}

// ---------------------------------------------------------------- the length

std::int64_t SDlgOptionTimerTask::GetDurationMs() const {
  // An edit missing from the layout counts as empty text, so the other fields still reach the
  // conversion.
  auto text = [](SEdit* edit) { return edit ? std::wstring(edit->GetWindowText().c_str()) : std::wstring(); };
  return DurationMsOf(text(m_pEditHour), text(m_pEditMinute), text(m_pEditSecond));
}

// The new length is worked out from all three fields together, so a single missing edit makes the
// buttons do nothing.
void SDlgOptionTimerTask::StepDuration(int delta) {
  if (!m_pEditHour || !m_pEditMinute || !m_pEditSecond) return;
  const CDurationFields f =
      StepDurationFields(m_pEditHour->GetWindowText().c_str(), m_pEditMinute->GetWindowText().c_str(),
                         m_pEditSecond->GetWindowText().c_str(), delta);
  // Each text comes back as a change and meets its field's limit there.
  m_pEditHour->SetWindowText(DurationFieldText(f.hours).c_str());
  m_pEditMinute->SetWindowText(DurationFieldText(f.minutes).c_str());
  m_pEditSecond->SetWindowText(DurationFieldText(f.seconds).c_str());
}

// Checks a changed field against its own limit and the text last accepted there. Changes made by
// code come through here as well, since setting the text raises the same notification.
void SDlgOptionTimerTask::OnDurationEditChanged(SWindow* edit, int notifyCode) {
  if (!m_bInited || notifyCode != EN_CHANGE || !edit) return;
  SStringW* accepted = nullptr;
  // Minutes and seconds share this limit; only the hour field replaces it.
  int limit = kDurationMinuteLimit;
  if (edit == m_pEditHour) {
    accepted = &m_strHour;
    limit = kDurationHourLimit;
  } else if (edit == m_pEditMinute) {
    accepted = &m_strMinute;
  } else if (edit == m_pEditSecond) {
    accepted = &m_strSecond;
  } else {
    return;
  }
  const std::wstring text = edit->GetWindowText().c_str();
  // The accepted text is stored before the edit is corrected, because the correction calls this
  // method again. On that second pass the shown text has to equal the text in the edit, which ends
  // the recursion.
  const CDurationTextChange change = FilterDurationText(text, accepted->c_str(), limit);
  *accepted = change.accepted.c_str();
  // The text put back arrives here again and is accepted then.
  if (change.shown != text) edit->SetWindowText(change.shown.c_str());
}

// Save takes the mode from the defaults and not from the box, so each change must be stored at
// once. No selection (-1) counts as once.
void SDlgOptionTimerTask::OnModeChanged() {
  if (!m_bInited || !m_pCbbMode) return;
  const int sel = m_pCbbMode->GetCurSel();
  Defaults().everyday = sel >= 0 && m_pCbbMode->GetItemData(sel) == kModeEveryDay;
}

// ---------------------------------------------------------------- creating

void SDlgOptionTimerTask::ShowTip(const std::vector<SStringW>& lines) {
  SMyDlgTipChina tip(Tr(L"提示"), Tr(L"确定"), SStringW());
  for (const SStringW& line : lines)
    if (!line.IsEmpty()) tip.AddTipText(line);
  tip.DoModal(m_hWnd);
}

// Builds one line each for equal names, equal starts and overlapping times. With a new start of
// 10:00 and overlapping tasks A from 10:00 and B from 9:50, the start line names A, and the
// recording line names both.
std::vector<SStringW> SDlgOptionTimerTask::ConflictLines(const std::vector<CTimerDate>& sameName,
                                                         const std::vector<CTimerDate>& overlapping,
                                                         const SYSTEMTIME& start) {
  CTimertaskManager& tasks = Hub().m_timerTaskMgr;
  auto names = [&](const std::vector<CTimerDate>& windows, bool sameStartOnly) {
    SStringW joined;
    for (const CTimerDate& w : windows)
      if (!sameStartOnly || SameStart(w.start, start))
        joined += SStringW(L"【") + tasks.GetTask(w).name.c_str() + L"】";
    return joined;
  };
  // The result has three entries in a fixed order; a kind without a clash leaves an empty one,
  // which ShowTip drops.
  std::vector<SStringW> lines;
  const SStringW nameLine = names(sameName, false);
  const SStringW startLine = names(overlapping, true);
  const SStringW recordLine = names(overlapping, false);
  lines.push_back(nameLine.IsEmpty() ? SStringW() : Tr(L"任务名称与") + nameLine + Tr(L"冲突。"));
  lines.push_back(startLine.IsEmpty() ? SStringW() : Tr(L"开始时间与") + startLine + Tr(L"冲突。"));
  lines.push_back(recordLine.IsEmpty() ? SStringW() : Tr(L"录制时间与") + recordLine + Tr(L"冲突。"));
  return lines;
}

void SDlgOptionTimerTask::Save() {
  CFileOtptionTimertask& defaults = Defaults();
  // A copy, so a refused task leaves m_task as it was for the next try.
  CTimertaskInfo task(m_task);

  SYSTEMTIME now;
  GetLocalTime(&now);
  const SYSTEMTIME start = m_pDtpStart ? m_pDtpStart->GetTime() : now;
  // The last full second of the start's own day, which need not be today.
  SYSTEMTIME dayEnd = start;
  dayEnd.wHour = 23;
  dayEnd.wMinute = 59;
  dayEnd.wSecond = 59;
  dayEnd.wMilliseconds = 0;
  const std::int64_t durationMs = GetDurationMs();
  const std::int64_t startTicks = LocalTimeTicks(start);
  // Only whole seconds count, as the integer division comes first: 90,500 ms become 90 s, or
  // 900,000,000 ticks.
  const std::int64_t endTicks = startTicks + durationMs / 1000 * kTicksPerSecond;
  const SStringW name = m_pEditName ? m_pEditName->GetWindowText() : SStringW();

  // A name of blanks only would be a task the list shows without one.
  if (IsBlank(name)) {
    ShowTip({Tr(L"任务名字不能为空。")});
    if (m_pEditName) m_pEditName->SetFocus();
    return;
  }
  // A task of no length would start and end in the same moment and record
  // nothing.
  if (durationMs <= 0) {
    ShowTip({Tr(L"添加任务失败！"), Tr(L"定时任务的录制时长必须大于零。")});
    return;
  }
  // Both checks concern tasks that run once. An everyday task may have a start time that has
  // already passed today, and these checks also let it run past midnight.
  if (!defaults.everyday) {
    // A window that has begun would be refused by the scheduler: a start
    // of now is as late as one in the past.
    if (startTicks <= LocalTimeTicks(now)) {
      ShowTip({Tr(L"添加任务失败！"), Tr(L"定时任务的开始时间必须大于当前系统时间。")});
      return;
    }
    // Ending exactly at 23:59:59 is allowed. From 23:00:00 a length of 59:59 fits, while a full
    // hour ends at midnight and is refused.
    if (endTicks > LocalTimeTicks(dayEnd)) {
      ShowTip({Tr(L"添加任务失败！"), Tr(L"定时任务的任务时长不得超过当天日期。")});
      return;
    }
  }

  task.window.everyday = defaults.everyday ? 1 : 0;
  task.window.start = start;
  task.window.durationMs = durationMs;
  task.name = name.c_str();
  // The defaults take these settings even when a clash refuses the task.
  defaults.args = m_task.args;
  task.args = m_task.args;

  CTimertaskManager& tasks = Hub().m_timerTaskMgr;
  std::vector<CTimerDate> sameName, overlapping;
  // The manager fills both lists, and they are used only to explain the refusal; nothing has been
  // added at this point.
  if (tasks.HasConflict(task.window, task, &sameName, &overlapping)) {
    ShowTip(ConflictLines(sameName, overlapping, start));
    return;
  }
  CTimerDate window = task.window;
  const bool added = tasks.AddTask(&window, &task);
  // The list and the link are brought up to date before the result is looked at, so they are
  // current after a failed add too.
  RefreshList();
  UpdateLogLinkStyle();
  if (!added) {
    // The start passed meanwhile, or the scheduler would not take the
    // window: the entries stay for another try.
    ShowTip({Tr(L"添加任务失败！")});
    return;
  }
  // Only a successful add gets here. Without a fresh name, the next task would begin with the one
  // just taken and clash with it.
  ResetTaskName();
}

// ---------------------------------------------------------------- closing

void SDlgOptionTimerTask::Cancel() {
  CFileOtptionTimertask& defaults = Defaults();
  // The length must be read while the edits still exist, so this comes before EndDialog.
  defaults.durationMs = static_cast<int>(GetDurationMs());
  if (m_pCbbMode) {
    const int sel = m_pCbbMode->GetCurSel();
    // With the two modes the box holds, this gives the same answer as OnModeChanged; no selection
    // again means once.
    defaults.everyday = sel >= 0 && m_pCbbMode->GetItemData(sel) != kModeOnce;
  }
  defaults.args = m_task.args;
  // The list lets go of the adapter before the dialog ends, because the destructor releases it and
  // the shared list data outlives the dialog.
  if (m_pLvTask) m_pLvTask->SetAdapter(nullptr);
  EndDialog(ID_DLG_CLOSE);
}

// Does nothing when there is no log path. Otherwise the launcher is tried first, and only its
// failure leads to the question of which message fits; its error text goes along with either one.
void SDlgOptionTimerTask::OpenLog() {
  const std::wstring path = Hub().m_timerTaskMgr.GetLogPath();
  if (path.empty()) return;
  std::string error;
  if (GetLauncher().OpenPath(ToFsPath(path), &error)) return;
  // A text editor that runs in a terminal (vim, nano) is there, but no
  // terminal to run it in: that, not a missing editor, is what to mend.
  const std::string editor = GetLauncher().TerminalApplicationFor(ToFsPath(path));
  // A name here means that an editor is installed and needs a terminal, so the message names that
  // editor. An empty one leads to the general message below.
  if (!editor.empty()) {
    const SStringW why = TrFormat(L"打开文本文件的程序（%s）要在终端里运行，但没有找到终端程序。",
                                  Utf8ToUnicodeStr(editor).c_str());
    TellActionFailed(m_hWnd, L"无法打开错误日志", why.c_str(), error);
    return;
  }
  TellActionFailed(m_hWnd, L"无法打开错误日志", L"没有可以打开文本文件的程序（文本编辑器）。", error);
}

}  // namespace SOUI
