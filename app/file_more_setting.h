#pragma once
// "config-more.ini": the switches of the general settings page (section
// Common) and the four global hot keys (section HotKey). Read when built,
// stored whenever they changed (SaveIfChanged) and when destroyed, all keys
// with one atomic rewrite of the file.
#include <cstdint>
#include <map>

#include "foundation/ini_file.h"

enum HotKeyId : int {
  ID_HOTKEY_OPEN_MAIN = 0,
  ID_HOTKEY_START_STOP = 1,
  ID_HOTKEY_PAUSE = 2,
  ID_HOTKEY_SHOW_FLOW = 3,
};

struct CHotKeyInfo {
  int id = 0;               // equal to its key in the map
  std::uint16_t vk = 0;     // virtual-key code (112 = F1); 0: no hot key
  std::uint16_t mods = 0;   // MOD_ flags (2 = Ctrl)

  bool operator==(const CHotKeyInfo&) const = default;
};

// Whether a key may be taken from the whole desktop as a hot key: a function
// key (F1 to F24), or a key with Ctrl, Alt or Super. A key alone, or with
// Shift alone, would be taken from every program (Escape, Tab, a capital
// letter, a selection with Shift and an arrow).
bool IsHotKeyCombination(std::uint16_t vk, std::uint16_t mods);

class CFileMoreSetting : public CFileIni {
 public:
  // Opens <program data>/config-more.ini (created empty when missing) and loads it.
  CFileMoreSetting();
  ~CFileMoreSetting() override;

  // Always 1. Missing keys, values that are no number or out of range, and
  // hot keys that are no combination keep the defaults.
  int Load();
  // 0 (nothing written) when no file is open, else 1.
  int Save();
  // Save, but the file is written only when a value differs from what this
  // object stored last (always the first time). True when the values are on
  // disk; false without a file or when it could not be written.
  bool SaveIfChanged();

  int showFlowDesktop = 1;    // floating ball on the desktop
  int showFlowRecording = 1;  // floating ball while recording
  int showCloseTip = 1;       // ask before closing the main window
  int closeHide = 0;          // when not asking: 1 minimise, 0 exit
  int autoOpen = 0;           // start with the session
  int newFolder = 1;          // output into a product folder
  std::map<int, CHotKeyInfo> hotKeys;
  // The ids whose stored key Load refused (no combination, see
  // IsHotKeyCombination), each with that key; they have their defaults.
  std::map<int, CHotKeyInfo> refusedHotKeys;

 private:
  int Store(bool onlyIfChanged);
};
