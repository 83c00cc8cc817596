#pragma once
// The view half of the main window: it finds the main layout's controls,
// makes what hangs off the main window (the caption and bottom bars, the
// output-argument panel, the floating ball and the recorded-file list
// window) and keeps the screen in step with the recorder: the start button,
// the state texts, the line describing the settings, the device panels with
// their live waveforms, the elapsed time and the volumes. It is the main
// view the hub and the dialogs talk to (IViewMain); the main dialog adds the
// event and message handling on top.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/hub_view.h"
#include "audio/arg_output.h"
#include "platform/kit/sbutton.h"
#include "platform/kit/ssliderbar.h"
#include "platform/kit/stabctrl.h"
#include "ui/controls/ctrl_audio.h"
#include "ui/controls/ctrl_part.h"
#include "ui/controls/dlg_base_wnd.h"

namespace SOUI {

class SComboBox;
class SDlgFilelist;
class SDlgFlow;
class SPartBottomOvs;
class SPartCaptionOvs;
class SPartOutputArg;

class SViewMain : public SDlgBaseWnd, public IViewMain {
 public:
  explicit SViewMain(const wchar_t* layoutName = L"LAYOUT:dlg_main");
  ~SViewMain() override;

  // Once, when the main window initialises: `arg` is the hub's current
  // settings, which the output-argument panel edits. Always 0.
  int OnInitView(CArgOutput* arg);

  // IViewMain
  HWND GetMainHwnd() override { return m_hWnd; }
  void ShowFlowWnd(bool show) override;
  void ShowFlowBall(int cmdShow) override;
  HWND GetFlowHwnd() override;
  void UpdateRecordState(COutputRecorder& recorder, const CFileMoreSetting& more) override;
  void RegisterHotKeys(const std::map<int, CHotKeyInfo>& hotKeys, bool reg) override;
  std::vector<int> GetRefusedHotKeys() override { return m_refusedHotKeys; }
  void SetModalSlot(ModalSlot slot, const HWND* hwnd) override;
  HWND GetModalSlotHwnd(ModalSlot slot) override;
  void ShowFileListDlg() override;
  // Centred on its screen's work area, kept inside it, and beside the
  // floating ball rather than under it when both fit side by side.
  void PlaceOnScreen();
  void UpdateVolumeState(CArgOutput* arg) override;

  // Panel sizes by source while recording, the device page, each waveform
  // on its device, the missing-device notices and the pause.
  void UpdateWavePanels(COutputRecorder& recorder);
  // The recorder's elapsed time into the time texts; nothing while negative.
  void UpdateTimeText(COutputRecorder& recorder);

  // Whether the hub's device list has the device: a default pseudo name
  // stands for any device of its kind with channels.
  static bool IsRecordDeviceAvailable(int kind, const std::wstring& id, const std::wstring& name);
  // "hh:mm:ss" of milliseconds, the hours not limited to two digits.
  static SStringW ElapsedText(int64_t ms);
  // "volume_ratio" of the list's first volume effect; 1.0 without one.
  static float VolumeOf(const CEffectArgList& list);
  // A volume ratio on the 0..100 slider (0.35 shows 35, 0.005 shows 0).
  static int VolumeSliderValue(float ratio);
  // The line that describes the recording's settings.
  static SStringW DescribeSettings(const CArgOutput& arg);
  // The key of action `id` as the buttons show it ("Ctrl+F2"); "" when the
  // map lacks it or it does nothing here.
  SStringW HotKeyText(const std::map<int, CHotKeyInfo>& hotKeys, int id) const;

  SDlgFlow* GetFlowDlg() const { return m_pDlgFlow.get(); }
  // The recorded-file list window, made now when the main window's first
  // picture has not yet let it be made.
  SDlgFilelist* GetFileListDlg();
  SPartOutputArg* GetOutputArgPanel() const { return m_pPartOutputArg.get(); }
  SPartCaptionOvs* GetCaption() const { return m_pCaption.get(); }
  SPartBottomOvs* GetBottom() const { return m_pBottom.get(); }

 protected:
  // The ball and the file list go with the main window.
  bool OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
  // The waveform on the recording's blocks of a device: started, or
  // restarted when it runs on another.
  static void FollowDevice(SCtrlAudio* wave, std::shared_ptr<CCaptureTap> tap, int kind, const std::wstring& id,
                           const std::wstring& name);
  void SetPanelSize(SWindow* panel, const wchar_t* size, const wchar_t* weight);
  // A click on the element after `button` (its label, which has an id) clicks the button.
  static void ForwardLabelClicks(SWindow* button);
  // What the main window's first picture does not show, once it is out:
  // the floating ball comes up as asked meanwhile and the file list is made.
  void OnFirstPainted();
  // Tells the user of the stored hot keys the settings refused at start (see
  // CFileMoreSetting::refusedHotKeys), once, and stores the defaults used.
  void TellRefusedHotKeys();
  // Whether the floating ball is shown, or is to be once the first picture is out.
  bool IsFlowBallShown() const;

  std::unique_ptr<SDlgFilelist> m_pDlgFilelist;
  std::unique_ptr<SDlgFlow> m_pDlgFlow;
  const HWND* m_modalSlots[kModalSlotCount] = {};
  std::unique_ptr<SPartOutputArg> m_pPartOutputArg;
  SCtrlPart* m_pPartCaption = nullptr;
  SCtrlPart* m_pPartBottom = nullptr;
  std::unique_ptr<SPartCaptionOvs> m_pCaption;
  std::unique_ptr<SPartBottomOvs> m_pBottom;

  SCtrlAudio* m_pWaveSpeaker = nullptr;
  SCtrlAudio* m_pWaveMic = nullptr;
  SWindow* m_pWndSpeaker = nullptr;
  SWindow* m_pWndMic = nullptr;
  SWindow* m_pWndDevLine = nullptr;
  SWindow* m_pWndErrorSpeaker = nullptr;
  SWindow* m_pWndErrorMic = nullptr;
  SWindow* m_pWndDescribe = nullptr;
  SWindow* m_pTxtState = nullptr;
  SWindow* m_pTxtEnd = nullptr;
  SWindow* m_pTxtTime = nullptr;
  SButton* m_pBtnStart = nullptr;
  SButton* m_pBtnStop = nullptr;
  SSliderBar* m_pBarMic = nullptr;
  SSliderBar* m_pBarSpeak = nullptr;
  SButton* m_pBtnMic = nullptr;
  SButton* m_pBtnSpeak = nullptr;
  STabCtrl* m_pTabDevInfo = nullptr;

  std::vector<int> m_refusedHotKeys;
  // Until the first picture is out the ball keeps here how it is to show.
  bool m_bFirstPainted = false;
  int m_nFlowShowCmd = SW_SHOW;
};

}  // namespace SOUI
