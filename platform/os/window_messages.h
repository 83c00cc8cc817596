#pragma once
// Window messages between threads, on the GLib main loop of the UI thread.
//
// A window is a record that receives messages through an IMessageTarget. Any
// thread may post to it or send to it; a send from another thread blocks until
// the UI thread has served it (also from inside a nested modal loop) and fails
// at once when the window is gone or the UI loop has ended. Messages for a
// destroyed window are dropped, never delivered.
#include <functional>

#include "platform/os/win_types.h"

class IMessageTarget {
 public:
  virtual ~IMessageTarget() = default;
  virtual LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Seen by a message loop before a message is dispatched; true swallows it.
class IMessageFilter {
 public:
  virtual ~IMessageFilter() = default;
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

// Marks the calling thread as the UI thread (done by the first window or loop).
void SetUiThread();
bool IsUiThread();

// Window records. The target must outlive the record; DestroyMessageWindow
// (UI thread) drops queued messages and fails the sends that wait for it.
HWND CreateMessageWindow(IMessageTarget* target);
void DestroyMessageWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// Queues a message; false when the window does not exist (the caller keeps
// any payload). With a deleter, the payload is freed by the layer when the
// message is dropped undelivered; once delivered it belongs to the receiver.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostMessageWithDeleter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                            std::function<void()> deleter);

// Runs the handler and returns its result; 0 when the message could not be
// delivered. SendMessageTry tells delivery apart from a 0 result.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool SendMessageTry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

// A message loop on the UI thread's main context. Loops nest: a modal dialog
// runs its own inside a handler of the outer one, and both serve posted and
// sent messages and timers.
class SMessageLoop {
 public:
  // A modal loop (a dialog's, a menu's) ending is not the end of the UI loop,
  // even when no other loop runs (tests run dialogs without an outer loop).
  explicit SMessageLoop(bool modal = false);
  virtual ~SMessageLoop();
  SMessageLoop(const SMessageLoop&) = delete;
  SMessageLoop& operator=(const SMessageLoop&) = delete;

  // Runs until Quit (or PostQuitMessage); returns the exit code.
  int Run();
  void Quit(int exitCode = 0);
  bool IsRunning() const { return running_; }

  bool AddMessageFilter(IMessageFilter* filter);
  bool RemoveMessageFilter(IMessageFilter* filter);
  virtual BOOL PreTranslateMessage(MSG* msg);

  // Serves whatever is ready now without blocking; false once quit.
  bool PumpPending();

 private:
  bool modal_ = false;
  bool running_ = false;
  bool quit_ = false;
  int exitCode_ = 0;
  struct Filters;
  Filters* filters_;
  friend struct MessageLoopAccess;
};

// Ends every running loop (innermost first); the outermost returns exitCode.
void PostQuitMessage(int exitCode);

// The innermost running loop, or null.
SMessageLoop* CurrentMessageLoop();

// Serves ready messages and timers once, without blocking (tests).
void PumpUiMessages();

// True once the outermost UI loop has returned: sends from other threads fail.
bool UiLoopEnded();
// Lets a test start over after a loop ended.
void ResetUiLoopEnded();
