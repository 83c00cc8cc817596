#pragma once
// The adapter of the multi-column list view (SMCListViewEx): the kit's
// multi-column adapter plus a row selection that the adapter owns. The view
// asks IsSelected for every row it shows; each selection change that must be
// shown tells the registered observers through their invalidated operation,
// and the view rebuilds its rows at its next paint.
//
// SMcAdapterBaseEx keeps the observers, the reference count, the kit
// defaults and the whole selection; a derived adapter supplies the rows:
//
//   class CMyAdapter : public SOUI::SMcAdapterBaseEx {
//     int GetCount() override;
//     void GetView(int row, SOUI::SItemPanel* panel, pugi::xml_node tmpl) override;
//     SOUI::SStringW GetColumnName(int order) const override;   // "col%d"
//     bool MoveSelectedRows(int row, const std::vector<int>& selection) override;
//   };
//
// The selection keeps its rows in the order they were selected. -1 stands in
// it as a placeholder: SelectOnly(-1) and SelectWithAnchor(-1) (a rubber band
// that began on empty space) store it as given, so readers of GetSelection
// skip entries below 0.
#include <vector>

#include "platform/kit/lv_adapter.h"

namespace SOUI {

class IMcAdapterEx : public IMcAdapter {
 public:
  // Removes the row when selected, else appends it; tells nobody.
  virtual void ToggleSelection(int row) = 0;
  // From the most recently selected row to `row`, both included.
  virtual void SelectRangeFromLast(int row) = 0;
  virtual void ClearSelection() = 0;
  virtual void SelectOnly(int row) = 0;
  virtual bool IsSelected(int row) = 0;
  // Starts a range (a rubber band or a plain click) at `row` (-1: empty space).
  virtual void SelectWithAnchor(int row) = 0;
  // From the anchor to `row`, both included.
  virtual void SelectRangeFromAnchor(int row) = 0;
  // Called after a Shift or Ctrl click and at the end of a rubber band.
  virtual void EndRangeSelect() = 0;
  // The end of a drag: the selected rows dropped before `row`.
  virtual void DropSelectionAt(int row) = 0;
  // Moves the selected rows before `row` (or refuses); true when the rows
  // must be shown again.
  virtual bool MoveSelectedRows(int row, const std::vector<int>& selection) = 0;
  virtual const std::vector<int>& GetSelection() const = 0;
};

class SMcAdapterBaseEx : public TObjRefImpl<McAdapterImpl<IMcAdapterEx>> {
 public:
  void ToggleSelection(int row) override;
  void SelectRangeFromLast(int row) override;
  void ClearSelection() override { m_selection.clear(); }
  void SelectOnly(int row) override;
  bool IsSelected(int row) override;
  void SelectWithAnchor(int row) override;
  void SelectRangeFromAnchor(int row) override;
  void EndRangeSelect() override {}
  void DropSelectionAt(int row) override;
  const std::vector<int>& GetSelection() const override { return m_selection; }
  int GetAnchor() const { return m_anchor; }

 protected:
  // The selection becomes from, from±1, ..., to.
  void SetRange(int from, int to);

  std::vector<int> m_selection;
  int m_anchor = -1;
};

}  // namespace SOUI
