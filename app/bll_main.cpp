#include "app/bll_main.h"

#include "app/recording_recovery.h"
#include "app/translator.h"
#include "audio/format_catalog.h"
#include "foundation/app_paths.h"
#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

namespace {

// Texts of a scheduled start that lacks its devices, by source mode.
const wchar_t* const kTimerStartFailText[] = {
    L"定时任务启动失败，当前使用的麦克风设备存在异常，请检查设备！",
    L"定时任务启动失败，当前使用的系统声音设备存在异常，请检查设备！",
    L"定时任务启动失败，当前使用的麦克风和系统声音设备存在异常，请检查设备！",
};

const CFileTypeInfo* FindFileType(int id) {
  for (const auto& row : g_fileTypeTable)
    if (row.id == id) return &row;
  return nullptr;
}

// Devices of `kind`, whatever their channels.
int CountDevicesOfKind(int kind, const CDeviceList& devices) {
  int count = 0;
  for (const auto& device : devices)
    if (device && device->GetInfo().type == kind) ++count;
  return count;
}

}  // namespace

CArgOutput MakeTimerTaskArgs(const CArgOutput& current, const CTimertaskInfo& task) {
  CArgOutput args = current;
  const CArgOutput& from = task.args;
  args.sourceMode = from.sourceMode;
  args.formatId = FindFileType(from.formatId) ? from.formatId : 1;
  args.sampleRate = from.sampleRate;
  args.channels = from.channels;
  args.quality = from.quality;
  args.micEffects = from.micEffects;
  args.speakerEffects = from.speakerEffects;
  args.outputEffects = from.outputEffects;
  args.userData = task.semaphore.get();
  args.byTimerTask = true;
  const SYSTEMTIME& start = task.window.start;
  CLocalTime time;
  time.year = start.wYear;
  time.month = start.wMonth;
  time.day = start.wDay;
  time.hour = start.wHour;
  time.minute = start.wMinute;
  time.second = start.wSecond;
  time.millisecond = start.wMilliseconds;
  args.MakeFileName(time);
  return args;
}

CBllMain::CBllMain() : m_journal(GetRecordingJournalPath()) {
  m_timerTaskMgr.SetTranslator([](const std::wstring& text) { return TrText(text); });
  m_pTimerTaskMgr = &m_timerTaskMgr;
  m_adapterTimerList.SetManager(&m_timerTaskMgr);
  m_adapterFileList.SetStore(&m_files.recordFiles);
  // Every file of a recording is noted before it is created, and listed
  // at the next start if this run never lists it.
  m_recorder.SetFileStartFn([this](const std::wstring& path) { m_journal.Add(path); });
  // The list is read on a thread of its own; the UI thread takes it over in
  // a turn of its loop once the read has ended (parked until the main window
  // is there), and the list's windows show it then.
  m_files.recordFiles.SetReadHandler([calls = m_uiCalls.get(), this] {
    calls->QueueCall([this](int, int, int) {
      TakeOverFileList();
      return 0;
    });
  });
  // The recordings the last run left out of the list enter it once it is
  // there: those noted now, not those of a recording this run makes first.
  m_files.recordFiles.WhenLoaded([this, cut = m_journal.Files()] {
    m_recovered = RecoverCutRecordings(m_journal, cut, m_adapterFileList);
  });

  if (const std::wstring& aside = m_files.recordFiles.KeptAsidePath(); !aside.empty())
    m_notices.push_back(NoticeText(L"录制文件列表无法读取，已新建列表。原列表保留为：", {aside}));
  if (const std::vector<std::wstring> settings = m_files.KeptAsideSettings(); !settings.empty())
    m_notices.push_back(NoticeText(L"设置文件无法读取，已恢复默认设置。原文件保留为：", settings));
}

CBllMain::~CBllMain() {
  // The list's read has ended before the members it reports to go.
  m_files.recordFiles.FinishLoad();
  m_files.recordFiles.SetReadHandler(nullptr);
  // The recording still running is stopped and its last files collected
  // before the list and the settings are saved by the members below.
  m_bExiting = true;
  m_recorder.Stop();
  // A scheduled recording has had its final report now; its task thread
  // ends on it and is joined here, before any member it may use goes.
  m_timerTaskMgr.StopScheduler();
  std::vector<std::wstring> unposted;
  {
    std::lock_guard lock(m_unposted->mutex);
    unposted.swap(m_unposted->paths);
  }
  // The session's end may have listed a file already.
  for (auto it = unposted.rbegin(); it != unposted.rend(); ++it) ListRecordedFile(*it);
  m_adapterTimerList.observers.Clear();
  m_adapterFileList.observers.Clear();
}

