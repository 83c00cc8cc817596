/*
 * Converts between hotkey text and a key with its modifier bits. TranslateAccelKey cuts the text
 * at each "+", gathers modifiers and one key, and packs them through a temporary CAccelerator;
 * FormatHotkey goes the other way with GetKeyName. Both share kNames for keys that are neither
 * letters, digits nor function keys, so a name added there is both written and read.
 */
#include "platform/kit/accelerator.h"

#include <cwctype>

namespace SOUI {
namespace {

struct KeyName {
  WORD vk;
  const wchar_t* name;
};
const KeyName kNames[] = {
    {VK_BACK, L"Backspace"}, {VK_TAB, L"Tab"}, {VK_RETURN, L"Enter"}, {VK_ESCAPE, L"Esc"}, {VK_SPACE, L"Space"},
    {VK_PRIOR, L"PageUp"}, {VK_NEXT, L"PageDown"}, {VK_END, L"End"}, {VK_HOME, L"Home"}, {VK_LEFT, L"Left"},
    {VK_UP, L"Up"}, {VK_RIGHT, L"Right"}, {VK_DOWN, L"Down"}, {0x2D, L"Insert"}, {VK_DELETE, L"Delete"},
};

}  // namespace

CAccelerator::CAccelerator(UINT vk, bool ctrl, bool shift, bool alt, bool super)
    : vk_(static_cast<WORD>(vk)),
      modifiers_(static_cast<WORD>((ctrl ? ACCEL_CONTROL : 0) | (shift ? ACCEL_SHIFT : 0) | (alt ? ACCEL_ALT : 0) |
                                   (super ? ACCEL_WIN : 0))) {}

SStringW CAccelerator::GetKeyName(WORD vk) {
  // Virtual key codes of digits and capital letters equal their characters, so the code itself is
  // the text.
  if ((vk >= L'0' && vk <= L'9') || (vk >= L'A' && vk <= L'Z')) return SStringW(static_cast<wchar_t>(vk), 1);
  if (vk >= VK_F1 && vk < VK_F1 + 24) {
    SStringW s;
    // VK_F1 + 1 gives "F2".
    s.Format(L"F%d", vk - VK_F1 + 1);
    return s;
  }
  for (auto& k : kNames)
    if (k.vk == vk) return k.name;
  return SStringW();
}

SStringW CAccelerator::FormatHotkey() const {
  SStringW key = GetKeyName(vk_);
  // Without a known key no modifiers are written either, so "Ctrl+" alone never comes out.
  if (key.IsEmpty()) return key;
  SStringW s;
  if (modifiers_ & ACCEL_CONTROL) s += L"Ctrl+";
  if (modifiers_ & ACCEL_SHIFT) s += L"Shift+";
  if (modifiers_ & ACCEL_ALT) s += L"Alt+";
  if (modifiers_ & ACCEL_WIN) s += L"Super+";
  return s + key;
}

// Modifiers may come in any order and case, also after the key. "Ctrl+F2" gives ACCEL_CONTROL in
// the high word and VK_F1 + 1 in the low word.
DWORD CAccelerator::TranslateAccelKey(const wchar_t* text) {
  SStringW s(text);
  s.Trim();
  if (s.IsEmpty()) return 0;
  WORD mods = 0, vk = 0;
  int start = 0;
  // "<=" lets the empty part after a trailing "+" be looked at too; it matches no key, so "Ctrl+"
  // is refused.
  while (start <= s.GetLength()) {
    int plus = s.Find(L'+', start);
    // A trailing "+" is the key itself is not supported; "+" separates parts.
    SStringW part = s.Mid(start, plus < 0 ? -1 : plus - start);
    part.Trim();
    // One past the length ends the loop after the last part.
    start = plus < 0 ? s.GetLength() + 1 : plus + 1;
    if (part.EqualsNoCase(L"ctrl") || part.EqualsNoCase(L"control")) mods |= ACCEL_CONTROL;
    else if (part.EqualsNoCase(L"shift")) mods |= ACCEL_SHIFT;
    else if (part.EqualsNoCase(L"alt")) mods |= ACCEL_ALT;
    else if (part.EqualsNoCase(L"super") || part.EqualsNoCase(L"win")) mods |= ACCEL_WIN;
    else {
      if (vk) return 0;  // two keys
      if (part.GetLength() == 1 && std::iswalnum(part[0])) {
        vk = static_cast<WORD>(std::towupper(part[0]));
      } else if (part.GetLength() >= 2 && (part[0] == L'F' || part[0] == L'f')) {
        int n = 0;
        for (int i = 1; i < part.GetLength(); ++i) {
          if (!std::iswdigit(part[i])) return 0;
          n = n * 10 + (part[i] - L'0');
        }
        if (n < 1 || n > 24) return 0;
        vk = static_cast<WORD>(VK_F1 + n - 1);
      } else {
        for (auto& k : kNames)
          if (part.EqualsNoCase(k.name)) vk = k.vk;
        // Second spellings, accepted on reading; FormatHotkey writes "Esc" and "Enter".
        if (!vk && part.EqualsNoCase(L"Escape")) vk = VK_ESCAPE;
        if (!vk && part.EqualsNoCase(L"Return")) vk = VK_RETURN;
        if (!vk) return 0;
      }
    }
  }
  return vk ? CAccelerator(vk, mods & ACCEL_CONTROL, mods & ACCEL_SHIFT, mods & ACCEL_ALT, mods & ACCEL_WIN).GetAcc()
            : 0;
}

}  // namespace SOUI
