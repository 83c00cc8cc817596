#pragma once
// "hotkey": an edit that captures a key combination: the next key pressed
// with its modifiers becomes the hot key and its text ("Ctrl+F2") is shown;
// a modifier alone shows "Ctrl+" while held. Backspace or Delete without
// modifiers clears it. The keys that move about a dialog stay the dialog's:
// Tab and Shift+Tab move the focus on, Escape and Enter without modifiers
// reach the dialog (close, default button). A key that AcceptsHotKey
// refuses is not taken. Each new combination fires EventSetHotKey.
// Modifiers are the kit accelerator's flags (ACCEL_CONTROL, ACCEL_SHIFT,
// ACCEL_ALT, ACCEL_WIN).
#include "platform/kit/accelerator.h"
#include "platform/kit/swindow.h"

namespace SOUI {

class EventSetHotKey : public TplEventArgs<EventSetHotKey> {
  DEF_SOBJECT(TplEventArgs<EventSetHotKey>, L"on_hot_key_set")
 public:
  enum { EventID = 17100 };
  explicit EventSetHotKey(SObject* s) : TplEventArgs<EventSetHotKey>(s) {}
  WORD vKey = 0;
  WORD wModifiers = 0;
};

class SHotKeyCtrl : public SWindow {
  DEF_SOBJECT(SWindow, L"hotkey")
 public:
  SHotKeyCtrl();
  void SetHotKey(WORD vk, WORD modifiers);
  void GetHotKey(WORD& vk, WORD& modifiers) const { vk = vk_; modifiers = mod_; }
  WORD GetHotKeyVk() const { return vk_; }
  WORD GetHotKeyModifiers() const { return mod_; }
  // What the control shows now (the combination, or the modifiers held).
  SStringW GetWindowText(BOOL raw = FALSE) const override;
  UINT OnGetDlgCode() const override { return SC_WANTARROWS | SC_WANTCHARS; }

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"hotKey", OnAttrHotKey)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrHotKey(const SStringW& v, BOOL loading);
  // Whether the key with these modifiers may become the hot key; every key
  // with a name here.
  virtual bool AcceptsHotKey(WORD vk, WORD modifiers) const;
  static WORD CurrentModifiers();
  static SStringW ModifierText(WORD mod);
  void OnPaint(IRenderTarget* rt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT, UINT, UINT) override {}
  void OnSetFocus(SWND old) override;
  void OnKillFocus(SWND next) override;

  WORD vk_ = 0, mod_ = 0;
  WORD heldMod_ = 0;  // modifiers held with no key yet
};

}  // namespace SOUI
