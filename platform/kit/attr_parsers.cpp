/*
 * Turns attribute text into numbers, colours, sizes, positions and alignment flags. Lists are cut
 * by SplitComma and each part goes to a simpler parser: pairs, rectangles and positions rest on
 * ParseLayoutSize, which rests on ParseFloat. The parsers that can refuse write their output only
 * once the whole text has passed, while ParseBool and LeadingInt take whatever comes.
 * g_defaultUnit is the only shared state, and no parser reads it: a caller that wants it passes
 * DefaultUnit() as defaultUnit.
 */
#include "platform/kit/attr_parsers.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/kit/named_values.h"

namespace SOUI {
namespace attr {
namespace {

LayoutUnit g_defaultUnit = LayoutUnit::px;

SStringW Trimmed(const wchar_t* v) {
  SStringW s(v);
  s.Trim();
  return s;
}

// Keeps empty parts, so callers can count on the number of commas: "1,,2" gives three parts, and
// an empty text gives one empty part, never none.
std::vector<SStringW> SplitComma(const SStringW& s) {
  std::vector<SStringW> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(L',', start);
    SStringW part = s.Mid(static_cast<int>(start), pos == std::wstring::npos ? -1 : static_cast<int>(pos - start));
    part.Trim();
    parts.push_back(part);
    if (pos == std::wstring::npos) break;
    start = pos + 1;
  }
  return parts;
}

// Reads exactly two digits and stops at the first bad one, so a terminating zero is refused before
// anything behind it is read.
bool HexByte(const wchar_t* p, int* out) {
  int v = 0;
  for (int i = 0; i < 2; ++i) {
    wchar_t c = p[i];
    int d = (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                                      : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + d;
  }
  *out = v;
  return true;
}

}  // namespace

LayoutUnit DefaultUnit() { return g_defaultUnit; }
void SetDefaultUnit(LayoutUnit unit) { g_defaultUnit = unit; }

bool ParseBool(const wchar_t* value) {
  SStringW s = Trimmed(value);
  // An empty value counts as true.
  return !(s == L"0" || s.EqualsNoCase(L"false"));
}

bool ParseInt(const wchar_t* value, int* out) {
  SStringW s = Trimmed(value);
  if (s.IsEmpty()) return false;
  const wchar_t* p = s.c_str();
  bool neg = false;
  if (*p == L'-' || *p == L'+') neg = *p++ == L'-';
  int base = 10;
  // The prefix is skipped by hand because base 10 would stop at the "x"; it may follow a sign, as
  // in "-0x10".
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
    base = 16;
    p += 2;
  }
  if (!*p) return false;
  wchar_t* end = nullptr;
  // wcstoll sets errno on overflow but does not clear it on success, so an old error would refuse
  // a good number.
  errno = 0;
  long long v = std::wcstoll(p, &end, base);
  // Values up to 32 bits unsigned pass, so masks and colours fit into the int: "0xFFFFFFFF"
  // becomes -1. Text left after the number refuses the value.
  if (errno || *end || v > 0xFFFFFFFFLL) return false;
  if (neg) {
    // The lowest int has this magnitude: "-2147483648" passes, "-2147483649" does not.
    if (v > 0x80000000LL) return false;
    *out = static_cast<int>(-v);
  } else {
    *out = static_cast<int>(static_cast<std::uint32_t>(v));
  }
  return true;
}

// "12px" gives 12 and "-0x10" gives -16, where ParseInt would refuse the first.
int LeadingInt(const wchar_t* value) {
  const wchar_t* s = value;
  while (std::iswspace(*s)) ++s;
  bool negative = false;
  if (*s == L'-' || *s == L'+') negative = *s++ == L'-';
  int base = 10;
  if (s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
    base = 16;
    s += 2;
  }
  // wcstoull would itself skip blanks and take another sign; this check makes "- 5" and "+-5" read
  // as 0.
  if (!std::iswxdigit(*s) || (base == 10 && !std::iswdigit(*s))) return 0;
  const unsigned long long n = std::wcstoull(s, nullptr, base);
  // Only the low 32 bits are kept, so large numbers wrap instead of being refused.
  const int v = static_cast<int>(static_cast<unsigned int>(n));
  return negative ? -v : v;
}

bool ParseFloat(const wchar_t* value, float* out) {
  SStringW s = Trimmed(value);
  if (s.IsEmpty()) return false;
  wchar_t* end = nullptr;
  float v = std::wcstof(s.c_str(), &end);
  // The number must reach the end of the text; a unit suffix has to be cut off before, as
  // ParseLayoutSize does.
  if (*end) return false;
  *out = v;
  return true;
}

bool ParseColor(const wchar_t* value, COLORREF* out) {
  SStringW s = Trimmed(value);
  if (s.Left(7).EqualsNoCase(L"@color/")) {
    COLORREF c;
    // The name is cut from the text as written, not from a lowered copy, so its case reaches the
    // lookup.
    if (!SNamedColor::Get(s.Mid(7), &c)) return false;
    *out = c;
    return true;
  }
  if (!s.IsEmpty() && s[0] == L'#') {
    if (s.GetLength() != 7 && s.GetLength() != 9) return false;
    // Alpha stays opaque unless the nine-character form "#RRGGBBAA" sets it.
    int r, g, b, a = 255;
    if (!HexByte(s.c_str() + 1, &r) || !HexByte(s.c_str() + 3, &g) || !HexByte(s.c_str() + 5, &b)) return false;
    if (s.GetLength() == 9 && !HexByte(s.c_str() + 7, &a)) return false;
    *out = RGBA(r, g, b, a);
    return true;
  }
  SStringW lower = s;
  lower.MakeLower();
  bool rgba = lower.Left(5) == L"rgba(";
  if ((rgba || lower.Left(4) == L"rgb(") && lower.Right(1) == L")") {
    int open = lower.Find(L'(');
    // Takes what lies between the brackets: "rgb(1,2,3)" has length 10 and its bracket at 3, so 5
    // characters from 4 on, "1,2,3".
    auto parts = SplitComma(lower.Mid(open + 1, lower.GetLength() - open - 2));
    if (parts.size() != (rgba ? 4u : 3u)) return false;
    int v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < parts.size(); ++i) {
      // Alpha is 0 to 255 like the colours, not a fraction; parts may be hexadecimal, since
      // ParseInt reads them.
      if (!ParseInt(parts[i], &v[i]) || v[i] < 0 || v[i] > 255) return false;
    }
    *out = RGBA(v[0], v[1], v[2], v[3]);
    return true;
  }
  return false;
}

