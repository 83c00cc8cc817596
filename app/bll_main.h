#pragma once
// The application hub: the one object that ties the program together. It
// owns the output recorder, the scheduled-task manager, the built-in clip,
// the settings files with the recorded-file list, the list adapters and the
// device list; it starts, pauses and stops recordings for the buttons and
// for scheduled tasks, and forwards every status report of the recorder to
// the main window as WM_OUTPUT_RESULT.
//
// Everything runs on the UI thread except OnOutputCall, which runs on the
// recorder's threads.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/builtin_clips.h"
#include "app/data_files.h"
#include "app/device_list_watch.h"
#include "app/file_list_adapter.h"
#include "app/recording_journal.h"
#include "app/hub_view.h"
#include "app/singleton.h"
#include "app/timer_list_adapter.h"
#include "app/timer_task_host.h"
#include "app/timertask_manager.h"
#include "audio/audio_device.h"
#include "audio/output_recorder.h"
#include "foundation/main_thread_call.h"
#include "platform/os/win_types.h"

// Posted to the main window for every status report of a recording; lParam
// is a heap IOutputCall::COutputCallInfo that the receiver takes over
// (TakeOutputResult) and frees.
constexpr UINT WM_OUTPUT_RESULT = 12038;

// The settings of a scheduled recording: the current settings with the
// task's source, format, rate, channels, quality and effect lists, named
// after the task's start ("YYYY-MM-DD__hh-mm-ss-mmmm.ext"). A format id
// without a catalogue row falls back to MP3.
CArgOutput MakeTimerTaskArgs(const CArgOutput& current, const CTimertaskInfo& task);

class CBllMain : public CSingleton<CBllMain>, public IOutputCall, public ITimerTaskHost {
 public:
  ~CBllMain() override;
  CBllMain(const CBllMain&) = delete;
  CBllMain& operator=(const CBllMain&) = delete;

  // The recorder's status (recorder threads). Event 2 clears the start
  // request and releases a scheduled task's semaphore; every report is
  // copied and posted to the main window. When it cannot be posted, the
  // copy is freed and a finished file is kept for the list (added at exit).
  int OnOutputCall(COutputCallInfo* info) override;

  // true: starts a manual recording with the current settings (nothing when
  // one is starting or running, or the program is closing); false: stops.
  // Always 0.
  int StartRecord(bool start);
  // TIMERTASK_START / TIMERTASK_STOP of a scheduled task. Starting answers -1
  // (task logged with -101 and removed) when a recording runs; a start
  // without the devices the task's source needs shows a message, removes the
  // task, lets the scheduler go on and answers 0, like a started one.
  int StartTimerTaskRecord(bool start, const CTimertaskInfo& task) override;
  // Sets or clears the recorder's pause bit. Always 0.
  int SetPause(bool pause);
  enum : int {
    TIMER_TASK_STARTED = 0,  // its state text becomes "执行中..."
    TIMER_TASK_ENDED = 1,    // the occurrence is removed
  };
  // A scheduled task's recording started or ended; then the task views refresh.
  int UpdateTimerTaskState(int code, const CTimertaskInfo& task);

  void RefreshRecordState() override;
  void NotifyTaskListChanged() override { m_adapterTimerList.Refresh(); }

  // The main window's side of WM_OUTPUT_RESULT: a finished file (event 8,
  // result 0) enters the recorded-file list at the front, and the list is
  // saved at once. True when a file was added.
  bool HandleOutputResult(const COutputCallInfo& info);
  // A finished recording file enters the recorded-file list at the front
  // (once: nothing when it is listed already), and its note leaves the
  // recording journal. True when it was added.
  bool ListRecordedFile(const std::wstring& path);
  // The same without waiting for the list's read: at once when the list is
  // there, else once it is (the UI thread's way).
  void ListRecordedFileWhenLoaded(const std::wstring& path);
  // The UI thread takes the read list over (the read handler's call) and
  // the list views show it.
  void TakeOverFileList();
  // Takes over the record of a WM_OUTPUT_RESULT message.
  static std::unique_ptr<COutputCallInfo> TakeOutputResult(LPARAM lParam);

  // A copy of the device list taken under its lock, for any thread: the list
  // may be replaced while the copy is read, its devices stay alive.
  CDeviceList GetDeviceList() const;
  // Replaces the device list under its lock (after each enumeration).
  void SetDeviceList(CDeviceList devices);
  // Devices of `kind` (DEV_TYPE_*) with input channels, each read under its
  // own lock.
  static int CountDevices(int kind, const CDeviceList& devices);

  // Writes the settings files and the recorded-file list now, for an exit
  // or a session end that must not wait for the destructor. True when all
  // were written.
  bool SaveSettings();
  // Stores what changed in the settings since they were last stored; called
  // by the main window's clock, about once a second, so that every choice of
  // the user is on disk about a second later. True when all were written.
  bool SaveChangedSettings() { return m_files.SaveChangedSettings(); }

  // Loads the scheduled tasks from the task file (the main window calls it
  // once its handle is stored); a task file kept aside is told to the user
  // once the window runs.
  void LoadTimerTasks();

  // The message dialog the UI shows for a scheduled start that failed;
  // without one the texts go to the debug output. What the start-up could
  // not tell the user yet (a recorded-file list or a settings file kept aside
  // for a new one) is shown with the first dialog set, each once.
  void SetTipDialog(TipDialogFn dialog);

  // Set by the main window's initialisation, cleared when it goes; read by
  // the recorder's threads too.
  std::atomic<IViewMain*> m_pViewMain{nullptr};
  CAdpaterFilelist m_adapterFileList;
  bool m_bRecommendOpen = false;
  CAdpaterTimerList m_adapterTimerList;
  CTimertaskManager* m_pTimerTaskMgr = nullptr;
  COutputRecorder m_recorder;
  CTimertaskManager m_timerTaskMgr;
  CBuiltinClips m_clips;
  CBllDataFiles m_files;
  // The recordings being written (their files are noted before they are
  // created); replayed into the list at the next start.
  CRecordingJournal m_journal;
  // Recordings a previous run left out of the list, found at this start.
  std::vector<std::wstring> m_recovered;
  std::atomic<bool> m_bStartRequested{false};
  std::atomic<bool> m_bExiting{false};

 private:
  friend class CSingleton<CBllMain>;
  CBllMain();

  void UpdateView();
  void ShowTip(const std::wstring& text);
  // Shows the start-up notices not shown yet, when there is a dialog.
  void ShowNotices();
  static CTipDialogText NoticeText(const std::wstring& text, const std::vector<std::wstring>& paths);
  // Releases the held semaphore of the scheduled recording whose user value
  // this is.
  void ReleaseTaskSemaphore(void* userData);

  mutable std::mutex m_mtxDevices;
  CDeviceList m_devices;  // under m_mtxDevices
  TipDialogFn m_tipDialog;
  std::vector<CTipDialogText> m_notices;  // to be told once, in order
  // Runs the notices of the task file on the UI thread once the window runs.
  std::unique_ptr<CMgrMainThreadTask> m_uiCalls = std::make_unique<CMgrMainThreadTask>();
  // The semaphore of the scheduled recording that runs, held for its whole
  // length so the value in its reports stays valid.
  std::mutex m_taskSemaphoreMutex;
  CTaskSemaphore m_taskSemaphore;
  // Finished files whose report could not reach the main window.
  struct UnpostedFiles {
    std::mutex mutex;
    std::vector<std::wstring> paths;
  };
  std::shared_ptr<UnpostedFiles> m_unposted = std::make_shared<UnpostedFiles>();
};
