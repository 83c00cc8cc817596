#pragma once
// What the application hub and the dialogs ask of the main window: the main
// view they report to, and the modal message dialog. The shell installs the
// real ones; until then the hub works without them.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/file_more_setting.h"
#include "platform/os/win_types.h"

class COutputRecorder;
class CArgOutput;

// The modal dialogs whose window the main view keeps while they run, so that
// closing the program can close them.
enum class ModalSlot : int { Settings = 0, TimerTask = 1, Pitch = 2 };
constexpr int kModalSlotCount = 3;

class IViewMain {
 public:
  virtual ~IViewMain() = default;
  // The main window: target of WM_OUTPUT_RESULT. Called from recorder threads.
  virtual HWND GetMainHwnd() = 0;
  // Shows or hides the floating ball for a manual recording.
  virtual void ShowFlowWnd(bool show) = 0;
  // ShowWindow (SW_SHOW / SW_HIDE) on the floating ball's window, when it exists.
  virtual void ShowFlowBall(int cmdShow) = 0;
  // The floating ball's window; null while there is none.
  virtual HWND GetFlowHwnd() { return nullptr; }
  // Shows the recorder's state (buttons, texts, timer).
  virtual void UpdateRecordState(COutputRecorder& recorder, const CFileMoreSetting& more) = 0;

  // Registers (true) or unregisters (false) every hot key of the map on the
  // main window, in ascending id order. A key the system refuses stays
  // inactive; nothing is reported.
  virtual void RegisterHotKeys(const std::map<int, CHotKeyInfo>& hotKeys, bool reg) {
    (void)hotKeys;
    (void)reg;
  }
  // While a modal dialog runs in `slot` the view keeps the address of its
  // window handle (null clears the slot).
  virtual void SetModalSlot(ModalSlot slot, const HWND* hwnd) {
    (void)slot;
    (void)hwnd;
  }
  // The window of the dialog that runs in `slot`, or null.
  virtual HWND GetModalSlotHwnd(ModalSlot slot) {
    (void)slot;
    return nullptr;
  }
  // The ids whose registration the last RegisterHotKeys(…, true) refused
  // (held by another program, say), so the settings dialog can say so.
  virtual std::vector<int> GetRefusedHotKeys() { return {}; }
  // Installs the main window's own device-change callback again, after a
  // dialog had it while it ran.
  virtual void WatchDevices() {}
  // Shows the recorded-file list window in front (missing files dropped first).
  virtual void ShowFileListDlg() {}
  // Sliders, mute switches and the output-argument combos follow the record.
  virtual void UpdateVolumeState(CArgOutput* arg) { (void)arg; }
};

// Keeps a running modal dialog's window in the view's slot for its scope:
//
//   CModalSlotScope scope(view, ModalSlot::Settings, &dialog.m_hWnd);
//   dialog.DoModal(mainHwnd);
class CModalSlotScope {
 public:
  CModalSlotScope(IViewMain* view, ModalSlot slot, const HWND* hwnd) : m_pView(view), m_slot(slot) {
    if (m_pView) m_pView->SetModalSlot(m_slot, hwnd);
  }
  ~CModalSlotScope() {
    if (m_pView) m_pView->SetModalSlot(m_slot, nullptr);
  }
  CModalSlotScope(const CModalSlotScope&) = delete;
  CModalSlotScope& operator=(const CModalSlotScope&) = delete;

 private:
  IViewMain* m_pView;
  ModalSlot m_slot;
};

// The program's message dialog with one OK button, shown modally over the
// newest visible window. Its loop keeps serving sent messages from other
// threads while it is open.
struct CTipDialogText {
  std::wstring title;
  std::wstring okText;
  std::vector<std::wstring> lines;
  bool plainText = true;  // lines as plain text, not selectable edit fields
};
using TipDialogFn = std::function<void(const CTipDialogText&)>;
