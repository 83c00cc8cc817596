#pragma once
// The one place where attribute values are parsed, so that every element
// follows the same rules: booleans are off only for "0" and "false";
// integers may be hex ("0x1F"); colours are "#RRGGBB[AA]", "rgb(r,g,b)",
// "rgba(r,g,b,a)" or "@color/name"; sizes are "12", "12dp", "12px", "-1"
// (wrap content) or "-2" (match parent). A parser that refuses a value
// returns false and leaves the output alone.
#include "platform/kit/kit_types.h"
#include "platform/kit/layout_size.h"
#include "platform/kit/sstring.h"

namespace SOUI {
namespace attr {

bool ParseBool(const wchar_t* value);
bool ParseInt(const wchar_t* value, int* out);
// The lenient reading some elements keep: the leading decimal or "0x"
// hexadecimal number after blanks and a sign, whatever follows it; 0 when
// the text starts with none. Never refuses.
int LeadingInt(const wchar_t* value);
bool ParseFloat(const wchar_t* value, float* out);
bool ParseColor(const wchar_t* value, COLORREF* out);
bool ParseLayoutSize(const wchar_t* value, SLayoutSize* out, LayoutUnit defaultUnit = LayoutUnit::px);
// "w,h" (exactly two sizes).
bool ParseLayoutSize2(const wchar_t* value, SLayoutSize out[2], LayoutUnit defaultUnit = LayoutUnit::px);
// "a" (all four), "h,v" (left/right, top/bottom) or "l,t,r,b".
bool ParseLayoutRect(const wchar_t* value, SLayoutSize out[4], LayoutUnit defaultUnit = LayoutUnit::px);
// "x,y" or "x1,y1,x2,y2" in the kit's position syntax.
bool ParsePosition(const wchar_t* value, SPosition* out, LayoutUnit defaultUnit = LayoutUnit::px);
// Comma separated integers ("1,2,3"), all of them.
bool ParseIntList(const wchar_t* value, int* out, int count);
// "left|center|right" (and "top|middle|bottom" with vertical) to DT_* flags.
bool ParseTextAlign(const wchar_t* value, bool vertical, UINT* out);

// The default unit of sizes without a suffix ("dp" when the global UI
// definition says unit="dp").
LayoutUnit DefaultUnit();
void SetDefaultUnit(LayoutUnit unit);

}  // namespace attr
}  // namespace SOUI
