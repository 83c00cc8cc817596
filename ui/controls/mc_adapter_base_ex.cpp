/*
 * Maintains the selection list, on whose order both range methods depend: one extends from the
 * last entry, the other from the anchor or, without one, from the first entry. Methods that notify
 * do so after the change, so observers read the new selection.
 */
#include "ui/controls/mc_adapter_base_ex.h"

#include <algorithm>

namespace SOUI {

void SMcAdapterBaseEx::SetRange(int from, int to) {
  m_selection.clear();
  int step = from <= to ? 1 : -1;
  m_selection.reserve(static_cast<size_t>((to - from) * step + 1));
  for (int r = from;; r += step) {
    m_selection.push_back(r);
    if (r == to) break;
  }
}

void SMcAdapterBaseEx::ToggleSelection(int row) {
  auto it = std::find(m_selection.begin(), m_selection.end(), row);
  if (it != m_selection.end()) m_selection.erase(it);
  else m_selection.push_back(row);
}

// SetRange puts `row` last, so a further call starts there: from {2}, row 5 gives 2 to 5, then row
// 7 gives 5 to 7.
void SMcAdapterBaseEx::SelectRangeFromLast(int row) {
  if (m_selection.empty()) return;
  int start = m_selection.back();
  // A placeholder is no row to range from: the range is the row alone.
  if (start < 0) start = row;
  SetRange(start, row);
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::SelectOnly(int row) {
  m_selection.assign(1, row);
  notifyDataSetInvalidated();
}

bool SMcAdapterBaseEx::IsSelected(int row) {
  return std::find(m_selection.begin(), m_selection.end(), row) != m_selection.end();
}

void SMcAdapterBaseEx::SelectWithAnchor(int row) {
  m_anchor = row;
  m_selection.assign(1, row);
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::SelectRangeFromAnchor(int row) {
  if (row == -1) return;
  if (m_selection.empty()) m_selection.push_back(m_anchor);
  if (m_selection.front() == -1) {
    // The band began on empty space below the rows: it starts at the last row.
    int last = GetCount() - 1;
    if (row >= last) {
      m_selection.front() = row;
      notifyDataSetInvalidated();
      return;
    }
    // Keeping the last row in front fixes the start for later calls: with ten rows and no anchor,
    // row 6 gives 9, 8, 7, 6, and row 4 then still starts at 9.
    m_selection.front() = last;
  }
  int start = m_anchor != -1 ? m_anchor : m_selection.front();
  SetRange(start, row);
  notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::DropSelectionAt(int row) {
  if (row == -1 || IsSelected(row)) return;
  if (MoveSelectedRows(row, m_selection)) notifyDataSetInvalidated();
}

}  // namespace SOUI
