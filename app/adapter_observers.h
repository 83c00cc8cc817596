#pragma once
// The observers of a list adapter: the list views showing its rows, told
// when the rows changed so they read them again.
#include <algorithm>
#include <vector>

class IDataSetObserver {
 public:
  virtual ~IDataSetObserver() = default;
  virtual void OnDataSetChanged() = 0;
};

class CAdapterObservers {
 public:
  void Register(IDataSetObserver* observer) {
    if (observer && std::find(list_.begin(), list_.end(), observer) == list_.end()) list_.push_back(observer);
  }
  void Unregister(IDataSetObserver* observer) { list_.erase(std::remove(list_.begin(), list_.end(), observer), list_.end()); }
  void Clear() { list_.clear(); }
  // On the UI thread, like every change of the rows.
  void NotifyChanged() {
    const auto copy = list_;  // an observer may unregister itself
    for (auto* observer : copy) observer->OnDataSetChanged();
  }
  size_t Count() const { return list_.size(); }

 private:
  std::vector<IDataSetObserver*> list_;
};