bool ParseLayoutSize(const wchar_t* value, SLayoutSize* out, LayoutUnit defaultUnit) {
  SStringW s = Trimmed(value);
  LayoutUnit unit = defaultUnit;
  // Suffixes and keywords are matched on the lowered copy, while the number is cut from s; both
  // have the same length.
  SStringW lower = s;
  lower.MakeLower();
  if (lower.Right(2) == L"dp" || lower.Right(3) == L"dip") {
    unit = LayoutUnit::dp;
    // "dip" ends in "ip", so it needs its own test and loses three characters, "dp" two.
    s = s.Left(s.GetLength() - (lower.Right(3) == L"dip" ? 3 : 2));
  } else if (lower.Right(2) == L"px") {
    unit = LayoutUnit::px;
    s = s.Left(s.GetLength() - 2);
  } else if (lower == L"wrap_content" || lower == L"wrap") {
    *out = SLayoutSize{SIZE_WRAP_CONTENT, LayoutUnit::px};
    return true;
  } else if (lower == L"match_parent" || lower == L"full") {
    *out = SLayoutSize{SIZE_MATCH_PARENT, LayoutUnit::px};
    return true;
  }
  float v;
  if (!ParseFloat(s, &v)) return false;
  // Of the negative numbers only the two that stand for wrapping and matching are sizes; "-3" is
  // refused.
  if (v < 0.f && v != SIZE_WRAP_CONTENT && v != SIZE_MATCH_PARENT) return false;
  // These two are markers, not lengths, so a unit means nothing for them: "-1dp" is stored as px,
  // the same as "wrap_content".
  if (v < 0.f) unit = LayoutUnit::px;
  *out = SLayoutSize{v, unit};
  return true;
}

bool ParseLayoutSize2(const wchar_t* value, SLayoutSize out[2], LayoutUnit defaultUnit) {
  auto parts = SplitComma(Trimmed(value));
  if (parts.size() != 2) return false;
  // The first size must not reach the caller when the second is refused.
  SLayoutSize tmp[2];
  for (int i = 0; i < 2; ++i)
    if (!ParseLayoutSize(parts[i], &tmp[i], defaultUnit)) return false;
  out[0] = tmp[0];
  out[1] = tmp[1];
  return true;
}

