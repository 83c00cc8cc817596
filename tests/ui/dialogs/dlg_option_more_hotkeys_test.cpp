// The settings dialog's sound optimisation switches and its hot keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/desktop/hot_keys.h"
#include "tests/ui/dialogs/settings_dialog_fixture.h"

namespace {

using namespace settingstest;
using SOUI::SDlgOptionMore;

// Runs the settings dialog on in-memory settings and compares three things after each user action:
// what the control shows, what the settings hold, and what was written or called outside the
// dialog. The checks on an open dialog run in the callback given to Open, and the hot-key results
// are read once Open has returned. Effects are judged by the list entry and the ini value, hot
// keys by the stored map and the register calls kept in m_view. Both kinds of test also cover an
// entry that is missing from the settings.
class SettingsEffectsHotKeysTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    SetDevices({{DEV_TYPE_MIC, L"m1", L"Microphone"}});
  }
  // Presses a combination in a hot-key edit as the user does.
  void PressHotKey(const wchar_t* name, std::initializer_list<UINT> modifiers, UINT vk) {
    SOUI::SWindow* edit = driver_->Find(name);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(Click(name));
    SOUI::SHostWnd* host = driver_->TopHost();
    // The modifiers go down before the main key and come up after it, so the combination is
    // complete when the main key arrives.
    for (UINT m : modifiers) host->SendMessage(WM_KEYDOWN, m, 0);
    host->SendMessage(WM_KEYDOWN, vk, 0);
    host->SendMessage(WM_KEYUP, vk, 0);
    for (UINT m : modifiers) host->SendMessage(WM_KEYUP, m, 0);
  }
  bool Enabled(const CEffectArgList& list, int type) {
    // The first entry of the type decides. A missing entry counts as off, so a false result does
    // not prove that the entry exists.
    for (const CEffectArg& e : list)
      if (e.effectType == type) return e.enabled;
    return false;
  }
};

TEST_F(SettingsEffectsHotKeysTest, EffectBoxesSwitchTheirEffectAndWriteTheFile) {
  struct Case {
    const wchar_t* box;
    bool systemSound;
    int type;
    const wchar_t* key;
  };
  const Case cases[] = {
      {L"check_microNs", false, AE_EFFECT_NOISE_SUPPRESS, L"output_micro_webrtcNs"},
      {L"check_microAgc", false, AE_EFFECT_AGC, L"output_micro_agc"},
      {L"check_SpeakerAgc", true, AE_EFFECT_AGC, L"output_speaker_agc"},
  };
  for (const Case& c : cases) {
    // AE_EFFECT_AGC is tested in both lists, so the type alone does not name an effect;
    // systemSound picks the list. The reference lets the callback see the dialog's changes
    // directly.
    CEffectArgList& list = c.systemSound ? Record().speakerEffects : Record().micEffects;
    // Each effect starts switched on, so the first click must write 0 and the second 1.
    for (CEffectArg& e : list)
      if (e.effectType == c.type) e.enabled = true;
    Open([&](SDlgOptionMore&) {
      EXPECT_TRUE(driver_->IsChecked(c.box)) << c.box;
      ASSERT_TRUE(Click(c.box));
      EXPECT_FALSE(driver_->IsChecked(c.box)) << c.box;
      EXPECT_FALSE(Enabled(list, c.type)) << c.box;
      EXPECT_EQ(IniValue("config-output.ini", c.key), L"0") << c.box;
      ASSERT_TRUE(Click(c.box));
      EXPECT_TRUE(Enabled(list, c.type)) << c.box;
      EXPECT_EQ(IniValue("config-output.ini", c.key), L"1") << c.box;
    });
  }
}

TEST_F(SettingsEffectsHotKeysTest, ABoxWithoutItsEffectStaysUnchecked) {
  auto& list = Record().speakerEffects;
  list.erase(std::remove_if(list.begin(), list.end(), [](const CEffectArg& e) { return e.effectType == AE_EFFECT_AGC; }),
             list.end());
  const size_t entries = list.size();
  Open([&](SDlgOptionMore&) {
    EXPECT_FALSE(driver_->IsChecked(L"check_SpeakerAgc"));
    ASSERT_TRUE(Click(L"check_SpeakerAgc"));
    EXPECT_FALSE(driver_->IsChecked(L"check_SpeakerAgc"));
  });
  // The click must not add the missing effect to the list either.
  EXPECT_EQ(list.size(), entries);
  EXPECT_FALSE(Record().IsEffectEnabled(true, AE_EFFECT_AGC));
}

