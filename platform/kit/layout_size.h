#pragma once
// Sizes and positions of the layout attributes, in pixels or dp (pixels at
// scale 100, multiplied by scale / 100 at other scales).
#include <cmath>

namespace SOUI {

enum class LayoutUnit { px, dp };

// Special sizes of "size", "width" and "height".
constexpr float SIZE_WRAP_CONTENT = -1.f;
constexpr float SIZE_MATCH_PARENT = -2.f;

struct SLayoutSize {
  float value = 0.f;
  LayoutUnit unit = LayoutUnit::px;

  bool isWrapContent() const { return value == SIZE_WRAP_CONTENT; }
  bool isMatchParent() const { return value == SIZE_MATCH_PARENT; }
  bool isSpecified() const { return value >= 0.f; }
  int toPixelSize(int scale) const {
    if (unit == LayoutUnit::dp) return static_cast<int>(std::lround(value * scale / 100.f));
    return static_cast<int>(std::lround(value));
  }
  bool operator==(const SLayoutSize& o) const { return value == o.value && unit == o.unit; }
};

// One coordinate of "pos".
enum class PosType {
  normal,    // from the parent's near edge, or from its far edge when minus ("-10", "-0")
  center,    // "|N": from the parent's centre
  percent,   // "%N": N percent of the parent's size from its near edge
  prevNear,  // "{N": from the previous sibling's near edge
  prevFar,   // "[N": from the previous sibling's far edge
  nextNear,  // "]N": before the next sibling's near edge
  nextFar,   // "}N": before the next sibling's far edge
  size,      // "@N": a size (third and fourth value only)
};

struct PosItem {
  PosType type = PosType::normal;
  bool minus = false;
  SLayoutSize offset;
};

struct SPosition {
  int count = 0;  // 0 (none), 2 or 4 items
  PosItem items[4];
};

}  // namespace SOUI
