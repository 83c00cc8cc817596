#pragma once
// A font as the layouts describe it: "face:Noto Sans CJK SC,size:14,bold:1,
// italic:1,underline:1,strike:1" (any subset; size in pixels at scale 100).
#include <utility>
#include <vector>

#include "platform/kit/sstring.h"

namespace SOUI {

struct SFontDesc {
  SStringW face;
  int size = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;

  bool operator==(const SFontDesc& o) const {
    return face == o.face && size == o.size && bold == o.bold && italic == o.italic &&
           underline == o.underline && strike == o.strike;
  }
  // Parses onto the default font; false (nothing changed) for a bad value.
  static bool Parse(const wchar_t* value, SFontDesc* out);
  static SFontDesc Default();
  static void SetDefault(const SFontDesc& font);

  // Faces the layouts name that are drawn with another face (a language
  // pack's <fonts>: "微软雅黑" -> "Noto Sans"). Replaces the whole table.
  static void SetFaceMappings(const std::vector<std::pair<SStringW, SStringW>>& mappings);
  static SStringW MapFace(const SStringW& face);
};

}  // namespace SOUI
