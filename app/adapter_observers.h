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
    if (observer && std::find(m_list.begin(), m_list.end(), observer) == m_list.end()) m_list.push_back(observer);
  }
  void Unregister(IDataSetObserver* observer) { m_list.erase(std::remove(m_list.begin(), m_list.end(), observer), m_list.end()); }
  void Clear() { m_list.clear(); }
  // On the UI thread, like every change of the rows.
  void NotifyChanged() {
    const auto copy = m_list;  // an observer may unregister itself
    for (auto* observer : copy) observer->OnDataSetChanged();
  }
  size_t Count() const { return m_list.size(); }

 private:
  std::vector<IDataSetObserver*> m_list;
};
