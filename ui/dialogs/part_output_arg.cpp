/*
 * Keeps a panel of recording options and one settings record in step. OnInit finds the controls,
 * subscribes the handlers, fills the combos and then selects what the record holds. The radio and
 * combo handlers write the chosen value into the record and call RefreshArgCombos, which corrects
 * values the format does not offer and updates the controls. The previous format, compared with
 * the record's, decides whether rate and quality fall back to defaults. EnableControls locks the
 * panel during a recording and otherwise decides whether recording can start.
 */
#include "ui/dialogs/part_output_arg.h"

#include <algorithm>
#include <cmath>

#include "app/bll_main.h"
#include "app/device_list_watch.h"
#include "audio/encoder_offers.h"
#include "audio/output_recorder.h"
#include "platform/effects/qae.h"
#include "platform/kit/sapplication.h"
#include "platform/vendor/account_services.h"
#include "platform/vendor/online_settings.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/open_url.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/dlg_pitch_setting.h"

namespace SOUI {

namespace {

constexpr int kPreferredRate = 44100;
constexpr double kMp3Quality = 256.0;

// Changes a combo without its change handlers running.
class CMutedCombo {
 public:
  // The destructor unmutes outright instead of restoring an earlier state, so two of these must
  // not be nested on one combo.
  explicit CMutedCombo(SComboBox* combo) : m_pCombo(combo) {
    if (m_pCombo) m_pCombo->GetEventSet()->setMutedState(true);
  }
  ~CMutedCombo() {
    if (m_pCombo) m_pCombo->GetEventSet()->setMutedState(false);
  }

