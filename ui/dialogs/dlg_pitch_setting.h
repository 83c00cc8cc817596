#pragma once
// "麦克风变声": the small modal dialog that sets how far the microphone's pitch
// is shifted in one settings record (the hub's live record, or a scheduled
// task's). The pitch is the factor "st_pitch" of the microphone's pitch
// effect, 0.5 (a heavier voice) .. 2.0 (a sharper one), 1.0 unchanged,
// shown on a slider of -100..100. Only "btn_ok" changes the record; every
// way of leaving ends the dialog with ID_DLG_CLOSE.
#include "audio/arg_output.h"
#include "platform/kit/event_args.h"
#include "platform/kit/msg_map.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/dlg_base.h"

namespace SOUI {

class SSliderBarEx;

class SDlgPitchSetting : public SDlgBase {
 public:
  // `arg` is not owned and must outlive the dialog.
  SDlgPitchSetting(const wchar_t* layoutName, CArgOutput* arg);

  // The factor of a slider value: the upper half of the slider spans
  // 1.0 .. 2.0, the lower half 0.5 .. 1.0.
  static float FactorFromSliderValue(int value);
  // The slider value of a factor. Factors such as 1.4999999 (what a float
  // makes of 1.5) still land on their step; a factor outside 0.5 .. 2.0
  // gives the nearest end, one that is not a number the middle.
  static int SliderValueFromFactor(float factor);

  BEGIN_MSG_MAP_EX(SDlgPitchSetting)
    MSG_WM_INITDIALOG(OnInitDialog)
    MSG_WM_CLOSE(OnClose)
    CHAIN_MSG_MAP(SDlgBase)
  END_MSG_MAP()

  EVENT_MAP_BEGIN()
    EVENT_NAME_COMMAND(CtrlNameTable[CtrlName::btn_close], OnClose)
    EVENT_NAME_COMMAND(CtrlNameTable[CtrlName::btn_no], OnClose)
    EVENT_NAME_COMMAND(CtrlNameTable[CtrlName::btn_ok], OnOk)
    EVENT_NAME_HANDLER(CtrlNameTable[CtrlName::bar_percentPitch], EventSliderPos, OnSliderPos)
  EVENT_MAP_END()
  EVENT_MAP_CHAIN(SHostDialog)

 protected:
  BOOL OnInitDialog(HWND focus, LPARAM param);
  void OnClose();
  void OnOk();
  void OnSliderPos(EventSliderPos*) { UpdatePitchText(); }
  // Shows the slider's value v as v / 100 ("-1.00" .. "1.00").
  void UpdatePitchText();

  CArgOutput* m_pArg;
  SSliderBarEx* m_pBarPitch = nullptr;
  SWindow* m_pPitchText = nullptr;
};

}  // namespace SOUI
