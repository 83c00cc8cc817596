// The settings dialog's sound optimisation (noise suppression and gain
// control switched in the recording settings' effect lists) and its four
// global hot keys, registered again at once.
#include <algorithm>

#include "app/bll_main.h"
#include "platform/kit/accelerator.h"
#include "platform/kit/sapplication.h"
#include "ui/controls/hot_key_ctrl_ex.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/dlg_option_more.h"

#include "platform/desktop/hot_keys.h"
#include "ui/controls/ctrl_name_table.h"

namespace SOUI {

namespace {

SStringW HotKeyText(const CHotKeyInfo& key) { return HotKeyComboText(key.vk, key.mods); }

}  // namespace

void SDlgOptionMore::ShowEffectChecks() {
  if (!m_pArgOutput) return;
  if (m_pCheckMicNs) m_pCheckMicNs->SetCheck(m_pArgOutput->IsEffectEnabled(false, AE_EFFECT_NOISE_SUPPRESS));
  if (m_pCheckMicAgc) m_pCheckMicAgc->SetCheck(m_pArgOutput->IsEffectEnabled(false, AE_EFFECT_AGC));
  if (m_pCheckSpeakerAgc) m_pCheckSpeakerAgc->SetCheck(m_pArgOutput->IsEffectEnabled(true, AE_EFFECT_AGC));
}

void SDlgOptionMore::OnEffectCheck(SWindow* sender) {
  if (!m_pArgOutput || !sender) return;
  CEffectArgList* list = nullptr;
  int type = 0;
  if (sender == m_pCheckMicNs) {
    list = &m_pArgOutput->micEffects;
    type = AE_EFFECT_NOISE_SUPPRESS;
  } else if (sender == m_pCheckMicAgc) {
    list = &m_pArgOutput->micEffects;
    type = AE_EFFECT_AGC;
  } else if (sender == m_pCheckSpeakerAgc) {
    list = &m_pArgOutput->speakerEffects;
    type = AE_EFFECT_AGC;
  }
  if (list) {
    auto it = std::find_if(list->begin(), list->end(), [type](const CEffectArg& e) { return e.effectType == type; });
    if (it != list->end()) it->enabled = sender->IsChecked();
  }
  // A box without its effect in the list goes back to unchecked.
  ShowEffectChecks();
}

void SDlgOptionMore::ShowHotKeys() {
  auto& keys = Hub().m_files.moreSetting.hotKeys;
  ++m_hotKeyChanging;
  for (int id = ID_HOTKEY_OPEN_MAIN; id <= ID_HOTKEY_SHOW_FLOW; ++id) {
    auto [entry, added] = keys.try_emplace(id, CHotKeyInfo{id, 0, 0});
    (void)added;
    if (m_pHotKeys[id]) m_pHotKeys[id]->SetHotKey(entry->second.vk, AccelFromHotKeyMods(entry->second.mods));
  }
  --m_hotKeyChanging;
  // Where the desktop grabs no keys for programs, the page says so and the
  // keys stay as they are for a desktop that does.
  const bool unavailable = GlobalHotKeySupport() == HotKeySupport::NotOnThisDesktop;
  if (SWindow* note = FindChildByName(CtrlNameTable[CtrlName::win_hotkey_unavailable]))
    note->SetVisible(unavailable, TRUE);
  for (SHotKeyCtrlEx* edit : m_pHotKeys)
    if (edit) edit->EnableWindow(!unavailable, TRUE);
}

void SDlgOptionMore::OnHotKeyChanged(EventSetHotKey* evt) {
  if (m_hotKeyChanging) return;
  const auto* at = std::find(std::begin(m_pHotKeys), std::end(m_pHotKeys), evt->sender);
  if (at == std::end(m_pHotKeys)) return;
  const int id = static_cast<int>(at - std::begin(m_pHotKeys));
  auto& keys = Hub().m_files.moreSetting.hotKeys;
  const CHotKeyInfo old = keys.try_emplace(id, CHotKeyInfo{id, 0, 0}).first->second;
  const CHotKeyInfo wanted{id, evt->vKey, HotKeyModsFromAccel(evt->wModifiers)};
  auto putBack = [&] {
    ++m_hotKeyChanging;
    if (m_pHotKeys[id]) m_pHotKeys[id]->SetHotKey(old.vk, AccelFromHotKeyMods(old.mods));
    --m_hotKeyChanging;
  };

  // One key for two actions would leave one of them without a key.
  if (wanted.vk != 0) {
    for (const auto& [otherId, other] : keys) {
      if (otherId == id || other.vk != wanted.vk || other.mods != wanted.mods) continue;
      putBack();
      SStringW text;
      text.Format(Tr(L"快捷键 %ls 已用于本软件的其他功能，请换一个").c_str(), HotKeyText(wanted).c_str());
      ShowTip(text);
      return;
    }
  }

  keys[id] = wanted;
  IViewMain* view = Hub().m_pViewMain.load();
  if (!view) return;
  view->RegisterHotKeys(keys, false);
  view->RegisterHotKeys(keys, true);
  const std::vector<int> refused = view->GetRefusedHotKeys();
  if (wanted.vk == 0 || std::find(refused.begin(), refused.end(), id) == refused.end()) return;

  // Held by another program: the old key works on.
  keys[id] = old;
  view->RegisterHotKeys(keys, false);
  view->RegisterHotKeys(keys, true);
  putBack();
  SStringW text;
  text.Format(Tr(L"快捷键 %ls 已被其他程序占用，请换一个").c_str(), HotKeyText(wanted).c_str());
  ShowTip(text);
}

}  // namespace SOUI
