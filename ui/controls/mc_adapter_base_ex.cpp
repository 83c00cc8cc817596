#include "ui/controls/mc_adapter_base_ex.h"

#include <algorithm>

namespace SOUI {

void SMcAdapterBaseEx::SetRange(int from, int to) {
  selection_.clear();
  int step = from <= to ? 1 : -1;
  selection_.reserve(static_cast<size_t>((to - from) * step + 1));
  for (int r = from;; r += step) {
    selection_.push_back(r);
    if (r == to) break;
  }
}

void SMcAdapterBaseEx::ToggleSelection(int row) {
  auto it = std::find(selection_.begin(), selection_.end(), row);
  if (it != selection_.end()) selection_.erase(it);
  else selection_.push_back(row);
}

void SMcAdapterBaseEx::SelectRangeFromLast(int row) {
  if (selection_.empty()) return;
  int start = selection_.back();
  // A placeholder is no row to range from: the range is the row alone.
  if (start < 0) start = row;
  SetRange(start, row);
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::SelectOnly(int row) {
  selection_.assign(1, row);
  notifyDataSetInvalidated();
}

bool SMcAdapterBaseEx::IsSelected(int row) {
  return std::find(selection_.begin(), selection_.end(), row) != selection_.end();
}

void SMcAdapterBaseEx::SelectWithAnchor(int row) {
  anchor_ = row;
  selection_.assign(1, row);
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::SelectRangeFromAnchor(int row) {
  if (row == -1) return;
  if (selection_.empty()) selection_.push_back(anchor_);
  if (selection_.front() == -1) {
    // The band began on empty space below the rows: it starts at the last row.
    int last = GetCount() - 1;
    if (row >= last) {
      selection_.front() = row;
      notifyDataSetInvalidated();
      return;
    }
    selection_.front() = last;
  }
  int start = anchor_ != -1 ? anchor_ : selection_.front();
  SetRange(start, row);
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::DropSelectionAt(int row) {
  if (row == -1 || IsSelected(row)) return;
  if (MoveSelectedRows(row, selection_)) notifyDataSetInvalidated();
}

}  // namespace SOUI
