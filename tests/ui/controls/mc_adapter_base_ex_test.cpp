#include "ui/controls/mc_adapter_base_ex.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SOUI;

namespace {

class RowsAdapter : public SMcAdapterBaseEx {
 public:
  explicit RowsAdapter(int rows) : m_rows(rows) {}
  int GetCount() override { return m_rows; }
  void GetView(int, SItemPanel*, pugi::xml_node) override {}
  SStringW GetColumnName(int order) const override {
    SStringW s;
    s.Format(L"col%d", order + 1);
    return s;
  }
  bool MoveSelectedRows(int row, const std::vector<int>& selection) override {
    moves.push_back({row, selection});
    return moveAnswer;
  }
  struct Move {
    int row;
    std::vector<int> selection;
  };
  std::vector<Move> moves;
  bool moveAnswer = true;

 private:
  int m_rows;
};

class CountingObserver : public TObjRefImpl<ILvDataSetObserver> {
 public:
  void OnChanged() override { ++changed; }
  void OnInvalidated() override { ++invalidated; }
  void OnItemChanged(int) override { ++itemChanged; }
  int changed = 0, invalidated = 0, itemChanged = 0;
};

class McAdapterBaseExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_ = new RowsAdapter(10);
    observer_ = new CountingObserver;
    adapter_->RegisterDataSetObserver(observer_);
  }
  void TearDown() override {
    adapter_->Release();
    observer_->Release();
  }
  std::vector<int> Sel() const { return adapter_->GetSelection(); }
  RowsAdapter* adapter_ = nullptr;
  CountingObserver* observer_ = nullptr;
};

TEST_F(McAdapterBaseExTest, KitDefaultsAndReferenceCounting) {
  EXPECT_EQ(adapter_->GetViewTypeCount(), 1);
  EXPECT_EQ(adapter_->GetItemViewType(3, 0), 0);
  EXPECT_FALSE(adapter_->IsEmpty());
  EXPECT_EQ(adapter_->GetItemData(2), 0u);
  EXPECT_TRUE(adapter_->GetItemDesc(2).IsEmpty());
  EXPECT_TRUE(adapter_->IsColumnVisible(0));
  UINT flags[2] = {0, 0};
  EXPECT_FALSE(adapter_->OnSort(0, flags, 2));
  EXPECT_EQ(adapter_->GetColumnName(5), L"col6");
  EXPECT_EQ(adapter_->GetAnchor(), -1);
  EXPECT_TRUE(adapter_->GetSelection().empty());

  // An observer registered twice is held once; the adapter releases it at its end.
  auto* extra = new CountingObserver;
  adapter_->RegisterDataSetObserver(extra);
  adapter_->RegisterDataSetObserver(extra);
  EXPECT_EQ(extra->GetRefCount(), 2);
  auto* other = new RowsAdapter(0);
  EXPECT_TRUE(other->IsEmpty());
  other->RegisterDataSetObserver(extra);
  EXPECT_EQ(extra->GetRefCount(), 3);
  other->Release();
  EXPECT_EQ(extra->GetRefCount(), 2);
  adapter_->UnregisterDataSetObserver(extra);
  EXPECT_EQ(extra->GetRefCount(), 1);
  extra->Release();
}