 private:
  SComboBox* m_pCombo;
};

// The index of the first item with this data, or -1.
int FindData(SComboBox* combo, LPARAM data) {
  // A null combo ends the loop at once and gives -1, like data that is not found.
  for (int i = 0; combo && i < combo->GetCount(); ++i)
    if (combo->GetItemData(i) == data) return i;
  return -1;
}

// The result points into the caller's list, so changes through it reach the record; it must not be
// kept across changes to the list.
CEffectArg* FirstEffect(CEffectArgList& list, int type) {
  for (CEffectArg& e : list)
    if (e.effectType == type) return &e;
  return nullptr;
}

}  // namespace

// The encoders' answers are kept from an earlier start, so that the panel
// does not open FFmpeg before anything is recorded or converted.
std::vector<int> SPartOutputArg::RatesOfFormat(FileTypeId format) { return GetEncoderOffers().Of(format).rates; }

// The panel has radios for one and two channels only, so larger counts are dropped.
// RefreshChannels takes an empty result as no restriction.
std::vector<int> SPartOutputArg::ChannelsOfFormat(FileTypeId format) {
  std::vector<int> out;
  for (int n : GetEncoderOffers().Of(format).channels)
    if (n == 1 || n == 2) out.push_back(n);
  return out;
}

// Combo items carry an integer, so 256.0 is stored as 256000. Comparing thousandths also lets a
// quality match despite tiny floating-point differences.
LPARAM SPartOutputArg::QualityData(double value) { return static_cast<LPARAM>(std::lround(value * 1000.0)); }

SStringW SPartOutputArg::QualityLabel(FileTypeId format, double quality) {
  const CFileTypeInfo row = GetFileTypeById(format);
  // Only the first audio output of a format is looked at, the same one that fills the quality
  // combo, so label and combo agree.
  if (row.audioOutputs.empty()) return SStringW();
  for (const CQualityOption& option : row.audioOutputs.front().options)
    if (QualityData(option.value) == QualityData(quality)) return Tr(option.label.c_str());
  return SStringW();
}

SWindow* SPartOutputArg::Sender(EventArgs* evt) { return evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr; }

void SPartOutputArg::OnInit() {
  // Without a part or a record nothing is subscribed, so the handlers stay unconnected.
  if (!m_pPart || !m_pArg) return;
  auto find = [this](int name) { return m_pPart->FindChildByName(CtrlNameTable[name]); };
  m_pRbMix = dynamic_cast<SRadioBox*>(find(CtrlName::rb_mix));
  m_pRbMic = dynamic_cast<SRadioBox*>(find(CtrlName::rb_mic));
  m_pRbSpeaker = dynamic_cast<SRadioBox*>(find(CtrlName::rb_speaker));
  m_pRbChannel1 = dynamic_cast<SRadioBox*>(find(CtrlName::rb_channel1));
  m_pRbChannel2 = dynamic_cast<SRadioBox*>(find(CtrlName::rb_channel2));
  m_pQuality = dynamic_cast<SComboBox*>(find(CtrlName::quality_cb));
  m_pRate = dynamic_cast<SComboBox*>(find(CtrlName::hz_cb));
  m_pFormat = dynamic_cast<SComboBox*>(find(CtrlName::type_cb));
  m_pCheckPitch = dynamic_cast<SCheckBox*>(find(CtrlName::check_mic_pitch));
  m_pWndPitch = find(CtrlName::wnd_pitch);
  m_pBtnStart = dynamic_cast<SButton*>(find(CtrlName::btn_start));
  m_pBtnPitch = dynamic_cast<SImageButton*>(find(CtrlName::mb_btn_pitch));
  m_pBtnErrorPitch = dynamic_cast<SImageButton*>(find(CtrlName::btn_errorPitch));

  for (SRadioBox* rb : {m_pRbChannel1, m_pRbChannel2})
    if (rb) rb->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartOutputArg::OnChannelChanged, this));
  for (SRadioBox* rb : {m_pRbMic, m_pRbMix, m_pRbSpeaker})
    if (rb) rb->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartOutputArg::OnSourceChanged, this));
  if (m_pQuality)
    m_pQuality->GetEventSet()->subscribeEvent<EventCBSelChange>(Subscriber(&SPartOutputArg::OnQualityChanged, this));
  if (m_pRate)
    m_pRate->GetEventSet()->subscribeEvent<EventCBSelChange>(Subscriber(&SPartOutputArg::OnSampleRateChanged, this));
  if (m_pFormat)
    m_pFormat->GetEventSet()->subscribeEvent<EventCBSelChange>(Subscriber(&SPartOutputArg::OnFormatChanged, this));
  if (m_pCheckPitch)
    m_pCheckPitch->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartOutputArg::OnPitchCheck, this));
  if (m_pBtnPitch) m_pBtnPitch->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartOutputArg::ShowPitchDialog, this));
  if (m_pBtnErrorPitch)
    m_pBtnErrorPitch->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartOutputArg::ShowPitchError, this));

  // Must precede RefreshArgCombos: with the previous format equal to the stored one, the user's
  // saved rate and quality are not mistaken for leftovers of another format and reset.
  m_nPrevFormat = m_pArg->formatId;
  const bool pitchOn = m_pArg->IsEffectEnabled(false, AE_EFFECT_PITCH);
  if (m_pCheckPitch && pitchOn) m_pCheckPitch->SetCheck(TRUE);
  // The pitch effect belongs to the microphone, so a system-sound source disables both controls.
  // Otherwise the check is available and the button follows the effect's state.
  if (m_pArg->sourceMode == SOURCE_MODE_SYSTEM) {
    if (m_pCheckPitch) m_pCheckPitch->EnableWindow(FALSE);
    if (m_pBtnPitch) m_pBtnPitch->EnableWindow(FALSE);
  } else {
    if (m_pCheckPitch) m_pCheckPitch->EnableWindow(TRUE);
    if (m_pBtnPitch) m_pBtnPitch->EnableWindow(pitchOn);
  }
  // Filling comes first, because the refresh selects among the items added here.
  FillFormatCombo();
  RefreshArgCombos();
}

