#pragma once
// Adapters feed list views: the view asks for the row count and has each
// visible row's item panel filled; the adapter tells the view's observers
// when its data changed. LvAdatperImpl keeps the observers (one reference
// each) and gives defaults for everything but the data; SAdapterBase is the
// reference-counted base a program's adapter derives from:
//
//   class MyAdapter : public SAdapterBase {
//     int GetCount() override { return rows; }
//     void GetView(int row, SItemPanel* panel, pugi::xml_node tmpl) override {
//       if (panel->GetChildrenCount() == 0) panel->InitFromTemplate(tmpl);
//       panel->FindChildByName(L"name")->SetWindowText(...);
//     }
//   };
#include <algorithm>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/kit_types.h"
#include "platform/kit/obj_ref.h"
#include "platform/kit/sstring.h"

namespace SOUI {

class SItemPanel;

class ILvDataSetObserver : public IObjRef {
 public:
  virtual void OnChanged() = 0;      // count or rows changed: lay out again
  virtual void OnInvalidated() = 0;  // rows must be shown again
  virtual void OnItemChanged(int position) = 0;
};

class ILvAdapter : public IObjRef {
 public:
  virtual void RegisterDataSetObserver(ILvDataSetObserver* observer) = 0;
  virtual void UnregisterDataSetObserver(ILvDataSetObserver* observer) = 0;
  virtual int GetCount() = 0;
  // Fills the row's panel; a panel without children builds them from the template.
  virtual void GetView(int position, SItemPanel* item, pugi::xml_node xmlTemplate) = 0;
  virtual int GetItemViewType(int position, DWORD state) = 0;
  virtual int GetViewTypeCount() = 0;
  virtual SIZE GetViewDesiredSize(int position, SItemPanel* item, const RECT* container) = 0;
  virtual bool IsEmpty() = 0;
  virtual ULONG_PTR GetItemData(int position) = 0;
  virtual SStringW GetItemDesc(int position) = 0;
  virtual void InitByTemplate(pugi::xml_node xmlTemplate) = 0;
};

// Multi-column adapters add the column windows' names and sorting.
class IMcAdapter : public ILvAdapter {
 public:
  virtual SStringW GetColumnName(int order) const = 0;
  virtual bool IsColumnVisible(int order) const = 0;
  // Sorts by column `order`; flags has one sort flag per column (in and out).
  virtual bool OnSort(int order, UINT* flags, int count) = 0;
};

// The panel's own desired size for the container's width (defined with SItemPanel).
SIZE ItemPanelDesiredSize(SItemPanel* item, const RECT* container);

template <class BaseInterface>
class LvAdatperImpl : public BaseInterface {
 public:
  ~LvAdatperImpl() override {
    for (ILvDataSetObserver* o : observers_) o->Release();
  }

  void notifyDataSetChanged() {
    Notify([](ILvDataSetObserver* o) { o->OnChanged(); });
  }
  void notifyDataSetInvalidated() {
    Notify([](ILvDataSetObserver* o) { o->OnInvalidated(); });
  }
  void notifyItemDataChanged(int position) {
    Notify([position](ILvDataSetObserver* o) { o->OnItemChanged(position); });
  }
  bool HasObservers() const { return !observers_.empty(); }

  void RegisterDataSetObserver(ILvDataSetObserver* observer) override {
    if (!observer || std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
    observer->AddRef();
    observers_.push_back(observer);
  }
  void UnregisterDataSetObserver(ILvDataSetObserver* observer) override {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) return;
    observers_.erase(it);
    observer->Release();
  }

  int GetItemViewType(int position, DWORD state) override { (void)state; return GetItemViewType(position); }
  virtual int GetItemViewType(int position) { (void)position; return 0; }
  int GetViewTypeCount() override { return 1; }
  SIZE GetViewDesiredSize(int position, SItemPanel* item, const RECT* container) override {
    (void)position;
    return ItemPanelDesiredSize(item, container);
  }
  bool IsEmpty() override { return this->GetCount() < 1; }
  ULONG_PTR GetItemData(int position) override { (void)position; return 0; }
  SStringW GetItemDesc(int position) override { (void)position; return SStringW(); }
  void InitByTemplate(pugi::xml_node xmlTemplate) override { (void)xmlTemplate; }

 private:
  // Observers may unregister while being told; each is kept alive meanwhile.
  template <class F>
  void Notify(F f) {
    std::vector<ILvDataSetObserver*> list = observers_;
    for (ILvDataSetObserver* o : list) o->AddRef();
    for (ILvDataSetObserver* o : list) f(o);
    for (ILvDataSetObserver* o : list) o->Release();
  }
  std::vector<ILvDataSetObserver*> observers_;
};

// Adapters that are counted (the embedded instance starts at 1).
class SAdapterBase : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {};

template <class BaseInterface = IMcAdapter>
class McAdapterImpl : public LvAdatperImpl<BaseInterface> {
 public:
  bool IsColumnVisible(int order) const override { (void)order; return true; }
  bool OnSort(int order, UINT* flags, int count) override { (void)order; (void)flags; (void)count; return false; }
};

class SMcAdapterBase : public TObjRefImpl<McAdapterImpl<IMcAdapter>> {};

}  // namespace SOUI