bool CBllMain::SaveSettings() {
  bool ok = m_files.recordFiles.Save();
  // The main window's clock stores each change as it is made; what is left
  // is what changed since its last tick. A file that did not change is not
  // read again, however large it is.
  return m_files.SaveChangedSettings() && ok;
}

int CBllMain::OnOutputCall(COutputCallInfo* info) {
  if (!info) return 0;
  if (info->event == OUTPUT_EVENT_FINISHED) {
    m_bStartRequested = false;
    if (info->userData) ReleaseTaskSemaphore(info->userData);
  }
  auto* copy = new COutputCallInfo(*info);
  const bool finishedFile = info->event == OUTPUT_EVENT_FILE_DONE && info->result == OUTPUT_RESULT_OK;
  // A file whose report is dropped undelivered still enters the list at exit.
  auto keep = [unposted = m_unposted, copy, finishedFile] {
    if (finishedFile) {
      std::lock_guard lock(unposted->mutex);
      unposted->paths.push_back(copy->path);
    }
    delete copy;
  };
  IViewMain* view = m_pViewMain;
  HWND hwnd = view ? view->GetMainHwnd() : nullptr;
  if (!hwnd || !PostMessageWithDeleter(hwnd, WM_OUTPUT_RESULT, 0, reinterpret_cast<LPARAM>(copy), keep)) keep();
  return 0;
}

void CBllMain::ReleaseTaskSemaphore(void* userData) {
  CTaskSemaphore semaphore;
  {
    std::lock_guard lock(m_taskSemaphoreMutex);
    if (m_taskSemaphore.get() != userData) return;  // not ours: never touch a bare value
    semaphore = std::move(m_taskSemaphore);
    m_taskSemaphore.reset();
  }
  semaphore->Release();
}

int CBllMain::StartRecord(bool start) {
  const bool recording = (m_recorder.state.load() & REC_STATE_RECORDING) != 0;
  if (recording == start) UpdateView();
  if (!start) {
    m_bStartRequested = false;
    m_recorder.Stop();
    return 0;
  }
  if (m_bStartRequested.exchange(true)) return 0;  // a start is under way
  if (m_bExiting) return 0;                         // closing: the flag stays set
  CArgOutput args = m_files.outputArgument.args;
  args.byTimerTask = false;
  args.outputCall = this;
  args.userData = nullptr;
  args.MakeFileName();
  m_recorder.settings = args;
  m_recorder.SetLengthLimit(std::chrono::milliseconds(0));  // until stopped
  // A failure comes back as event 2 through OnOutputCall.
  m_recorder.Start();
  if (IViewMain* view = m_pViewMain) view->ShowFlowWnd(m_files.moreSetting.showFlowRecording != 0);
  UpdateView();
  return 0;
}

int CBllMain::StartTimerTaskRecord(bool start, const CTimertaskInfo& task) {
  if (start && (m_recorder.state.load() & REC_STATE_RECORDING)) {
    // The scheduler does not wait for a refused start: no release.
    m_timerTaskMgr.LogTaskError(TIMERTASK_ERR_BUSY, task.window, task);
    m_timerTaskMgr.RemoveFailedTask(task.window);
    NotifyTaskListChanged();
    return -1;
  }
  if (!start) {
    m_recorder.Stop();
    UpdateTimerTaskState(TIMER_TASK_ENDED, task);
    return 0;
  }
  const CDeviceList devices = GetDeviceList();
  const int mics = CountDevicesOfKind(DEV_TYPE_MIC, devices);
  const int systems = CountDevicesOfKind(DEV_TYPE_LOOPBACK, devices);
  const int mode = task.args.sourceMode;
  const bool missing = (mode == SOURCE_MODE_MIC && mics == 0) || (mode == SOURCE_MODE_SYSTEM && systems == 0) ||
                       (mode == SOURCE_MODE_BOTH && mics == 0 && systems == 0);
  if (missing) {
    ShowTip(kTimerStartFailText[mode]);
    m_timerTaskMgr.RemoveFailedTask(task.window);
    NotifyTaskListChanged();
    if (task.semaphore) task.semaphore->Release();  // the task's thread goes on
    return 0;
  }
  CArgOutput args = MakeTimerTaskArgs(m_files.outputArgument.args, task);
  args.outputCall = this;
  {
    // Held before Start: a start that fails at once reports event 2 here.
    std::lock_guard lock(m_taskSemaphoreMutex);
    m_taskSemaphore = task.semaphore;
  }
  m_recorder.settings = args;
  // The recording holds the task's length and ends by itself.
  m_recorder.SetLengthLimit(std::chrono::milliseconds(task.window.durationMs));
  m_recorder.Start();
  if (IViewMain* view = m_pViewMain) view->ShowFlowBall(m_files.moreSetting.showFlowRecording ? SW_SHOW : SW_HIDE);
  UpdateView();
  UpdateTimerTaskState(TIMER_TASK_STARTED, task);
  return 0;
}