void SPartOutputArg::FillFormatCombo() {
  if (!m_pArg) return;
  if (m_pFormat) {
    // Clearing and refilling moves the selection; muted, those moves do not reach OnFormatChanged
    // and overwrite the record.
    CMutedCombo muted(m_pFormat);
    m_pFormat->SetCurSel(-1);
    m_pFormat->ResetContent();
    int pos = 0;
    for (const CFileTypeInfo& row : g_fileTypeTable) {
      // A format this build cannot encode would fail at the first block.
      if (row.id < 1 || row.id > 999 || !row.canOutput || !GetEncoderOffers().Of(row.id).available) continue;
      // The format id travels as item data because positions shift when formats are skipped.
      m_pFormat->InsertItem(pos++, row.ext.c_str(), 0, row.id);
    }
    // Only a starting selection; RefreshArgCombos moves it to the record's format when that is
    // listed.
    m_pFormat->SetCurSel(0);
  }
  if (m_pRate) {
    CMutedCombo muted(m_pRate);
    m_pRate->SetCurSel(-1);
    m_pRate->ResetContent();
    for (int rate : RatesOfFormat(m_pArg->formatId))
      m_pRate->AddString((std::to_wstring(rate) + L"Hz").c_str(), 0, rate);
    // Tries the stored rate, then 44100, then the last entry; an empty combo gives 0 - 1 = -1, no
    // selection. The record itself is left to RefillRates.
    int sel = FindData(m_pRate, m_pArg->sampleRate);
    if (sel < 0) sel = FindData(m_pRate, kPreferredRate);
    if (sel < 0) sel = m_pRate->GetCount() - 1;
    m_pRate->SetCurSel(sel);
  }
  if (m_pQuality) {
    CMutedCombo muted(m_pQuality);
    m_pQuality->SetCurSel(-1);
    m_pQuality->ResetContent();
    const CFileTypeInfo row = GetFileTypeById(m_pArg->formatId);
    if (!row.audioOutputs.empty())
      for (const CQualityOption& option : row.audioOutputs.front().options)
        m_pQuality->AddString(Tr(option.label.c_str()), 0, QualityData(option.value));
    int sel = FindData(m_pQuality, QualityData(m_pArg->quality));
    // For MP3 a quality that is not offered is corrected in the record too, so the refresh that
    // follows finds it. For other formats only the selection falls back.
    if (sel < 0 && m_pArg->formatId == FILE_TYPE_MP3) {
      m_pArg->quality = kMp3Quality;
      sel = FindData(m_pQuality, QualityData(kMp3Quality));
    }
    if (sel < 0) sel = m_pQuality->GetCount() - 1;
    m_pQuality->SetCurSel(sel);
  }
  // The radio handlers read these values back as the channel count or source mode, so they must be
  // set before a click is handled.
  if (m_pRbChannel1) m_pRbChannel1->SetUserData(1);
  if (m_pRbChannel2) m_pRbChannel2->SetUserData(2);
  if (m_pRbMic) m_pRbMic->SetUserData(SOURCE_MODE_MIC);
  if (m_pRbMix) m_pRbMix->SetUserData(SOURCE_MODE_BOTH);
  if (m_pRbSpeaker) m_pRbSpeaker->SetUserData(SOURCE_MODE_SYSTEM);
}

void SPartOutputArg::RefillRates() {
  const std::vector<int> rates = RatesOfFormat(m_pArg->formatId);
  // The default is 44100 where offered, otherwise the first rate: a list of 8000, 16000 and 48000
  // gives 8000. An empty list gives 0.
  int fallback = 0;
  if (std::find(rates.begin(), rates.end(), kPreferredRate) != rates.end()) fallback = kPreferredRate;
  else if (!rates.empty()) fallback = rates.front();
  const bool offered = std::find(rates.begin(), rates.end(), m_pArg->sampleRate) != rates.end();
  // An unoffered rate is replaced even when the format has not changed. This happens before the
  // combo is checked, so the record is corrected without one as well.
  if (m_nPrevFormat != m_pArg->formatId || !offered) m_pArg->sampleRate = fallback;
  if (!m_pRate) return;
  CMutedCombo muted(m_pRate);
  m_pRate->SetCurSel(-1);
  m_pRate->ResetContent();
  for (int rate : rates) m_pRate->AddString((std::to_wstring(rate) + L"Hz").c_str(), 0, rate);
  m_pRate->SetCurSel(std::max(0, FindData(m_pRate, m_pArg->sampleRate)));
}