TEST_F(SettingsEffectsHotKeysTest, HotKeyEditsShowTheStoredKeysAndFillMissingOnes) {
  More().hotKeys.erase(ID_HOTKEY_SHOW_FLOW);
  Open([&](SDlgOptionMore&) {
    EXPECT_EQ(driver_->GetText(L"hk_startMain"), L"Ctrl+F1");
    EXPECT_EQ(driver_->GetText(L"hk_pauseRecord"), L"Ctrl+F3");
    EXPECT_EQ(driver_->GetText(L"hk_showFlow"), L"");
  });
  // The missing entry was added with no key and no modifiers, which the edit shows as empty text.
  EXPECT_EQ(More().hotKeys.at(ID_HOTKEY_SHOW_FLOW), (CHotKeyInfo{ID_HOTKEY_SHOW_FLOW, 0, 0}));
}

TEST_F(SettingsEffectsHotKeysTest, AChangedHotKeyIsRegisteredAgainOrRefused) {
  const CHotKeyInfo pause{ID_HOTKEY_PAUSE, VK_F3, MOD_CONTROL};
  const CHotKeyInfo wanted{ID_HOTKEY_PAUSE, 'P', MOD_CONTROL | MOD_ALT};
  struct Case {
    const char* what;
    std::initializer_list<UINT> modifiers;
    UINT vk;
    bool heldElsewhere;
    CHotKeyInfo stored;
    // An empty list means that the registration must not be touched at all.
    std::vector<bool> calls;  // register (true) / unregister (false), each with the whole map
    std::vector<std::wstring> tip;
    const wchar_t* shown;
  };
  // A key held by another program takes four calls: the old map is unregistered, the new one
  // tried, that try unregistered, and the old map registered again. A key used by another action
  // is refused before the first call.
  const Case cases[] = {
      {"a new key", {VK_CONTROL, VK_MENU}, 'P', false, wanted, {false, true}, {}, L"Ctrl+Alt+P"},
      {"another action's key", {VK_CONTROL}, VK_F2, false, pause, {},
       {L"The hot key Ctrl+F2 is already used by another action of this program, please choose another one"},
       L"Ctrl+F3"},
      {"a key another program holds", {VK_CONTROL, VK_MENU}, 'P', true, pause, {false, true, false, true},
       {L"The hot key Ctrl+Alt+P is taken by another program, please choose another one"}, L"Ctrl+F3"},
  };
  for (const Case& c : cases) {
    // The first case stores Ctrl+Alt+P, so each case has to start from Ctrl+F3 again.
    More().hotKeys[ID_HOTKEY_PAUSE] = pause;
    m_view.hotKeyCalls.clear();
    m_view.heldElsewhere.clear();
    if (c.heldElsewhere) m_view.heldElsewhere.insert({wanted.vk, wanted.mods});
    std::vector<std::wstring> tip;
    Open([&](SDlgOptionMore&) {
      auto press = [&] { PressHotKey(L"hk_pauseRecord", c.modifiers, c.vk); };
      if (c.tip.empty()) press();
      else tip = TipDuring(press);
      EXPECT_EQ(driver_->GetText(L"hk_pauseRecord"), c.shown) << c.what;
    });
    EXPECT_EQ(tip, c.tip) << c.what;
    EXPECT_EQ(More().hotKeys.at(ID_HOTKEY_PAUSE), c.stored) << c.what;
    std::vector<bool> calls;
    for (const auto& call : m_view.hotKeyCalls) {
      calls.push_back(call.doRegister);
      EXPECT_EQ(call.keys.size(), 4u) << c.what;
    }
    EXPECT_EQ(calls, c.calls) << c.what;
    // The last registration is of the keys that stay.
    if (!m_view.hotKeyCalls.empty()) {
      EXPECT_EQ(m_view.hotKeyCalls.back().keys.at(ID_HOTKEY_PAUSE), c.stored) << c.what;
    }
    // Ctrl+F2 stays with its own action, also after the case that tried to take it for pausing.
    EXPECT_EQ(More().hotKeys.at(ID_HOTKEY_START_STOP), (CHotKeyInfo{ID_HOTKEY_START_STOP, VK_F2, MOD_CONTROL}));
  }
}

}  // namespace
