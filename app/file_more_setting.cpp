/*
 * Keeps the general switches and the four hot keys in step with their settings file. Two tables
 * tie the fields and ids to their keys in the file, and both Load and Store walk them, so an added
 * row is read and written alike. The constructor fills in the default keys before it opens and
 * loads the file; the destructor stores what changed.
 */
#include "app/file_more_setting.h"

#include "app/ini_values.h"
#include "foundation/app_paths.h"

namespace {

constexpr int kModDefault = 2;      // MOD_CONTROL
constexpr int kModAllowed = 0x400F; // MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT
// Shift (4) and the no-repeat flag (0x4000) are left out: they may be stored, but do not make a
// key a combination.
constexpr int kModCombining = 0xB;  // MOD_ALT | MOD_CONTROL | MOD_WIN
constexpr int kVkF1 = 0x70, kVkF24 = 0x87;

struct HotKeyKeys {
  int id;
  const wchar_t* vkKey;
  const wchar_t* modKey;
  int vkDefault;
};

constexpr HotKeyKeys kHotKeys[] = {
    {ID_HOTKEY_OPEN_MAIN, L"hotkey_openmain_key", L"hotkey_openmain_mod", 112},
    {ID_HOTKEY_START_STOP, L"hotkey_startend_key", L"hotkey_startend_mod", 113},
    {ID_HOTKEY_PAUSE, L"hotkey_paused_key", L"hotkey_paused_mod", 114},
    {ID_HOTKEY_SHOW_FLOW, L"hotkey_showflow_key", L"hotkey_showflow_mod", 115},
};

struct SwitchKey {
  int CFileMoreSetting::*field;
  const wchar_t* key;
};

constexpr SwitchKey kSwitches[] = {
    {&CFileMoreSetting::showFlowDesktop, L"common_showflow_desktop"},
    {&CFileMoreSetting::showFlowRecording, L"common_showflow_recording"},
    {&CFileMoreSetting::showCloseTip, L"common_show_closetip"},
    {&CFileMoreSetting::closeHide, L"common_close_hide"},
    {&CFileMoreSetting::autoOpen, L"common_auto_open"},
    {&CFileMoreSetting::newFolder, L"common_new_folder"},
};

}  // namespace

// F5 (0x74) passes alone. The letter A (0x41) with Shift fails, as 4 & 0xB is 0, and passes with
// Ctrl, as 2 & 0xB is 2.
bool IsHotKeyCombination(std::uint16_t vk, std::uint16_t mods) {
  if (vk == 0) return false;
  return (vk >= kVkF1 && vk <= kVkF24) || (mods & kModCombining) != 0;
}

CFileMoreSetting::CFileMoreSetting() {
  for (const HotKeyKeys& k : kHotKeys) {
    hotKeys[k.id] = CHotKeyInfo{k.id, static_cast<std::uint16_t>(k.vkDefault),
                                static_cast<std::uint16_t>(kModDefault)};
  }
  OpenSettingsFile(GetProgramDataDir() + L"config-more.ini");
  Load();
}

CFileMoreSetting::~CFileMoreSetting() { SaveIfChanged(); }

int CFileMoreSetting::Load() {
  const ReadScope scope(*this);
  SetSection(L"Common");
  for (const SwitchKey& s : kSwitches) {
    // The field's present value is the fallback, so a missing key leaves the switch as it was.
    this->*s.field = ReadBool(s.key, this->*s.field != 0) ? 1 : 0;
  }

  SetSection(L"HotKey");
  refusedHotKeys.clear();
  for (const HotKeyKeys& k : kHotKeys) {
    CHotKeyInfo& info = hotKeys[k.id];
    info.id = k.id;
    info.vk = static_cast<std::uint16_t>(ReadIniIntIn(*this, k.vkKey, k.vkDefault, 0, 255));
    int mods = ReadIniIntIn(*this, k.modKey, kModDefault, 0, kModAllowed);
    // The range check alone is not enough: 16 lies between 0 and 0x400F but sets a bit outside the
    // mask.
    if ((mods & ~kModAllowed) != 0) mods = kModDefault;
    info.mods = static_cast<std::uint16_t>(mods);
    // A single key (as an older version stored from a Tab or an Escape
    // typed into the field) would be grabbed from every program.
    if (info.vk != 0 && !IsHotKeyCombination(info.vk, info.mods)) {
      // Recorded before the next line overwrites it with the default. A stored code of 0 means no
      // hot key and is not refused.
      refusedHotKeys[k.id] = info;
      info = CHotKeyInfo{k.id, static_cast<std::uint16_t>(k.vkDefault), static_cast<std::uint16_t>(kModDefault)};
    }
  }
  return 1;
}

int CFileMoreSetting::Save() { return Store(false); }

bool CFileMoreSetting::SaveIfChanged() { return Store(true) == 1 && LastStoreOk(); }

int CFileMoreSetting::Store(bool onlyIfChanged) {
  if (m_path.empty()) return 0;
  StoreValues(
      [this] {
        SetSection(L"Common");
        for (const SwitchKey& s : kSwitches) WriteInt(s.key, this->*s.field);

        SetSection(L"HotKey");
        for (const HotKeyKeys& k : kHotKeys) {
          const auto it = hotKeys.find(k.id);
          // An id taken out of the map is skipped rather than written as 0.
          if (it == hotKeys.end()) continue;
          WriteInt(k.vkKey, it->second.vk);
          WriteInt(k.modKey, it->second.mods);
        }
      },
      onlyIfChanged);
  return 1;
}
