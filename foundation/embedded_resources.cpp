/*
 * A process-wide map from a case-folded type and name to a span of bytes. Registering and finding
 * build the same key and hold the table's mutex, so they may run on different threads; the table
 * keeps the span alone, not a copy of the bytes.
 */
#include "foundation/embedded_resources.h"

#include <cwctype>
#include <map>
#include <mutex>

namespace {

// The line break keeps the two parts apart: "AB" with "C" and "A" with "BC" give different keys.
std::wstring Key(const std::wstring& type, const std::wstring& name) {
  std::wstring key = type + L'\n' + name;
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return key;
}

struct Table {
  std::mutex mutex;
  std::map<std::wstring, std::span<const std::byte>> entries;
};

Table& GetTable() {
  // Made on first use, so a registration run from another file's static initialiser finds it
  // ready.
  static Table table;
  return table;
}

}  // namespace

std::wstring ResourceIdName(int id) { return L"#" + std::to_wstring(id); }

void RegisterEmbeddedResource(const std::wstring& type, const std::wstring& name,
                              std::span<const std::byte> bytes) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.entries[Key(type, name)] = bytes;
}

std::optional<std::span<const std::byte>> FindEmbeddedResource(const std::wstring& type,
                                                                const std::wstring& name) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto it = table.entries.find(Key(type, name));
  if (it == table.entries.end()) return std::nullopt;
  return it->second;
}
