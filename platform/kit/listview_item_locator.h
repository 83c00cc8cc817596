#pragma once
// Where the rows of a list view lie: row heights, positions (row tops in the
// view's content, dividers included) and the total height. The fixed locator
// has one height for every row; the flexible one keeps a height per row,
// measured when the row is shown, and a default for rows not yet shown.
#include <vector>

#include "platform/kit/layout_size.h"
#include "platform/kit/lv_adapter.h"

namespace SOUI {

class IListViewItemLocator : public IObjRef {
 public:
  virtual void SetAdapter(ILvAdapter* adapter) = 0;
  virtual void OnDataSetChanged() = 0;
  virtual bool IsFixHeight() const = 0;
  virtual int GetItemHeight(int index) const = 0;
  virtual void SetItemHeight(int index, int height) = 0;
  virtual int GetTotalHeight() const = 0;
  virtual int Item2Position(int index) const = 0;
  // The row at a content position (-1 outside the rows).
  virtual int Position2Item(int position) const = 0;
  virtual int GetScrollLineSize() const = 0;
  virtual int GetDividerSize() const = 0;
  virtual void SetScale(int scale) = 0;
};

class SListViewItemLocatorFix : public TObjRefImpl<IListViewItemLocator> {
 public:
  SListViewItemLocatorFix(SLayoutSize height, SLayoutSize divider) : height_(height), divider_(divider) {}
  void SetAdapter(ILvAdapter* adapter) override { adapter_ = adapter; }
  void OnDataSetChanged() override {}
  bool IsFixHeight() const override { return true; }
  int GetItemHeight(int) const override { return height_.toPixelSize(scale_); }
  void SetItemHeight(int, int) override {}
  int GetTotalHeight() const override;
  int Item2Position(int index) const override { return index * Step(); }
  int Position2Item(int position) const override;
  int GetScrollLineSize() const override { return Step(); }
  int GetDividerSize() const override { return divider_.toPixelSize(scale_); }
  void SetScale(int scale) override { scale_ = scale; }

 private:
  int Step() const { return GetItemHeight(0) + GetDividerSize(); }
  int Count() const { return adapter_ ? adapter_->GetCount() : 0; }
  SLayoutSize height_, divider_;
  ILvAdapter* adapter_ = nullptr;  // not counted: the view holds it
  int scale_ = 100;
};

class SListViewItemLocatorFlex : public TObjRefImpl<IListViewItemLocator> {
 public:
  SListViewItemLocatorFlex(SLayoutSize defHeight, SLayoutSize divider) : defHeight_(defHeight), divider_(divider) {}
  void SetAdapter(ILvAdapter* adapter) override { adapter_ = adapter; OnDataSetChanged(); }
  void OnDataSetChanged() override;
  bool IsFixHeight() const override { return false; }
  int GetItemHeight(int index) const override;
  void SetItemHeight(int index, int height) override;
  int GetTotalHeight() const override;
  int Item2Position(int index) const override;
  int Position2Item(int position) const override;
  int GetScrollLineSize() const override { return defHeight_.toPixelSize(scale_); }
  int GetDividerSize() const override { return divider_.toPixelSize(scale_); }
  void SetScale(int scale) override { scale_ = scale; }

 private:
  SLayoutSize defHeight_, divider_;
  ILvAdapter* adapter_ = nullptr;
  std::vector<int> heights_;  // -1: not measured yet
  int scale_ = 100;
};

}  // namespace SOUI