void SPartOutputArg::RefillQualities() {
  const CFileTypeInfo row = GetFileTypeById(m_pArg->formatId);
  std::vector<CQualityOption> options;
  if (!row.audioOutputs.empty()) options = row.audioOutputs.front().options;
  // Unlike the rate, the quality is replaced only on a format change: 256 for MP3, the last option
  // for other formats, and 0 where there are no options.
  if (m_nPrevFormat != m_pArg->formatId) {
    if (m_pArg->formatId == FILE_TYPE_MP3) m_pArg->quality = kMp3Quality;
    else m_pArg->quality = options.empty() ? 0.0 : options.back().value;
  }
  if (!m_pQuality) return;
  CMutedCombo muted(m_pQuality);
  m_pQuality->SetCurSel(-1);
  m_pQuality->ResetContent();
  for (const CQualityOption& option : options)
    m_pQuality->AddString(Tr(option.label.c_str()), 0, QualityData(option.value));
  // A stored quality the format does not offer stays, with nothing selected.
  m_pQuality->SetCurSel(FindData(m_pQuality, QualityData(m_pArg->quality)));
}

void SPartOutputArg::RefreshChannels() {
  // Only the counts the encoder takes are offered; a stored count it does
  // not take becomes the nearest one it does.
  const std::vector<int> channels = ChannelsOfFormat(m_pArg->formatId);
  // An empty list accepts any count, which also guarantees that channels.back() below is reached
  // only with an entry present. With {1} offered, a stored 2 becomes 1; stored counts other than 1
  // and 2 are left alone.
  auto takes = [&](int n) { return channels.empty() || std::find(channels.begin(), channels.end(), n) != channels.end(); };
  if ((m_pArg->channels == 1 || m_pArg->channels == 2) && !takes(m_pArg->channels)) m_pArg->channels = channels.back();
  // Depends on m_bRecording, so EnableControls must update that flag before calling this.
  if (m_pRbChannel1) m_pRbChannel1->EnableWindow(takes(1) && !m_bRecording);
  if (m_pRbChannel2) m_pRbChannel2->EnableWindow(takes(2) && !m_bRecording);
}

void SPartOutputArg::RefreshMainView() {
  // The task editor may hold a main view pointer too, so the owner is tested as well as the
  // pointer.
  if (!IsMainView() || !m_pViewMain) return;
  CBllMain* hub = CBllMain::GetInstance();
  m_pViewMain->UpdateRecordState(hub->m_recorder, hub->m_files.moreSetting);
}

void SPartOutputArg::RefreshArgCombos() {
  if (!m_pArg) return;
  if (m_pFormat) {
    const int sel = FindData(m_pFormat, m_pArg->formatId);
    // A format missing from the combo leaves the selection as it was; the record keeps its format.
    if (sel >= 0) {
      CMutedCombo muted(m_pFormat);
      m_pFormat->SetCurSel(sel);
    }
  }
  // These three may change the record, so the channel radio is chosen only after them, from the
  // corrected count.
  RefillRates();
  RefillQualities();
  RefreshChannels();
  SRadioBox* source = m_pArg->sourceMode == SOURCE_MODE_MIC      ? m_pRbMic
                      : m_pArg->sourceMode == SOURCE_MODE_SYSTEM ? m_pRbSpeaker
                      : m_pArg->sourceMode == SOURCE_MODE_BOTH   ? m_pRbMix
                                                                 : nullptr;
  if (source) source->SetCheck(TRUE);
  SRadioBox* channel = m_pArg->channels == 1 ? m_pRbChannel1 : m_pArg->channels == 2 ? m_pRbChannel2 : nullptr;
  if (channel) channel->SetCheck(TRUE);
}

void SPartOutputArg::CountDevices(int* microphones, int* loopbacks) {
  // Both counts are taken from one copy of the list, so they describe the same moment.
  const CDeviceList devices = CBllMain::GetInstance()->GetDeviceList();
  *microphones = CBllMain::CountDevices(DEV_TYPE_MIC, devices);
  *loopbacks = CBllMain::CountDevices(DEV_TYPE_LOOPBACK, devices);
}

bool SPartOutputArg::OnChannelChanged(EventArgs* evt) {
  SWindow* rb = Sender(evt);
  if (!rb || !m_pArg) return false;
  // The value was attached by FillFormatCombo; RefreshArgCombos then checks it against what the
  // format's encoder takes.
  m_pArg->channels = static_cast<int32_t>(rb->GetUserData());
  RefreshArgCombos();
  RefreshMainView();
  return false;
}

