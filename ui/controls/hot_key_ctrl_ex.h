#pragma once
// "hotkeyex": the kit's hot-key edit for the program's global hot keys. It
// takes only what may be grabbed for the whole desktop (IsHotKeyCombination:
// a function key, or a key with Ctrl, Alt or Super) and, with
// "autoKillFocus" on, gives up the keyboard focus when the user clicks
// anywhere outside it (in any window served by its host's message loop) and
// shows the checked state while it has the focus. Key capture, its text and
// EventSetHotKey are the kit's.
#include "platform/kit/shotkeyctrl.h"
#include "platform/os/window_messages.h"

namespace SOUI {

// The edit's modifiers (ACCEL_*) as RegisterHotKey takes them (MOD_*), and
// back; MOD_NOREPEAT has no place in the edit.
WORD HotKeyModsFromAccel(WORD accel);
WORD AccelFromHotKeyMods(WORD mods);
// A hot key's text from its key and MOD_ flags: "Ctrl+Alt+F2".
SStringW HotKeyComboText(WORD vk, WORD mods);

class SHotKeyCtrlEx : public SHotKeyCtrl, public IMessageFilter {
  DEF_SOBJECT(SHotKeyCtrl, L"hotkeyex")
 public:
  ~SHotKeyCtrlEx() override;
  bool IsAutoKillFocus() const { return m_autoKillFocus; }

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading = FALSE) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  // Adds this control's filter to its host's message loop (on) or takes it out.
  void EnableClickFilter(bool on);
  // A left click outside the control takes the focus away; the click goes on.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  bool AcceptsHotKey(WORD vk, WORD modifiers) const override;

 private:
  bool m_autoKillFocus = false;
  bool m_filtering = false;
};

}  // namespace SOUI
