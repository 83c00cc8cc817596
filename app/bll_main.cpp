#include "app/bll_main.h"

#include "app/translator.h"
#include "audio/format_catalog.h"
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

CBllMain::CBllMain() {
  m_timerTaskMgr.SetTranslator([](const std::wstring& text) { return TrText(text); });
  m_pTimerTaskMgr = &m_timerTaskMgr;
  m_adapterTimerList.SetManager(&m_timerTaskMgr);
  m_adapterFileList.SetStore(&m_files.recordFiles);
}

CBllMain::~CBllMain() {
  // The recording still running is stopped and its last files collected
  // before the list and the settings are saved by the members below.
  m_bExiting = true;
  m_recorder.Stop();
  std::vector<std::wstring> unposted;
  {
    std::lock_guard lock(m_unposted->mutex);
    unposted.swap(m_unposted->paths);
  }
  // The session's end may have listed a file already.
  for (auto it = unposted.rbegin(); it != unposted.rend(); ++it)
    if (m_files.recordFiles.Find(*it) < 0) m_adapterFileList.AddFile(*it);
  m_adapterTimerList.observers.Clear();
  m_adapterFileList.observers.Clear();
}

bool CBllMain::SaveSettings() {
  bool ok = m_files.recordFiles.Save();
  ok = m_files.moreSetting.Save() == 1 && ok;
  ok = m_files.outputArgument.Save() == 1 && ok;
  ok = m_files.timerTaskDefaults.Save() == 1 && ok;
  return ok;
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
  m_recorder.Start();
  if (IViewMain* view = m_pViewMain) view->ShowFlowBall(m_files.moreSetting.showFlowRecording ? SW_SHOW : SW_HIDE);
  UpdateView();
  UpdateTimerTaskState(TIMER_TASK_STARTED, task);
  return 0;
}

int CBllMain::SetPause(bool pause) {
  if (pause)
    m_recorder.state.fetch_or(REC_STATE_PAUSED);
  else
    m_recorder.state.fetch_and(~REC_STATE_PAUSED);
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

void CBllMain::SetTipDialog(TipDialogFn dialog) {
  m_tipDialog = std::move(dialog);
  const std::wstring& aside = m_files.recordFiles.KeptAsidePath();
  if (!m_tipDialog || aside.empty() || m_bListNoticeShown) return;
  m_bListNoticeShown = true;
  CTipDialogText tip;
  tip.title = TrText(L"提示");
  tip.okText = TrText(L"确认");
  tip.lines.push_back(TrText(L"录制文件列表无法读取，已新建列表。原列表保留为："));
  tip.lines.push_back(aside);
  tip.plainText = true;
  m_tipDialog(tip);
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
  // The store keeps the new row at once, so a crash later in the day loses
  // no file of the list.
  return m_adapterFileList.AddFile(info.path);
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