bool SPartOutputArg::OnSourceChanged(EventArgs* evt) {
  SWindow* rb = Sender(evt);
  if (!rb || !m_pArg) return false;
  const int v = static_cast<int>(rb->GetUserData());
  int microphones = 0, loopbacks = 0;
  CountDevices(&microphones, &loopbacks);
  // A radio with any other value leaves the record alone, but the controls are still refreshed
  // from it.
  if (v == SOURCE_MODE_MIC || v == SOURCE_MODE_SYSTEM || v == SOURCE_MODE_BOTH) {
    // The panel's own record only: the editor's changes stay in its task.
    m_pArg->sourceMode = v;
    if (IsMainView() && m_pViewMain) {
      // For both sources the larger count is sent, so one microphone and no system-sound input
      // gives 1, and 0 means that neither kind exists.
      const WPARAM count = v == SOURCE_MODE_MIC      ? microphones
                           : v == SOURCE_MODE_SYSTEM ? loopbacks
                                                     : std::max(microphones, loopbacks);
      // Posted, not sent, so the handler does not wait for the ball's window.
      if (HWND ball = m_pViewMain->GetFlowHwnd()) ::PostMessage(ball, WM_DEVICE_LIST, count, 0);
    }
    if (v == SOURCE_MODE_SYSTEM) {
      if (m_pCheckPitch) m_pCheckPitch->EnableWindow(FALSE);
      if (m_pBtnPitch) m_pBtnPitch->EnableWindow(FALSE);
    } else {
      if (m_pCheckPitch) m_pCheckPitch->EnableWindow(TRUE);
      // The button comes back only when the effect is on; otherwise it keeps its current state.
      if (m_pBtnPitch && m_pArg->IsEffectEnabled(false, AE_EFFECT_PITCH)) m_pBtnPitch->EnableWindow(TRUE);
    }
  }
  RefreshArgCombos();
  RefreshMainView();
  return false;
}

bool SPartOutputArg::OnQualityChanged(EventArgs* evt) {
  auto* e = static_cast<EventCBSelChange*>(evt);
  // A negative index means nothing is selected, so there is no item data to read.
  if (!m_pArg || !m_pQuality || e->nCurSel < 0) return false;
  // Marks the current format as settled. Without this, a quality picked after a format change
  // would be reset to the default by the refresh below.
  m_nPrevFormat = m_pArg->formatId;
  // Undoes QualityData: 256000 becomes 256.0.
  m_pArg->quality = static_cast<double>(m_pQuality->GetItemData(e->nCurSel)) / 1000.0;
  RefreshArgCombos();
  RefreshMainView();
  return false;
}

bool SPartOutputArg::OnSampleRateChanged(EventArgs* evt) {
  auto* e = static_cast<EventCBSelChange*>(evt);
  if (!m_pArg || !m_pRate || e->nCurSel < 0) return false;
  // As for the quality: without it, a rate picked after a format change would be replaced by 44100
  // or the first rate.
  m_nPrevFormat = m_pArg->formatId;
  m_pArg->sampleRate = static_cast<int32_t>(m_pRate->GetItemData(e->nCurSel));
  RefreshArgCombos();
  RefreshMainView();
  return false;
}

bool SPartOutputArg::OnFormatChanged(EventArgs* evt) {
  auto* e = static_cast<EventCBSelChange*>(evt);
  if (!m_pArg || !m_pFormat || e->nCurSel < 0) return false;
  // Taken before the record changes, so the refresh sees two different formats and applies the new
  // one's defaults. Picking the same format again leaves them equal and keeps rate and quality.
  m_nPrevFormat = m_pArg->formatId;
  m_pArg->formatId = static_cast<int>(m_pFormat->GetItemData(e->nCurSel));
  RefreshArgCombos();
  RefreshMainView();
  return false;
}

