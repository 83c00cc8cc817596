#pragma once
// What the application hub asks of the user interface: the main view it
// reports to, and the modal message dialog. The shell installs the real ones;
// until then the hub works without them.
#include <functional>
#include <string>
#include <vector>

#include "platform/os/win_types.h"

class COutputRecorder;
class CFileMoreSetting;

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
