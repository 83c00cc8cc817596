#include "foundation/main_thread_call.h"

#include <atomic>

#include "platform/os/thread_util.h"
#include "platform/os/window_messages.h"

namespace {

std::atomic<int> g_lastManagerId{0};

constexpr DWORD kTargetPollMs = 100;

}  // namespace

int CMainThreadCall::Invoke() {
  switch (kind) {
    case kCallable:
      return callable ? callable->Call(args[0], args[1], args[2]) : 0;
    case kFunction:
      return function ? function(args[0], args[1], args[2]) : 0;
    default:
      return 0;
  }
}

void CMainThreadCall::Destroy() { delete this; }

CMgrMainThreadTask::CMgrMainThreadTask() : m_id(++g_lastManagerId) {
  CMainThreadDispatcher::GetInstance().RegisterTaskMgr(this, true);
}

CMgrMainThreadTask::~CMgrMainThreadTask() {
  CMainThreadDispatcher::GetInstance().RegisterTaskMgr(this, false);
  // From here on no message reaches this manager's calls. They run outside
  // the mutex, so a call may still queue or remove calls of other managers.
  std::map<int, CMainThreadCall*> pending;
  std::map<int, CMainThreadCall*> second;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    pending.swap(m_pending);
    second.swap(m_second);
  }
  for (auto& [callId, call] : pending) {
    call->Invoke();
    call->Destroy();
  }
  for (auto& [callId, call] : second) call->Destroy();
}

int CMgrMainThreadTask::QueueCall(std::function<int(int, int, int)> function, int arg1, int arg2, int arg3,
                                  bool send) {
  auto* call = new CMainThreadCall;
  call->kind = CMainThreadCall::kFunction;
  call->function = std::move(function);
  call->args[0] = arg1;
  call->args[1] = arg2;
  call->args[2] = arg3;
  call->send = send;
  return Queue(call);
}

int CMgrMainThreadTask::QueueCall(std::shared_ptr<IMainThreadCallable> callable, int arg1, int arg2, int arg3,
                                  bool send) {
  auto* call = new CMainThreadCall;
  call->kind = CMainThreadCall::kCallable;
  call->callable = std::move(callable);
  call->args[0] = arg1;
  call->args[1] = arg2;
  call->args[2] = arg3;
  call->send = send;
  return Queue(call);
}

int CMgrMainThreadTask::Queue(CMainThreadCall* call) {
  call->owner = this;
  bool send = call->send;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    call->callId = ++m_lastCallId;
    m_pending[call->callId] = call;
  }
  // Once in the map the call may be run and freed on another thread at any
  // moment, so only its address travels on.
  return static_cast<int>(CMainThreadDispatcher::GetInstance().Dispatch(m_id, call, send));
}

bool CMgrMainThreadTask::RemoveCall(int callId) {
  CMainThreadCall* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto inSecond = m_second.find(callId);
    auto inPending = m_pending.find(callId);
    if (inSecond != m_second.end()) {
      found = inSecond->second;
      m_second.erase(inSecond);
    } else if (inPending != m_pending.end()) {
      found = inPending->second;
    }
    if (inPending != m_pending.end()) m_pending.erase(inPending);
  }
  if (found) found->Destroy();
  return true;
}

size_t CMgrMainThreadTask::PendingCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pending.size();
}

CMainThreadCall* CMgrMainThreadTask::TakePending(const CMainThreadCall* call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
    if (it->second == call) {
      CMainThreadCall* taken = it->second;
      m_pending.erase(it);
      return taken;
    }
  }
  return nullptr;
}

CMainThreadDispatcher::CMainThreadDispatcher() : m_uiThreadId(GetCurrentThreadId()) {}

CMainThreadDispatcher& CMainThreadDispatcher::GetInstance() {
  static CMainThreadDispatcher instance;
  return instance;
}

void CMainThreadDispatcher::SetTargetWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = hwnd;
  }
  // The window base flushes at WM_INITDIALOG before the main window has
  // stored itself here, so flush again now that a target exists.
  FlushParked();
}

HWND CMainThreadDispatcher::GetTargetWindow() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_target;
}

void CMainThreadDispatcher::RegisterTaskMgr(CMgrMainThreadTask* mgr, bool add) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (add) {
    m_managers[mgr->Id()] = mgr;
  } else {
    m_managers.erase(mgr->Id());
  }
}

CMgrMainThreadTask* CMainThreadDispatcher::FindTaskMgr(int mgrId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_managers.find(mgrId);
  return it == m_managers.end() ? nullptr : it->second;
}

CMainThreadCall* CMainThreadDispatcher::TakePending(int mgrId, const CMainThreadCall* call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_managers.find(mgrId);
  return it == m_managers.end() ? nullptr : it->second->TakePending(call);
}

LRESULT CMainThreadDispatcher::Dispatch(int mgrId, CMainThreadCall* call, bool send) {
  HWND target = nullptr;
  if (!send) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      target = m_target;
      if (!target) {
        // Reading the id is safe here: a call is freed only after it left
        // the pending map, and it cannot have run while no window exists.
        m_parked[mgrId][call->callId] = call;
        return 0;
      }
    }
    PostMessage(target, WM_MAINTHREAD_TASK, static_cast<WPARAM>(mgrId), reinterpret_cast<LPARAM>(call));
    return 0;
  }

  target = GetTargetWindow();
  if (!target) {
    if (GetCurrentThreadId() == m_uiThreadId) {
      // No window to send to: run it here. A call no longer pending belongs
      // to whoever took it out and is not touched.
      CMainThreadCall* taken = TakePending(mgrId, call);
      if (!taken) return 0;
      int result = taken->Invoke();
      taken->Destroy();
      return result;
    }
    while (!(target = GetTargetWindow())) Sleep(kTargetPollMs);
  }
  LRESULT result = 0;
  SendMessageTry(target, WM_MAINTHREAD_TASK, static_cast<WPARAM>(mgrId), reinterpret_cast<LPARAM>(call), &result);
  return result;
}

void CMainThreadDispatcher::FlushParked() {
  HWND target = nullptr;
  std::map<int, std::map<int, CMainThreadCall*>> parked;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    target = m_target;
    if (!target) return;
    parked.swap(m_parked);
  }
  for (auto& [mgrId, calls] : parked) {
    if (!FindTaskMgr(mgrId)) continue;  // that manager already ran and freed them
    // Parked calls are posted ones; their addresses may be stale (removed by
    // their owner meanwhile), which the message handler tolerates.
    for (auto& [callId, call] : calls) {
      PostMessage(target, WM_MAINTHREAD_TASK, static_cast<WPARAM>(mgrId), reinterpret_cast<LPARAM>(call));
    }
  }
}

LRESULT CMainThreadDispatcher::OnTaskMessage(HWND receiving, WPARAM wParam, LPARAM lParam) {
  if (receiving != GetTargetWindow()) return 0;
  // Taken out of the pending map before it runs, so a manager destroyed at
  // the same moment on another thread cannot run or free it a second time.
  CMainThreadCall* call = TakePending(static_cast<int>(wParam), reinterpret_cast<const CMainThreadCall*>(lParam));
  if (!call) return 0;
  int result = call->Invoke();
  call->Destroy();
  return result;
}
