#pragma once
// "设置": the program's settings dialog. Five sections in one scrolling page
// with a table of contents at the left: general (output folder, program
// sub-folder, split interval, floating ball, start with the session), sound
// devices with their tests, sound optimisation (noise suppression and gain
// control), the four global hot keys, and the default tags of new
// recordings.
//
// There is no OK or Cancel: every change goes at once into the hub's live
// objects (the current recording settings, CFileMoreSetting, the hot keys,
// the autostart entry); a check box writes "config-output.ini" at once, and
// closing the dialog writes both settings files, so nothing is lost when the
// program ends without its own save.
#include <atomic>
#include <cstdint>
#include <memory>

#include "app/device_list_watch.h"
#include "audio/arg_output.h"
#include "audio/test_dev.h"
#include "platform/kit/event_args.h"
#include "platform/kit/shotkeyctrl.h"
#include "ui/controls/dlg_base.h"

class CBllMain;

namespace SOUI {

class SComboBoxEx;
class SCtrlEditEx;
class SHotKeyCtrlEx;
class SProgress;
class STabCtrlEx;

// Started by WM_TESTDEV_DONE: the speaker test stops when it fires.
constexpr UINT_PTR TIMER_STOP_SPEAKER_TEST = 12054;
constexpr UINT TIMER_STOP_SPEAKER_TEST_MS = 300;
// Started with the system's sound settings: until it fires they are under
// way, their buttons wait and the dialog shows the busy pointer.
constexpr UINT_PTR TIMER_SOUND_PANEL_STARTING = 12055;
constexpr UINT TIMER_SOUND_PANEL_STARTING_MS = 5000;

class SDlgOptionMore : public SDlgBase {
 public:
  // Takes over `testDev`; edits `argOutput`, the hub's current recording
  // settings (not owned), which must outlive the dialog.
  SDlgOptionMore(const wchar_t* layoutName, CTestDev* testDev, CArgOutput* argOutput);
  ~SDlgOptionMore() override;

  BOOL OnEvent(EventArgs* evt) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

  // What the main window's settings button does: the dialog on the hub's
  // current settings, modal over `parent`, kept in the main view's settings
  // slot while it runs; afterwards the main window watches the devices again
  // and gets the device list as it is now. The dialog's end code.
  static INT_PTR Show(HWND parent);

  // The mixer program the two system-panel buttons start ("pavucontrol"
  // looked up on PATH); the buttons are hidden without one.
  static std::wstring FindSoundPanelProgram();

  // The controls, found at WM_INITDIALOG (null when the layout lacks one).
  STabCtrlEx* m_pTabMain = nullptr;
  SCtrlEditEx* m_pEditPath = nullptr;
  SWindow* m_pBtnSelect = nullptr;
  SWindow* m_pBtnOpen = nullptr;
  SWindow* m_pCheckNewDir = nullptr;
  SWindow* m_pCheckSplit = nullptr;
  SCtrlEditEx* m_pEditDuration = nullptr;
  SWindow* m_pCheckShowFlowDesktop = nullptr;
  SWindow* m_pCheckShowFlowRecording = nullptr;
  SWindow* m_pCheckAutoOpen = nullptr;
  SComboBoxEx* m_pCbxSpeaker = nullptr;
  SComboBoxEx* m_pCbxMic = nullptr;
  SProgress* m_pProgSpeaker = nullptr;
  SProgress* m_pProgMic = nullptr;
  SWindow* m_pBtnTestSpeaker = nullptr;
  SWindow* m_pBtnTestMic = nullptr;
  SWindow* m_pBtnSpeakerSys = nullptr;
  SWindow* m_pBtnMicSys = nullptr;
  SWindow* m_pCheckMicNs = nullptr;
  SWindow* m_pCheckMicAgc = nullptr;
  SWindow* m_pCheckSpeakerAgc = nullptr;
  SHotKeyCtrlEx* m_pHotKeys[4] = {};  // by hot-key id
  SCtrlEditEx* m_pEditTitle = nullptr;
  SCtrlEditEx* m_pEditArtist = nullptr;
  SCtrlEditEx* m_pEditGenre = nullptr;
  SCtrlEditEx* m_pEditAlbum = nullptr;
  SCtrlEditEx* m_pEditYear = nullptr;

  int m_bInited = 0;
  int m_bMicNone = 0;
  int m_bSpeakerNone = 0;
  std::atomic<std::uint8_t> m_bMicTesting{0};
  std::atomic<std::uint8_t> m_bSpeakerTesting{0};
  std::unique_ptr<CTestDev> m_pTestDev;
  CArgOutput* m_pArgOutput;
  SStringW m_strSplitText;
  SStringW m_strYearText;

 protected:
  CBllMain& Hub() const;

  // frame and general page
  void OnInitDialog();
  void ApplyOsClasses();
  void CloseStep();
  void ShowOutputFolder();
  void SelectOutputFolder();
  void OpenOutputFolder();
  void OnCheckClicked(SWindow* sender);
  void OnSplitTimeChanged();
  void OnId3TextChanged(SWindow* sender);
  // A text written by the dialog itself is no user input.
  void SetEditText(SWindow* edit, const SStringW& text);
  void ShowTip(const SStringW& text);

  // sound devices and their tests
  void InitDevices();
  void FillDeviceCombos();
  void FillDeviceCombo(SComboBoxEx* combo, int type, std::wstring& name, std::wstring& id, int& none,
                       const wchar_t* defaultName);
  void PrepareTestClips();
  void OnSpeakerSelChanged();
  void OnMicSelChanged();
  void OnDeviceSelChanged(SComboBoxEx* combo, int type, std::wstring& name, std::wstring& id,
                          const wchar_t* defaultName);
  void OnTestSpeaker();
  void OnTestMicro();
  void StartSpeakerTest();
  void StopSpeakerTest();
  void StopMicTest();
  void UpdateTestButtons();
  void OpenSystemSoundPanel(SWindow* sender);
  // The sound settings' start under way (buttons disabled, busy pointer) or over.
  void ShowSoundPanelStarting(bool starting);
  void OnDeviceList(WPARAM wParam);
  void OnTestDevPeak(WPARAM wParam);
  void OnTestDevDone();
  bool IsRecording() const;
  CDeviceList CopyDevices() const;

  // sound optimisation and hot keys
  void OnEffectCheck(SWindow* sender);
  void ShowEffectChecks();
  void ShowHotKeys();
  void OnHotKeyChanged(EventSetHotKey* evt);

  std::shared_ptr<CDeviceListWatch> m_pDeviceWatch;
  std::wstring m_soundPanel;  // the program the system-panel buttons start
  bool m_bSoundPanelStarting = false;
  int m_muteEditEvents = 0;   // > 0 while the dialog writes into its edits
  int m_hotKeyChanging = 0;   // > 0 while a refused hot key is put back
};

}  // namespace SOUI
