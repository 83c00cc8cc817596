/*
 * Converts between row indexes and content positions for both locators. The fixed one works from a
 * single step, row height plus divider, while the flexible one adds up its height list from the
 * top, so its cost grows with the row index. OnDataSetChanged resizes that list and forgets the
 * measured heights.
 */
#include "platform/kit/listview_item_locator.h"

namespace SOUI {

int SListViewItemLocatorFix::GetTotalHeight() const {
  int n = Count();
  // No divider follows the last row: 3 rows of 20 with a divider of 2 give 3 * 22 - 2 = 64.
  return n > 0 ? n * Step() - GetDividerSize() : 0;
}

int SListViewItemLocatorFix::Position2Item(int position) const {
  int step = Step();
  if (position < 0 || step <= 0) return -1;
  int row = position / step;
  return row < Count() ? row : -1;
}

void SListViewItemLocatorFlex::OnDataSetChanged() {
  heights_.assign(adapter_ ? static_cast<size_t>(std::max(0, adapter_->GetCount())) : 0, -1);
}

int SListViewItemLocatorFlex::GetItemHeight(int index) const {
  if (index < 0 || index >= static_cast<int>(heights_.size()) || heights_[index] < 0)
    return defHeight_.toPixelSize(scale_);
  return heights_[index];
}

void SListViewItemLocatorFlex::SetItemHeight(int index, int height) {
  if (index >= 0 && index < static_cast<int>(heights_.size())) heights_[index] = height;
}

int SListViewItemLocatorFlex::GetTotalHeight() const {
  int n = static_cast<int>(heights_.size());
  return n > 0 ? Item2Position(n) - GetDividerSize() : 0;
}

int SListViewItemLocatorFlex::Item2Position(int index) const {
  int pos = 0, div = GetDividerSize();
  for (int i = 0; i < index && i < static_cast<int>(heights_.size()); ++i) pos += GetItemHeight(i) + div;
  return pos;
}

int SListViewItemLocatorFlex::Position2Item(int position) const {
  if (position < 0) return -1;
  int pos = 0, div = GetDividerSize();
  for (int i = 0; i < static_cast<int>(heights_.size()); ++i) {
    // The divider counts as part of the row above it, so a position on it yields that row.
    pos += GetItemHeight(i) + div;
    if (position < pos) return i;
  }
  return -1;
}

}  // namespace SOUI
