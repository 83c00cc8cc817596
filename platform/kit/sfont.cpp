/*
 * Turns font descriptions from the layouts into SFontDesc values and holds two process-wide
 * settings, the default font and the face table. Parse starts from a copy of the default, so
 * SetDefault affects later parses, not fonts already parsed. Parse keeps the face as written;
 * MapFace is a separate lookup.
 */
#include "platform/kit/sfont.h"

#include "platform/kit/attr_parsers.h"

namespace SOUI {
namespace {
SFontDesc& DefaultFont() {
  static SFontDesc f{L"Noto Sans CJK SC", 12, false, false, false, false};
  return f;
}
}  // namespace

static std::vector<std::pair<SStringW, SStringW>>& FaceMap() {
  static std::vector<std::pair<SStringW, SStringW>> m;
  return m;
}

SFontDesc SFontDesc::Default() { return DefaultFont(); }

void SFontDesc::SetFaceMappings(const std::vector<std::pair<SStringW, SStringW>>& mappings) { FaceMap() = mappings; }

SStringW SFontDesc::MapFace(const SStringW& face) {
  // The first match wins, ignoring case, and its result is not looked up again: with A -> B and B
  // -> C, A gives B.
  for (auto& [from, to] : FaceMap())
    if (from.CompareNoCase(face) == 0) return to;
  return face;
}
void SFontDesc::SetDefault(const SFontDesc& font) { DefaultFont() = font; }

bool SFontDesc::Parse(const wchar_t* value, SFontDesc* out) {
  SFontDesc f = Default();
  SStringW s(value);
  int start = 0;
  while (start <= s.GetLength()) {
    int comma = s.Find(L',', start);
    SStringW item = s.Mid(start, comma < 0 ? -1 : comma - start);
    item.Trim();
    // Without a further comma, start moves past the length and ends the loop; a trailing comma
    // only gives an empty item, which is skipped.
    start = comma < 0 ? s.GetLength() + 1 : comma + 1;
    if (item.IsEmpty()) continue;
    int colon = item.Find(L':');
    if (colon < 0) return false;
    SStringW key = item.Left(colon), val = item.Mid(colon + 1);
    key.Trim();
    val.Trim();
    if (key.EqualsNoCase(L"face")) {
      f.face = val;
    } else if (key.EqualsNoCase(L"size") || key.EqualsNoCase(L"adding")) {
      int n;
      if (!attr::ParseInt(val, &n)) return false;
      // Items apply left to right: "size:14,adding:2" gives 16, "adding:2,size:14" gives 14.
      f.size = key.EqualsNoCase(L"adding") ? f.size + n : n;
      if (f.size <= 0 || f.size > 500) return false;
    } else if (key.EqualsNoCase(L"bold") || key.EqualsNoCase(L"weight")) {
      int n;
      // A numeric weight is bold from 600 up; a weight that is no number is read as a boolean,
      // like "bold".
      if (attr::ParseInt(val, &n) && key.EqualsNoCase(L"weight")) f.bold = n >= 600;
      else f.bold = attr::ParseBool(val);
    } else if (key.EqualsNoCase(L"italic")) {
      f.italic = attr::ParseBool(val);
    } else if (key.EqualsNoCase(L"underline")) {
      f.underline = attr::ParseBool(val);
    } else if (key.EqualsNoCase(L"strike")) {
      f.strike = attr::ParseBool(val);
    } else {
      return false;
    }
  }
  *out = f;
  return true;
}

}  // namespace SOUI