bool ParseLayoutRect(const wchar_t* value, SLayoutSize out[4], LayoutUnit defaultUnit) {
  auto parts = SplitComma(Trimmed(value));
  SLayoutSize tmp[4];
  if (parts.size() != 1 && parts.size() != 2 && parts.size() != 4) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    // A negative value here is a wrap or match marker, which has no meaning for an edge;
    // "wrap_content" is thus refused too.
    if (!ParseLayoutSize(parts[i], &tmp[i], defaultUnit) || tmp[i].value < 0) return false;
  }
  if (parts.size() == 1) tmp[1] = tmp[2] = tmp[3] = tmp[0];
  // "4,2" fills left 4, top 2, right 4, bottom 2.
  if (parts.size() == 2) {
    tmp[3] = tmp[1];
    tmp[2] = tmp[0];
  }
  for (int i = 0; i < 4; ++i) out[i] = tmp[i];
  return true;
}

// Each item is an optional mark, an optional sign and a size: "[-5" becomes prevFar with minus set
// and an offset of 5.
bool ParsePosition(const wchar_t* value, SPosition* out, LayoutUnit defaultUnit) {
  auto parts = SplitComma(Trimmed(value));
  if (parts.size() != 2 && parts.size() != 4) return false;
  SPosition pos;
  pos.count = static_cast<int>(parts.size());
  for (int i = 0; i < pos.count; ++i) {
    SStringW item = parts[i];
    PosItem& p = pos.items[i];
    if (item.IsEmpty()) return false;
    switch (item[0]) {
      case L'|': p.type = PosType::center; break;
      case L'%': p.type = PosType::percent; break;
      case L'{': p.type = PosType::prevNear; break;
      case L'[': p.type = PosType::prevFar; break;
      case L']': p.type = PosType::nextNear; break;
      case L'}': p.type = PosType::nextFar; break;
      case L'@': p.type = PosType::size; break;
      default: break;
    }
    // A size can only stand in the third or fourth place, where it takes the role of the right or
    // bottom edge.
    if (p.type == PosType::size && i < 2) return false;
    if (p.type != PosType::normal) item = item.Mid(1);
    item.Trim();
    // The sign is taken off before the size is parsed, as ParseLayoutSize would read "-1" as wrap
    // content and refuse "-10".
    if (!item.IsEmpty() && item[0] == L'-') {
      p.minus = true;
      item = item.Mid(1);
    } else if (!item.IsEmpty() && item[0] == L'+') {
      item = item.Mid(1);
    }
    // A mark needs a number after it, so "|" alone is refused and "|0" is not. A second sign such
    // as "--1" would otherwise slip through as a marker.
    if (item.IsEmpty() || item[0] == L'-') return false;
    if (!ParseLayoutSize(item, &p.offset, defaultUnit)) return false;
  }
  *out = pos;
  return true;
}

bool ParseIntList(const wchar_t* value, int* out, int count) {
  auto parts = SplitComma(Trimmed(value));
  // The count must match exactly; neither missing nor extra numbers are accepted.
  if (static_cast<int>(parts.size()) != count) return false;
  std::vector<int> tmp(count);
  for (int i = 0; i < count; ++i)
    if (!ParseInt(parts[i], &tmp[i])) return false;
  for (int i = 0; i < count; ++i) out[i] = tmp[i];
  return true;
}

// Sets one flag in place of what out held, so a caller that wants both directions combines two
// results. "center" means DT_CENTER or DT_VCENTER, depending on vertical.
bool ParseTextAlign(const wchar_t* value, bool vertical, UINT* out) {
  SStringW s = Trimmed(value);
  if (!vertical) {
    if (s.EqualsNoCase(L"left")) *out = DT_LEFT;
    else if (s.EqualsNoCase(L"center")) *out = DT_CENTER;
    else if (s.EqualsNoCase(L"right")) *out = DT_RIGHT;
    else return false;
  } else {
    if (s.EqualsNoCase(L"top")) *out = DT_TOP;
    else if (s.EqualsNoCase(L"middle") || s.EqualsNoCase(L"center")) *out = DT_VCENTER;
    else if (s.EqualsNoCase(L"bottom")) *out = DT_BOTTOM;
    else return false;
  }
  return true;
}

}  // namespace attr
}  // namespace SOUI
