/*
 * Gives tests of the multi-column view a host window, a bound view and an adapter whose calls they
 * can inspect. Open builds the host from a layout, binds a new adapter and paints once, since rows
 * are built during painting. After that a test changes data through the adapter or sends input
 * with Send, and paints again before it looks at the row panels.
 */
#pragma once
// A multi-column list view on a fixture layout, with an adapter of numbered
// rows that records what the view asks of it.
#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "platform/kit/object_factory.h"
#include "platform/kit/sbitmap.h"
#include "tests/ui/controls/ui_fixture.h"
#include "ui/controls/sheader_ctrl_ex.h"
#include "ui/controls/smclistview_ex.h"

class NumberedRowsAdapter : public SOUI::SMcAdapterBaseEx {
 public:
  explicit NumberedRowsAdapter(int rows) : order_(static_cast<size_t>(rows)) {
    std::iota(order_.begin(), order_.end(), 0);
  }
  int GetCount() override { return static_cast<int>(order_.size()); }
  void GetView(int row, SOUI::SItemPanel* panel, pugi::xml_node tmpl) override {
    if (panel->GetChildrenCount() == 0) panel->InitFromTemplate(tmpl);
    for (int c = 1; c <= 2; ++c) {
      SOUI::SStringW name, text;
      name.Format(L"col%d", c);
      text.Format(L"r%d c%d", order_[static_cast<size_t>(row)], c);
      // A template without this column is accepted; its text is left out.
      if (SOUI::SWindow* w = panel->FindChildByName(name)) w->SetWindowText(text);
    }
    ++views;
  }
  SOUI::SStringW GetColumnName(int order) const override {
    SOUI::SStringW s;
    s.Format(L"col%d", order + 1);
    return s;
  }
  bool OnSort(int column, UINT* flags, int count) override {
    // Copied before the flags are written below, so the record keeps them as the view passed them.
    sorts.push_back({column, std::vector<UINT>(flags, flags + count)});
    // Reversing is enough to make a sort visible: with 3 rows, row 0 shows r2 afterwards, and a
    // second sort restores the order.
    std::reverse(order_.begin(), order_.end());
    flags[column] = SOUI::ST_DOWN;
    return true;
  }
  bool MoveSelectedRows(int row, const std::vector<int>& selection) override {
    drops.push_back({row, selection});
    return true;
  }
  // Only counts. The base version is not called, so whatever it does to the selection does not
  // happen here.
  void EndRangeSelect() override { ++rangeEnds; }
  // Renumbers from 0, which also undoes a reversal by OnSort, and only then notifies, so the view
  // finds the new count in place.
  void SetRows(int rows) {
    order_.resize(static_cast<size_t>(rows));
    std::iota(order_.begin(), order_.end(), 0);
    notifyDataSetChanged();
  }
  void ChangeRow(int row) { notifyItemDataChanged(row); }

  int views = 0;
  int rangeEnds = 0;
  std::vector<std::pair<int, std::vector<UINT>>> sorts;
  std::vector<std::pair<int, std::vector<int>>> drops;

 private:
  // The number each row shows, by position. Cell text comes from here and not from the row index,
  // so a new order can be read from the cells.
  std::vector<int> order_;
};

class McListTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::SHeaderCtrlEx>();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SOUI::SMCListViewEx>();
  }
  void TearDown() override {
    // The host goes first because its view is still bound to the adapter; the fixture's own
    // reference is dropped after that.
    host_.reset();
    if (adapter_) adapter_->Release();
    adapter_ = nullptr;
    UiControlsTest::TearDown();
  }
  // Opens the layout and binds a new adapter of `rows` rows to "lv".
  SOUI::SMCListViewEx* Open(const wchar_t* layout, int rows) {
    host_ = std::make_unique<SOUI::SHostWnd>(layout);
    if (!host_->Create(nullptr)) return nullptr;
    host_->ShowWindow(SW_SHOW);
    auto* lv = host_->FindChildByName2<SOUI::SMCListViewEx>(L"lv");
    if (!lv) return nullptr;
    adapter_ = new NumberedRowsAdapter(rows);
    // The adapter is already stored in adapter_, so TearDown releases it even when binding fails.
    if (!lv->SetAdapter(adapter_)) return nullptr;
    Paint();
    return lv;
  }
  // What a frame does: the view rebuilds dirty rows when it paints.
  void Paint() { Pixel(0, 0); }
  // A pixel of a new frame (premultiplied ARGB).
  std::uint32_t Pixel(int x, int y) {
    SOUI::SAutoRefPtr<SOUI::SBitmap> bmp;
    bmp.Attach(host_->Snapshot());
    return bmp ? bmp->PixelAt(x, y) : 0;
  }
  static SOUI::SStringW Col1(SOUI::SItemPanel* p) {
    // A row without a panel gives a text that no cell has, so a comparison fails cleanly. A panel
    // that exists must contain col1.
    return p ? p->FindChildByName(L"col1")->GetWindowText() : SOUI::SStringW(L"<none>");
  }
  std::vector<int> Sel() const { return adapter_->GetSelection(); }
  void Send(UINT msg, WPARAM w, SOUI::CPoint pt) {
    host_->SendMessage(msg, w, MAKELPARAM(pt.x, pt.y));
  }
  // The centre of a visible row's first column, in host coordinates.
  SOUI::CPoint RowPoint(SOUI::SMCListViewEx* lv, int row, int dy = 0) {
    SOUI::CRect rc = lv->GetItemRect(row);
    // dy moves the point off the row's middle: for a row from 20 to 40, dy = 5 gives y = 35.
    return SOUI::CPoint(rc.left + 50, (rc.top + rc.bottom) / 2 + dy);
  }

  std::unique_ptr<SOUI::SHostWnd> host_;
  NumberedRowsAdapter* adapter_ = nullptr;
};