bool SPartOutputArg::OnPitchCheck(EventArgs*) {
  if (!m_pArg || !m_pCheckPitch) return false;
  const bool on = m_pCheckPitch->IsChecked();
  // Only an entry the pitch dialog or the settings made is switched.
  if (CEffectArg* pitch = FirstEffect(m_pArg->micEffects, AE_EFFECT_PITCH)) pitch->enabled = on;
  // The button follows the check even when the record has no pitch entry to switch.
  if (SWindow* button = m_pPart ? m_pPart->FindChildByName(CtrlNameTable[CtrlName::mb_btn_pitch]) : nullptr)
    button->EnableWindow(on);
  return false;
}

bool SPartOutputArg::ShowPitchDialog(EventArgs*) {
  if (!m_pArg) return false;
  SDlgPitchSetting dialog(L"LAYOUT:dlg_pitch_setting", m_pArg);
  HWND parent = m_hPitchParent;
  if (!parent && m_pViewMain) parent = m_pViewMain->GetMainHwnd();
  // Takes the address of the handle, not its value, as the window does not exist before DoModal.
  // Declared after the dialog, the scope is destroyed first and never outlives the handle it
  // points to.
  CModalSlotScope slot(m_pViewMain, ModalSlot::Pitch, &dialog.m_hWnd);
  dialog.DoModal(parent);
  return false;
}

bool SPartOutputArg::ShowPitchError(EventArgs*) {
  SMyDlgTipChina tip;
  tip.SetTitle(Tr(L"提示")).SetOkText(Tr(L"联系客服"));
  tip.AddTipText(Tr(L"您好，当前麦克风通道数大于2，无法使用变声功能，详情请咨询在线客服，谢谢。"));
  tip.m_bEditLines = false;
  // Only the button labelled for contacting support goes on; the online settings are not loaded
  // for a user who just closes the tip.
  if (tip.DoModal() == ID_DLG_OK) {
    const COnlineSettings settings = LoadOnlineSettings(GetOnlineSettingsPath());
    OpenPageForUser(m_pHost ? m_pHost->m_hWnd : nullptr, GetAccountServices()->GetConfig()->GetValue(L"kfurl"),
            settings.contactUrl);
  }
  return false;
}

void SPartOutputArg::EnableControls(COutputRecorder& recorder) {
  // A panel without the pitch error button is left entirely untouched, its recording flag
  // included.
  if (!m_pBtnErrorPitch || !m_pArg) return;
  // The state is read once, so the whole refresh works from a single answer even if the recorder
  // moves on meanwhile.
  m_bRecording = (recorder.state.load() & REC_STATE_RECORDING) != 0;
  for (SWindow* w : std::initializer_list<SWindow*>{m_pRbMix, m_pRbMic, m_pRbSpeaker, m_pFormat, m_pRate, m_pQuality})
    if (w) w->EnableWindow(!m_bRecording);
  RefreshChannels();
  if (m_bRecording) {
    if (m_pWndPitch) m_pWndPitch->EnableWindow(FALSE);
    // Asks the recorder's own settings, which the running recording uses, not the panel's record.
    // The button appears when the microphone takes part and is neither mono nor stereo.
    m_pBtnErrorPitch->SetVisible(recorder.settings.sourceMode != SOURCE_MODE_SYSTEM &&
                                 !recorder.IsSourceMonoOrStereo(SOURCE_MIC));
    // The start button is not touched while recording.
    return;
  }
  m_pBtnErrorPitch->SetVisible(FALSE);
  if (m_pWndPitch) m_pWndPitch->EnableWindow(TRUE);
  if (!m_pBtnStart) return;
  // Enabled first and switched off again below, so a device that has come back makes the button
  // usable.
  m_pBtnStart->SetAttribute(L"enable", L"1");
  int microphones = 0, loopbacks = 0;
  CountDevices(&microphones, &loopbacks);
  const int source = m_pArg->sourceMode;
  // Recording both sources needs just one of them: one microphone and no system-sound input keeps
  // the button enabled, while the single-source modes need their own kind.
  const bool none = (source == SOURCE_MODE_MIC && microphones == 0) ||
                    (source == SOURCE_MODE_SYSTEM && loopbacks == 0) ||
                    (source == SOURCE_MODE_BOTH && microphones == 0 && loopbacks == 0);
  if (none) m_pBtnStart->SetAttribute(L"enable", L"0");
}

}  // namespace SOUI