// Each step: the operation, its row, the selection after it and whether the
// observers were told.
TEST_F(McAdapterBaseExTest, SelectionOperationsTable) {
  enum Op { Only, Toggle, FromLast, Anchor, FromAnchor, Clear, End };
  struct Step {
    Op op;
    int row;
    std::vector<int> after;
    bool notifies;
  };
  const std::vector<std::vector<Step>> scripts = {
      // A range from the most recent entry, stepping toward the row.
      {{Only, 2, {2}, true}, {Toggle, 8, {2, 8}, false}, {FromLast, 5, {8, 7, 6, 5}, true}},
      {{Only, 3, {3}, true}, {FromLast, 7, {3, 4, 5, 6, 7}, true}, {Toggle, 5, {3, 4, 6, 7}, false},
       {End, 0, {3, 4, 6, 7}, false}},
      // Toggling twice leaves the selection as it was and tells nobody.
      {{Only, 4, {4}, true}, {Toggle, 6, {4, 6}, false}, {Toggle, 6, {4}, false}},
      // Nothing to range from.
      {{Clear, 0, {}, false}, {FromLast, 5, {}, false}},
      // A band that began on empty space below the 10 rows starts at the last row.
      {{Anchor, -1, {-1}, true}, {FromAnchor, 4, {9, 8, 7, 6, 5, 4}, true}},
      {{Anchor, -1, {-1}, true}, {FromAnchor, 9, {9}, true}},
      {{Anchor, -1, {-1}, true}, {FromAnchor, 12, {12}, true}},
      // From the anchor, whichever way the pointer goes.
      {{Anchor, 5, {5}, true}, {FromAnchor, 2, {5, 4, 3, 2}, true}, {FromAnchor, 7, {5, 6, 7}, true},
       {FromAnchor, 5, {5}, true}, {FromAnchor, -1, {5}, false}},
      // The placeholder of a plain click on nothing is no start of a Shift range.
      {{Only, -1, {-1}, true}, {FromLast, 3, {3}, true}},
  };
  for (size_t s = 0; s < scripts.size(); ++s) {
    adapter_->ClearSelection();
    for (size_t i = 0; i < scripts[s].size(); ++i) {
      const Step& st = scripts[s][i];
      int before = observer_->invalidated;
      switch (st.op) {
        case Only: adapter_->SelectOnly(st.row); break;
        case Toggle: adapter_->ToggleSelection(st.row); break;
        case FromLast: adapter_->SelectRangeFromLast(st.row); break;
        case Anchor: adapter_->SelectWithAnchor(st.row); break;
        case FromAnchor: adapter_->SelectRangeFromAnchor(st.row); break;
        case Clear: adapter_->ClearSelection(); break;
        case End: adapter_->EndRangeSelect(); break;
      }
      EXPECT_EQ(Sel(), st.after) << "script " << s << " step " << i;
      EXPECT_EQ(observer_->invalidated - before, st.notifies ? 1 : 0) << "script " << s << " step " << i;
      for (int r : st.after) EXPECT_TRUE(adapter_->IsSelected(r));
    }
  }
  EXPECT_EQ(observer_->changed, 0);
}

TEST_F(McAdapterBaseExTest, DropHandsTheSelectionToTheDerivedAdapter) {
  adapter_->SelectOnly(2);
  adapter_->ToggleSelection(3);
  int before = observer_->invalidated;
  // Onto a selected row or off the rows: nothing.
  adapter_->DropSelectionAt(3);
  adapter_->DropSelectionAt(-1);
  EXPECT_TRUE(adapter_->moves.empty());
  EXPECT_EQ(observer_->invalidated, before);

  adapter_->DropSelectionAt(7);
  ASSERT_EQ(adapter_->moves.size(), 1u);
  EXPECT_EQ(adapter_->moves[0].row, 7);
  EXPECT_EQ(adapter_->moves[0].selection, (std::vector<int>{2, 3}));
  EXPECT_EQ(observer_->invalidated, before + 1);

  // A refused move repaints nothing.
  adapter_->moveAnswer = false;
  adapter_->DropSelectionAt(0);
  EXPECT_EQ(adapter_->moves.size(), 2u);
  EXPECT_EQ(observer_->invalidated, before + 1);
}

TEST(McAdapterBaseExLarge, SelectionOverThousandsOfRows) {
  auto* adapter = new RowsAdapter(5000);
  adapter->SelectWithAnchor(-1);
  adapter->SelectRangeFromAnchor(0);  // a band from below the rows up to the first
  const std::vector<int>& sel = adapter->GetSelection();
  ASSERT_EQ(sel.size(), 5000u);
  EXPECT_EQ(sel.front(), 4999);
  EXPECT_EQ(sel.back(), 0);
  adapter->ToggleSelection(2500);
  EXPECT_FALSE(adapter->IsSelected(2500));
  EXPECT_TRUE(adapter->IsSelected(2499));
  EXPECT_EQ(sel.size(), 4999u);
  adapter->SelectOnly(1234);
  adapter->SelectRangeFromLast(4321);
  EXPECT_EQ(sel.size(), 4321u - 1234u + 1u);
  EXPECT_EQ(sel.front(), 1234);
  EXPECT_EQ(sel.back(), 4321);
  EXPECT_FALSE(adapter->IsSelected(1233));
  adapter->Release();
}

}  // namespace
