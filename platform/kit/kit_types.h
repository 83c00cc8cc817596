/*
 * Adds constructors, operators and arithmetic to the Win32-style point, size and rectangle
 * structs, and defines the colour packing and flag values used with them. The classes add no data
 * of their own, so they convert to and from the plain structs. Rectangles are half-open: left and
 * top belong to them, right and bottom do not. Nothing reorders swapped edges; such a rectangle
 * simply counts as empty.
 */
#pragma once
// Geometry and colour types of the kit.
#include <algorithm>

#include "platform/os/win_types.h"

namespace SOUI {

class CPoint : public POINT {
 public:
  CPoint() = default;
  CPoint(int x_, int y_) { x = x_; y = y_; }
  CPoint(const POINT& p) : POINT(p) {}
  void Offset(int dx, int dy) { x += dx; y += dy; }
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
  CPoint operator+(const CPoint& o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(const CPoint& o) const { return CPoint(x - o.x, y - o.y); }
};

class CSize : public SIZE {
 public:
  CSize() = default;
  CSize(int w, int h) { cx = w; cy = h; }
  CSize(const SIZE& s) : SIZE(s) {}
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const CSize& o) const { return !(*this == o); }
};

class CRect : public RECT {
 public:
  CRect() = default;
  CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  CRect(const RECT& r) : RECT(r) {}
  CRect(const CPoint& pt, const CSize& sz) : CRect(pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy) {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Halves are cut towards zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Stricter than empty: (5, 5, 5, 5) is empty but not null.
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // With edges 0 and 10, 9 is inside and 10 is not, so adjoining rectangles share no point.
  bool PtInRect(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
  // Both sides move, so the width grows by twice dx and the height by twice dy.
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  // Here r is four separate margins, not an area.
  void InflateRect(const RECT& r) { left -= r.left; top -= r.top; right += r.right; bottom += r.bottom; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(const RECT& r) { left += r.left; top += r.top; right -= r.right; bottom -= r.bottom; }
  bool IntersectRect(const RECT& a, const RECT& b) {
    SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    // Rectangles that only touch, such as 0 to 10 and 10 to 20, do not intersect. The result is
    // then set to zeros, so no inverted edges are left behind.
    if (IsRectEmpty()) { SetRectEmpty(); return false; }
    return true;
  }
  void UnionRect(const RECT& a, const RECT& b) {
    CRect ra(a), rb(b);
    // An empty rectangle adds nothing. Without this, joining (0, 0, 0, 0) with (100, 100, 200,
    // 200) would stretch the result to the origin. When both are empty, b is the result.
    if (ra.IsRectEmpty()) { *this = rb; return; }
    if (rb.IsRectEmpty()) { *this = ra; return; }
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
  }
  CRect operator&(const CRect& o) const { CRect r; r.IntersectRect(*this, o); return r; }
  CRect operator|(const CRect& o) const { CRect r; r.UnionRect(*this, o); return r; }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CRect& o) const { return !(*this == o); }
};

// Colours: red in the lowest byte, alpha in the highest.
inline constexpr COLORREF RGBA(int r, int g, int b, int a) {
  // Each part is cut to its low 8 bits, so 300 becomes 44 and does not spill into its neighbour.
  // RGBA(255, 128, 0, 255) gives 0xFF0080FF. Alpha is made unsigned because its shift reaches the
  // top bit.
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | (static_cast<unsigned>(a & 0xFF) << 24));
}
// Opaque, unlike Win32's RGB, which leaves the high byte 0. White is therefore 0xFFFFFFFF and
// stays distinct from CR_INVALID.
inline constexpr COLORREF RGB(int r, int g, int b) { return RGBA(r, g, b, 0xFF); }
inline constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
inline constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
inline constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
inline constexpr int GetAValue(COLORREF c) { return (c >> 24) & 0xFF; }
// "No colour": nothing is drawn.
inline constexpr COLORREF CR_INVALID = 0x00FFFFFF;

// Element state bits.
constexpr DWORD WndState_Normal = 0;
// Each state is a single bit, so states combine with |; the normal state is the absence of them
// all and cannot be tested with &.
constexpr DWORD WndState_Hover = 1u << 0;
constexpr DWORD WndState_PushDown = 1u << 1;
constexpr DWORD WndState_Check = 1u << 2;
constexpr DWORD WndState_Invisible = 1u << 3;
constexpr DWORD WndState_Disable = 1u << 4;

// Text format flags (DrawText).
enum : UINT {
  // DT_TOP and DT_LEFT are 0, so they hold when the other alignment bits are unset.
  DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000,
};

// Dialog end codes of the kit.
enum : int { IDOK = 1, IDCANCEL = 2 };

}  // namespace SOUI
