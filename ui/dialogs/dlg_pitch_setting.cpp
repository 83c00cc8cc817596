#include "ui/dialogs/dlg_pitch_setting.h"

#include <algorithm>
#include <cmath>

#include "foundation/text_format.h"
#include "platform/effects/effect_arg_ptr.h"
#include "ui/controls/slider_bar_ex.h"

namespace SOUI {

namespace {
constexpr float kMinFactor = 0.5f;
constexpr float kMaxFactor = 2.0f;
}  // namespace

SDlgPitchSetting::SDlgPitchSetting(const wchar_t* layoutName, CArgOutput* arg)
    : SDlgBase(layoutName), m_pArg(arg) {}

float SDlgPitchSetting::FactorFromSliderValue(int value) {
  const double factor = value >= 0 ? (value + 100) / 100.0 : (value + 100) / 200.0 + 0.5;
  return static_cast<float>(factor);
}

int SDlgPitchSetting::SliderValueFromFactor(float factor) {
  // A broken settings file may hold anything; the slider's ends are as far
  // as it goes anyway, and the clamp keeps the conversions below in range.
  if (std::isnan(factor)) return 0;
  factor = std::clamp(factor, kMinFactor, kMaxFactor);
  // In single precision, as the factor is stored; a step that truncation
  // put just below (…9) is lifted to the step it stands for.
  if (factor >= 1.0f) {
    int n = static_cast<int>((factor - 1.0f) * 10000.0f);
    if (n % 10 == 9) ++n;
    return n / 100;
  }
  int n = static_cast<int>((1.0f - factor) * 10000.0f);
  if (n % 10 == 9) ++n;
  return -((n / 10) * 2 / 10);
}

BOOL SDlgPitchSetting::OnInitDialog(HWND, LPARAM) {
  m_pBarPitch = FindChildByName2<SSliderBarEx>(CtrlNameTable[CtrlName::bar_percentPitch]);
  m_pPitchText = FindChildByName(CtrlNameTable[CtrlName::percentPitch_text]);
  float factor = 1.0f;
  if (m_pArg) {
    for (const CEffectArg& effect : m_pArg->micEffects) {
      if (effect.effectType != AE_EFFECT_PITCH) continue;
      if (effect.args) factor = effect.args->GetFloat(QAE::kArgPitch, 1.0f);
      break;
    }
  }
  if (m_pBarPitch) m_pBarPitch->SetValue(SliderValueFromFactor(factor));
  UpdatePitchText();
  SetMsgHandled(FALSE);  // the base starts its own work on WM_INITDIALOG too
  return FALSE;
}

void SDlgPitchSetting::OnClose() { EndDialog(ID_DLG_CLOSE); }

void SDlgPitchSetting::OnOk() {
  if (m_pArg && m_pBarPitch) {
    const EffectArgPtr args = MakeEffectArg();
    args->SetFloat(QAE::kArgPitch, FactorFromSliderValue(m_pBarPitch->GetValue()));
    // The record keeps its own copy; replacing the entry keeps its place.
    IAEArg* const given = args.get();
    m_pArg->SetEffectArg(false, AE_EFFECT_PITCH, &given, false, true);
  }
  EndDialog(ID_DLG_CLOSE);
}

void SDlgPitchSetting::UpdatePitchText() {
  if (!m_pBarPitch || !m_pPitchText) return;
  const float shown = static_cast<float>(m_pBarPitch->GetValue()) / 100.0f;
  m_pPitchText->SetWindowText(FormatWString(L"%.2f", shown).c_str());
}

}  // namespace SOUI