int CBllMain::SetPause(bool pause) {
  m_recorder.SetPaused(pause);
  UpdateView();
  return 0;
}

int CBllMain::UpdateTimerTaskState(int code, const CTimertaskInfo& task) {
  if (code == TIMER_TASK_STARTED)
    m_timerTaskMgr.SetTaskState(task.window, TrText(kTaskStateRunning));
  else if (code == TIMER_TASK_ENDED)
    m_timerTaskMgr.RemoveTask(task.window);
  NotifyTaskListChanged();
  return 0;
}

void CBllMain::RefreshRecordState() { UpdateView(); }

void CBllMain::UpdateView() {
  if (IViewMain* view = m_pViewMain) view->UpdateRecordState(m_recorder, m_files.moreSetting);
}

CTipDialogText CBllMain::NoticeText(const std::wstring& text, const std::vector<std::wstring>& paths) {
  CTipDialogText tip;
  tip.title = TrText(L"提示");
  tip.okText = TrText(L"确认");
  tip.lines.push_back(TrText(text));
  tip.lines.insert(tip.lines.end(), paths.begin(), paths.end());
  tip.plainText = true;
  return tip;
}

void CBllMain::SetTipDialog(TipDialogFn dialog) {
  m_tipDialog = std::move(dialog);
  ShowNotices();
}

void CBllMain::ShowNotices() {
  if (!m_tipDialog || m_bExiting) return;
  // Taken first: a dialog's own loop may bring the next notice.
  std::vector<CTipDialogText> notices;
  notices.swap(m_notices);
  for (const CTipDialogText& tip : notices) m_tipDialog(tip);
}

void CBllMain::LoadTimerTasks() {
  m_timerTaskMgr.LoadTasks(GetTimerTaskXmlPath());
  const std::wstring aside = m_timerTaskMgr.GetKeptAsidePath();
  if (aside.empty()) return;
  m_notices.push_back(NoticeText(m_timerTaskMgr.KeptAsideWhole() ? L"定时任务文件无法读取，已保留为："
                                                                 : L"部分定时任务无法读取，原任务文件已保留为：",
                                 {aside}));
  // Told over the running window, not from inside its initialisation.
  m_uiCalls->QueueCall([this](int, int, int) {
    ShowNotices();
    return 0;
  });
}

void CBllMain::ShowTip(const std::wstring& text) {
  CTipDialogText tip;
  tip.title = TrText(L"提示");
  tip.okText = TrText(L"确认");
  tip.lines.push_back(TrText(text));
  tip.plainText = true;
  if (m_tipDialog) {
    m_tipDialog(tip);
  } else {
    OutputDebugStringW((tip.lines.front() + L"\n").c_str());
  }
}

bool CBllMain::HandleOutputResult(const COutputCallInfo& info) {
  if (info.event != OUTPUT_EVENT_FILE_DONE || info.result != OUTPUT_RESULT_OK) return false;
  return ListRecordedFile(info.path);
}

void CBllMain::TakeOverFileList() {
  m_files.recordFiles.FinishLoad();
  m_adapterFileList.Refresh();
}

void CBllMain::ListRecordedFileWhenLoaded(const std::wstring& path) {
  m_files.recordFiles.WhenLoaded([this, path] { ListRecordedFile(path); });
}

bool CBllMain::ListRecordedFile(const std::wstring& path) {
  // The store keeps the new row on disk at once; only then may the note go.
  const bool added = m_files.recordFiles.Find(path) < 0 && m_adapterFileList.AddFile(path);
  m_journal.Remove(path);
  return added;
}

std::unique_ptr<IOutputCall::COutputCallInfo> CBllMain::TakeOutputResult(LPARAM lParam) {
  return std::unique_ptr<COutputCallInfo>(reinterpret_cast<COutputCallInfo*>(lParam));
}

CDeviceList CBllMain::GetDeviceList() const {
  std::lock_guard lock(m_mtxDevices);
  return m_devices;
}

void CBllMain::SetDeviceList(CDeviceList devices) {
  {
    std::lock_guard lock(m_mtxDevices);
    m_devices.swap(devices);
  }
  // The old list goes outside the lock: a device's destruction takes the
  // device service's lock.
}

int CBllMain::CountDevices(int kind, const CDeviceList& devices) {
  int count = 0;
  for (const auto& device : devices) {
    if (!device) continue;
    const CqDevInfo info = device->GetInfo();
    if (info.type == kind && info.inChannels > 0) ++count;
  }
  return count;
}
