#pragma once
// The record of the program's open modal windows (newest last) and of its
// top-level owner windows. While any modal window is open every owner is
// disabled; a modal window that ends also ends (recalls) every modal window
// opened after it; and it names the parent a new dialog or message box
// should use. UI thread only.
#include <vector>

#include "platform/os/win_types.h"

// End code of a modal window closed by the manager.
constexpr int ID_DLG_RECALLED = 100;

// A modal window as the manager sees it.
class IDlgRecall {
 public:
  virtual ~IDlgRecall() = default;
  // Ends the window at once with ID_DLG_RECALLED; returns 100.
  virtual int Recall() = 0;
  // The window's handle; may be null (such a window is never a parent).
  virtual HWND GetHwnd() = 0;
};

class CMgrDlgRecall {
 public:
  // The one instance of the process, made on first use.
  static CMgrDlgRecall* GetInstance();

  // Appends a non-null window, then disables every owner while any modal
  // window is open. Returns 101.
  int Push(IDlgRecall* wnd);
  // Removes the window and every window pushed after it; those still alive
  // are recalled, newest first; owners are enabled again once no modal
  // window is left. Harmless for a window not on the stack. Returns 100.
  int Pop(IDlgRecall* wnd);
  // The parent for a new dialog: the newest visible, not minimised modal
  // window, else the newest such owner window, else the desktop. Never null.
  HWND GetTopVisibleWindow() const;
  // Registers a top-level owner window once; disabled at once when a modal
  // window is open.
  void AddOwner(HWND owner);

  // The open modal windows, oldest first (shut-down recalls them newest first).
  const std::vector<IDlgRecall*>& ModalWindows() const { return m_stack; }

 private:
  CMgrDlgRecall() = default;
  void EnableOwners(BOOL enable);

  std::vector<IDlgRecall*> m_stack;
  std::vector<HWND> m_owners;
};
