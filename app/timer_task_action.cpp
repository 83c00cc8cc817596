#include "app/timer_task_action.h"

#include "platform/os/window_messages.h"

bool CTimerTaskAction::Run() {
  m_stopDelivered.store(false);
  info.window = window;  // the occurrence being run, for the receiver
  LRESULT answer = 0;
  // A window that is gone or no longer served started nothing.
  if (!SendMessageTry(hwnd, WM_TIMER_TASK, TIMERTASK_START, reinterpret_cast<LPARAM>(&info), &answer)) answer = -1;
  if (answer == 0) recordingStart.store(info.recordingStart);
  if (answer == 0 && info.semaphore) info.semaphore->Acquire();
  // The recording is over (it holds its length and may end by itself just
  // before the scheduler's clock says so): nothing is left to stop, and a
  // STOP after FINISHED would reach whatever records next. Where the
  // scheduler has just begun to stop the task, its STOP goes first.
  if (finished.exchange(1) != 0) m_stopDelivered.wait(false);
  SendMessageTry(hwnd, WM_TIMER_TASK, TIMERTASK_FINISHED, reinterpret_cast<LPARAM>(&info), &answer);
  return false;
}

bool CTimerTaskAction::Stop() {
  LRESULT answer = 0;
  // When the main window can no longer be told (it is gone, or its loop has
  // ended at shut-down), nobody will release the wait for the recording's
  // end: release it here so the task ends instead of hanging its owner.
  if (!SendMessageTry(hwnd, WM_TIMER_TASK, TIMERTASK_STOP, reinterpret_cast<LPARAM>(&info), &answer) &&
      info.semaphore) {
    info.semaphore->Release();
  }
  m_stopDelivered.store(true);
  m_stopDelivered.notify_all();
  return false;
}
