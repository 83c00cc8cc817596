/*
 * Keeps one process-wide table of names and ids in name order. Names are found by binary search,
 * ids by a scan from the start. Init replaces the whole table, so a pointer from Value2String is
 * good only until the next Init or Clear.
 */
#include "platform/kit/named_id.h"

#include <algorithm>
#include <cwchar>

namespace SOUI {
namespace {
std::vector<SNamedID::NAMEDVALUE>& Table() {
  static std::vector<SNamedID::NAMEDVALUE> t;
  return t;
}
bool Less(const SNamedID::NAMEDVALUE& a, const SNamedID::NAMEDVALUE& b) {
  return std::wcscmp(a.strName, b.strName) < 0;
}
}  // namespace

void SNamedID::Init(const NAMEDVALUE* items, int count, bool sorted) {
  Table().assign(items, items + (count > 0 ? count : 0));
  // Forces a terminator, since wcscmp would otherwise run past a full array.
  for (auto& v : Table()) v.strName[51] = 0;
  // The caller's claim is checked, because lower_bound needs exactly this order.
  if (!sorted || !std::is_sorted(Table().begin(), Table().end(), Less))
    std::sort(Table().begin(), Table().end(), Less);
}

void SNamedID::Clear() { Table().clear(); }

int SNamedID::String2Value(const wchar_t* name) {
  if (!name || !*name) return 0;
  NAMEDVALUE key{};
  // Copies at most 51 characters into the zeroed key, so longer names are cut just as in the
  // table.
  std::wcsncpy(key.strName, name, 51);
  auto it = std::lower_bound(Table().begin(), Table().end(), key, Less);
  if (it == Table().end() || std::wcscmp(it->strName, key.strName) != 0) return 0;
  return it->value;
}

const wchar_t* SNamedID::Value2String(int id) {
  // If several names share an id, the first in name order wins.
  for (auto& v : Table())
    if (v.value == id) return v.strName;
  return nullptr;
}

int SNamedID::Count() { return static_cast<int>(Table().size()); }

}  // namespace SOUI
