#pragma once
// The output-argument panel: the source radios (microphone, system sound,
// both), the channel radios, the voice-changer check with its button, and
// the format, sample-rate and quality combos. Every change goes straight
// into the settings record its owner hands it; it saves nothing itself.
//
// One class with two owners, told apart at construction:
// - the main view: its record is the hub's current settings; a source change
//   also tells the floating ball how many devices it can record from and
//   refreshes the main view, and while not recording the start button is
//   enabled only when the chosen source has a device;
// - the scheduled-task editor: its record is the task's; nothing of the main
//   window changes.
//
// Not attached to a part control: the owner sets the pointers below and
// calls OnInit. UI thread only.
#include "app/hub_view.h"
#include "audio/arg_output.h"
#include "audio/format_catalog.h"
#include "platform/kit/event_args.h"
#include "platform/kit/sbutton.h"
#include "platform/kit/scheckbox.h"
#include "platform/kit/scombobox.h"
#include "platform/kit/sradiobox.h"
#include "ui/controls/ctrl_part.h"

class COutputRecorder;

namespace SOUI {

class SPartOutputArg : public ISCtrlPartHandler {
 public:
  enum class Owner { MainView, TaskEditor };

  explicit SPartOutputArg(Owner owner) : m_owner(owner) {}

  // m_pHost (the owner's window), m_pPart (where the controls are found),
  // m_pViewMain and m_pArg are set first.
  void OnInit() override;
  void OnCommand(UINT, UINT, LPARAM) override {}
  LRESULT OnUserMessage(UINT, WPARAM, LPARAM) override { return 0; }
  int OnCopyData(WPARAM, LPARAM) override { return 0; }

  // Fills the three combos from the catalogue and the record's encoder, and
  // gives the radios their values.
  void FillFormatCombo();
  // Brings combos and radios in line with the record; a format that changed
  // since the last choice gets its default rate and quality.
  void RefreshArgCombos();
  // The main view's record-state refresh: the voice changer while recording,
  // the start button while not. Nothing in the editor.
  void EnableControls(COutputRecorder& recorder);

  bool OnChannelChanged(EventArgs* evt);
  bool OnSourceChanged(EventArgs* evt);
  bool OnQualityChanged(EventArgs* evt);
  bool OnSampleRateChanged(EventArgs* evt);
  bool OnFormatChanged(EventArgs* evt);
  bool OnPitchCheck(EventArgs* evt);
  bool ShowPitchDialog(EventArgs* evt);
  bool ShowPitchError(EventArgs* evt);

  // The rates the format's encoder takes, ascending; empty without one.
  static std::vector<int> RatesOfFormat(FileTypeId format);
  // The channel counts (1, 2) the format's encoder takes.
  static std::vector<int> ChannelsOfFormat(FileTypeId format);
  // A quality option's item data: its value in thousandths, rounded.
  static LPARAM QualityData(double value);
  // The quality combo's text for `quality` of `format` ("256kbps", "无损"),
  // translated; empty when the format offers no such choice.
  static SStringW QualityLabel(FileTypeId format, double quality);

  Owner GetOwner() const { return m_owner; }
  int GetPreviousFormat() const { return m_nPrevFormat; }

  IViewMain* m_pViewMain = nullptr;  // the main view, also in the editor; may be null
  CArgOutput* m_pArg = nullptr;      // the record edited; not owned
  HWND m_hPitchParent = nullptr;     // the pitch dialog's parent; null: the main window

 protected:
  bool IsMainView() const { return m_owner == Owner::MainView; }
  // The sender of a radio event, or null.
  static SWindow* Sender(EventArgs* evt);
  void RefillRates();
  void RefillQualities();
  void RefreshChannels();
  void EnablePitchControls();
  // The main window's line of settings follows a change made here.
  void RefreshMainView();
  // Usable microphones (0) and system-sound inputs (1) of the hub's list.
  static void CountDevices(int* microphones, int* loopbacks);

  const Owner m_owner;
  SRadioBox* m_pRbMix = nullptr;
  SRadioBox* m_pRbMic = nullptr;
  SRadioBox* m_pRbSpeaker = nullptr;
  SRadioBox* m_pRbChannel1 = nullptr;
  SRadioBox* m_pRbChannel2 = nullptr;
  SComboBox* m_pQuality = nullptr;
  SComboBox* m_pRate = nullptr;
  SComboBox* m_pFormat = nullptr;
  SCheckBox* m_pCheckPitch = nullptr;
  SWindow* m_pWndPitch = nullptr;
  SButton* m_pBtnStart = nullptr;
  SImageButton* m_pBtnPitch = nullptr;
  SImageButton* m_pBtnErrorPitch = nullptr;
  int m_nPrevFormat = FILE_TYPE_MP3;
  // While a recording runs the main window's source, channels, format, rate
  // and quality stay as the recording took them.
  bool m_bRecording = false;
};

}  // namespace SOUI
