#pragma once
// Keyboard accelerators: a virtual key with Ctrl, Shift, Alt and Super,
// written as text such as "Ctrl+F2" or "ctrl+shift+a". A host window calls the target
// registered for an accelerator when its key is pressed, before the focused
// element sees the key.
#include "platform/kit/sstring.h"
#include "platform/os/win_types.h"

namespace SOUI {

enum : WORD { ACCEL_CONTROL = 0x1, ACCEL_SHIFT = 0x2, ACCEL_ALT = 0x4, ACCEL_WIN = 0x8 };

class CAccelerator {
 public:
  CAccelerator() = default;
  CAccelerator(UINT vk, bool ctrl, bool shift, bool alt, bool super = false);
  explicit CAccelerator(DWORD packed) : vk_(LOWORD(packed)), modifiers_(HIWORD(packed)) {}
  WORD GetKey() const { return vk_; }
  WORD GetModifier() const { return modifiers_; }
  // The key in the low word, ACCEL_* modifiers in the high word.
  DWORD GetAcc() const { return static_cast<DWORD>(vk_) | (static_cast<DWORD>(modifiers_) << 16); }
  SStringW FormatHotkey() const;  // "Ctrl+Shift+Alt+Super+F2"; empty for no key
  bool operator<(const CAccelerator& o) const { return GetAcc() < o.GetAcc(); }
  bool operator==(const CAccelerator& o) const { return GetAcc() == o.GetAcc(); }

  // Text to the packed form; 0 when the text names no key.
  static DWORD TranslateAccelKey(const wchar_t* text);
  static SStringW GetKeyName(WORD vk);

 private:
  WORD vk_ = 0;
  WORD modifiers_ = 0;
};

class IAcceleratorTarget {
 public:
  virtual ~IAcceleratorTarget() = default;
  virtual bool OnAcceleratorPressed(const CAccelerator& accel) = 0;
};

class IAcceleratorMgr {
 public:
  virtual ~IAcceleratorMgr() = default;
  virtual void RegisterAccelerator(const CAccelerator& accel, IAcceleratorTarget* target) = 0;
  virtual void UnregisterAccelerator(const CAccelerator& accel, IAcceleratorTarget* target) = 0;
  virtual void UnregisterAccelerators(IAcceleratorTarget* target) = 0;
};

}  // namespace SOUI
