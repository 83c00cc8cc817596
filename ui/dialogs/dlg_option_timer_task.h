#pragma once
// "定时任务": the scheduled-task editor. The upper half edits one new task
// (name, start, once or every day, length, and the task's own recording
// settings on the output-argument panel); the lower half lists every
// scheduled task with a remove button per row, and a link opens the log of
// tasks that failed to run.
//
// "创建" checks the entries and hands the task to the hub's task manager;
// the dialog stays open for the next one. Every way of closing keeps the
// mode, the length and the recording settings as the defaults of the next
// visit (the hub writes them at exit).
#include <cstdint>
#include <string>
#include <vector>

#include "app/timertask_info.h"
#include "platform/kit/event_args.h"
#include "ui/controls/dlg_base.h"
#include "ui/dialogs/part_output_arg.h"

class CBllMain;
class CFileOtptionTimertask;

namespace SOUI {

class CAdpaterTimerList;
class SComboBox;
class SDateTimePickerEx;
class SEdit;
class SMCListViewEx;

// The dialog's own refresh request: the list reads its rows again.
constexpr UINT WM_TIMERTASK_REFRESH = WM_USER + 1;

class SDlgOptionTimerTask : public SDlgBase {
 public:
  explicit SDlgOptionTimerTask(const wchar_t* layoutName);
  ~SDlgOptionTimerTask() override;

  // What the main window's task button does: the dialog on a copy of the
  // defaults' recording settings, modal over `parent`, kept in the main
  // view's task slot while it runs. The dialog's end code.
  static INT_PTR Show(HWND parent);

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;
  // The modal-window manager closes the dialog as its close button does.
  int Recall() override;

  // The length the three edits show, in milliseconds.
  std::int64_t GetDurationMs() const;

  // The task's own recording settings: the panel edits m_task.args only.
  SPartOutputArg m_partOutputArg{SPartOutputArg::Owner::TaskEditor};
  // The task being edited.
  CTimertaskInfo m_task;

 protected:
  CBllMain& Hub() const;
  CFileOtptionTimertask& Defaults() const;

  void OnInitDialog();
  void LoadDefaults();
  void ResetTaskName();
  void UpdateLogLinkStyle();
  void StepDuration(int delta);
  void OnDurationEditChanged(SWindow* edit, int notifyCode);
  void OnModeChanged();
  void Save();
  void Cancel();
  void OpenLog();
  // The list's rows are read again.
  void RefreshList();
  // A message box over this dialog with the program's OK text; empty lines
  // are left out.
  void ShowTip(const std::vector<SStringW>& lines);
  // The lines that tell which stored tasks the new one clashes with.
  std::vector<SStringW> ConflictLines(const std::vector<CTimerDate>& sameName,
                                      const std::vector<CTimerDate>& overlapping, const SYSTEMTIME& start);

  bool m_bInited = false;
  SDateTimePickerEx* m_pDtpStart = nullptr;
  SMCListViewEx* m_pLvTask = nullptr;
  SComboBox* m_pCbbMode = nullptr;
  SWindow* m_pBtnDurationUp = nullptr;
  SWindow* m_pBtnDurationDown = nullptr;
  SEdit* m_pEditHour = nullptr;
  SEdit* m_pEditMinute = nullptr;
  SEdit* m_pEditSecond = nullptr;
  SWindow* m_pLinkLog = nullptr;
  SWindow* m_pEditName = nullptr;
  SStringW m_strHour;
  SStringW m_strMinute;
  SStringW m_strSecond;
  CAdpaterTimerList* m_pAdapter = nullptr;  // the list's rows, bound while the dialog runs
};

}  // namespace SOUI
