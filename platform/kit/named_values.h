#pragma once
// Named colours ("@color/name") and strings ("@string/name") of the global UI
// definition, read from its <color> and <string> elements.
#include <pugixml.hpp>

#include "platform/kit/kit_types.h"
#include "platform/kit/sstring.h"

namespace SOUI {

class SNamedColor {
 public:
  // <color><name value="#RRGGBB"/>...</color>, or attributes name="#RRGGBB".
  static int Init(pugi::xml_node colors);
  static void Set(const wchar_t* name, COLORREF color);
  static bool Get(const wchar_t* name, COLORREF* out);
  static void Clear();
};

class SNamedString {
 public:
  static int Init(pugi::xml_node strings);
  static void Set(const wchar_t* name, const wchar_t* text);
  static bool Get(const wchar_t* name, SStringW* out);
  // Replaces a whole-value "@string/name" reference by its text.
  static SStringW Resolve(const SStringW& value);
  static void Clear();
};

}  // namespace SOUI
