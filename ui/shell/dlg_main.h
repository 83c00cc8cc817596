#pragma once
// The program's main window: the main view plus what the user and the rest
// of the program ask of it. Its buttons start, pause and stop recordings,
// set the volumes and open the settings, the scheduled tasks and the file
// list; its messages carry the hot keys, the tray's and the floating ball's
// commands, fresh device lists, the scheduler's tasks and each recording's
// reports; closing minimises or exits, and an exit during a recording waits
// for the recording's final report so its last file reaches the list.
#include <functional>
#include <memory>

#include "app/device_list_watch.h"
#include "ui/shell/view_main.h"

class CArgOutput;

namespace SOUI {

// The elapsed-time clock of the main window. It ticks when the recording's
// text is due to change (then and only then), else once a second.
constexpr UINT_PTR TIMER_RECORD_CLOCK = 10;
constexpr UINT TIMER_RECORD_CLOCK_MS = 1000;

class SDlgMain : public SViewMain {
 public:
  explicit SDlgMain(const wchar_t* layoutName = L"LAYOUT:dlg_main");
  ~SDlgMain() override;

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

  // ------------------------------------------------ commands
  // Start, or pause and continue the running recording.
  void ToggleRecord();
  // Stops the recording (its end arrives as WM_OUTPUT_RESULT); while idle it
  // only shows the state again.
  void StopRecord();
  void OnVolumeSliderPos(EventArgs* evt);
  void OnVolumeSliderUp(EventArgs* evt);
  void ToggleMute(EventArgs* evt);
  void ShowSettings();
  void ShowTimerTasks();

  // ------------------------------------------------ messages
  int OnInitDialog();
  // IViewMain: device changes post fresh lists to this window.
  void WatchDevices() override;
  // Keeps the chosen devices of `args` usable on `devices`: a missing one
  // falls back to the default device of its kind, none of a kind clears it.
  // The usable devices for the source.
  static int ValidateDevices(CArgOutput& args, const CDeviceList& devices);
  LRESULT OnOutputResult(LPARAM lParam);
  // The state refreshed, then the clock set for the recording's next second.
  void UpdateRecordState(COutputRecorder& recorder, const CFileMoreSetting& more) override;
  // Milliseconds until the clock's text next changes: a moment after the
  // recording's next half past a second, where the rounded text moves on (its
  // counter moves in steps of an encoder frame), on the waveforms' frame
  // grid, or a second while nothing runs.
  static UINT ClockDelay(const COutputRecorder& recorder);
  // The session ends (`ending`) or an end was only asked and cancelled.
  void OnEndSession(bool ending);

  // ------------------------------------------------ closing and exit
  void OnClose();
  // The tray's or the floating ball's exit: asks only during a recording.
  void RequestExit();
  void Shutdown();
  void CloseChildren();

  bool IsExitPending() const { return m_bExitPending != 0; }

 protected:
  // Whether the user confirms leaving a running recording.
  bool ConfirmExitWhileRecording();
  // The recording's state bits.
  bool IsRecording() const;
  // Adds a finished file to the list unless it is listed already; without
  // waiting for the list's read (then once it is read).
  static void AddFileOnce(const std::wstring& path);
  void ShowMaxRestore(WPARAM sizeType);

  int m_bMsgHandled = 0;
  int m_bInited = 0;
  int m_bRecordingEnded = 0;
  int m_bFileAdded = 0;
  int m_bExitPending = 0;
  float m_fSpeakerVolume = 0;
  float m_fMicVolume = 0;

  std::shared_ptr<CDeviceListWatch> m_pDeviceWatch;
};

}  // namespace SOUI
