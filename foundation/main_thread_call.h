#pragma once
// Runs calls on the UI thread. An owner keeps a CMgrMainThreadTask, its own
// numbered queue of pending calls, registered with the process-wide
// CMainThreadDispatcher, which hands each call to the main window as
// WM_MAINTHREAD_TASK (wParam = manager id, lParam = the call). Calls handed
// over before the main window exists are parked until it does. A manager
// that goes away runs its still-pending calls on the spot, so every call runs
// once or is freed with its manager.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/os/win_types.h"

constexpr UINT WM_MAINTHREAD_TASK = 31027;

class CMgrMainThreadTask;

// The object a kind-0 call runs.
class IMainThreadCallable {
 public:
  virtual ~IMainThreadCallable() = default;
  virtual int Call(int arg1, int arg2, int arg3) = 0;
};

// One queued call; freed with Destroy.
struct CMainThreadCall {
  enum Kind { kCallable = 0, kFunction = 1 };

  CMgrMainThreadTask* owner = nullptr;
  int kind = kCallable;
  int callId = 0;
  int args[3] = {0, 0, 0};
  std::shared_ptr<IMainThreadCallable> callable;  // keeps the object alive while the call waits
  std::function<int(int, int, int)> function;
  bool send = false;

  // The call's result; 0 when its kind has nothing to call.
  int Invoke();
  void Destroy();
};

class CMgrMainThreadTask {
 public:
  // Takes a fresh id and registers with the dispatcher.
  CMgrMainThreadTask();
  // Unregisters, then runs the calls still pending in call-id order on this
  // thread and frees them.
  virtual ~CMgrMainThreadTask();
  CMgrMainThreadTask(const CMgrMainThreadTask&) = delete;
  CMgrMainThreadTask& operator=(const CMgrMainThreadTask&) = delete;

  int Id() const { return m_id; }

  // Queues a call for the UI thread. Posted (send false) it returns 0 at
  // once; sent, it returns the call's result once the UI thread has run it.
  int QueueCall(std::function<int(int, int, int)> function, int arg1 = 0, int arg2 = 0, int arg3 = 0,
                bool send = false);
  int QueueCall(std::shared_ptr<IMainThreadCallable> callable, int arg1 = 0, int arg2 = 0, int arg3 = 0,
                bool send = false);

  // Erases the id from both maps and frees the call found. Always true.
  bool RemoveCall(int callId);

  size_t PendingCount();

 private:
  friend class CMainThreadDispatcher;
  int Queue(CMainThreadCall* call);
  // Takes `call` out of the pending map when it is still there (compared by
  // address, never read through).
  CMainThreadCall* TakePending(const CMainThreadCall* call);

  const int m_id;
  std::mutex m_mutex;
  int m_lastCallId = 0;
  std::map<int, CMainThreadCall*> m_pending;
  std::map<int, CMainThreadCall*> m_second;
};

class CMainThreadDispatcher {
 public:
  // The first caller must be the UI thread: its id is kept as the UI thread's.
  static CMainThreadDispatcher& GetInstance();

  // The main window stores its handle while it initialises; calls parked
  // until then are dispatched right away (UI thread).
  void SetTargetWindow(HWND hwnd);
  HWND GetTargetWindow();

  void RegisterTaskMgr(CMgrMainThreadTask* mgr, bool add);
  CMgrMainThreadTask* FindTaskMgr(int mgrId);

  // Hands one call to the UI thread. Returns the call's result when it was
  // sent and run, else 0.
  LRESULT Dispatch(int mgrId, CMainThreadCall* call, bool send);

  // Dispatches the parked calls once the target window is known, in
  // ascending manager id, then call id. Window bases call it on WM_INITDIALOG.
  void FlushParked();

  // The window bases' handling of WM_MAINTHREAD_TASK: when `receiving` is the
  // target window and the call is still pending in its manager, runs it and
  // frees it. A call or manager that is gone is never touched. Returns the
  // call's result (0 when nothing ran); the message counts as handled.
  LRESULT OnTaskMessage(HWND receiving, WPARAM wParam, LPARAM lParam);

 private:
  CMainThreadDispatcher();
  // Takes a still-pending call out of its registered manager; under the
  // dispatcher mutex, so the manager cannot be freed meanwhile.
  CMainThreadCall* TakePending(int mgrId, const CMainThreadCall* call);

  std::mutex m_mutex;
  const DWORD m_uiThreadId;
  HWND m_target = nullptr;
  std::map<int, std::map<int, CMainThreadCall*>> m_parked;
  std::map<int, CMgrMainThreadTask*> m_managers;
};
