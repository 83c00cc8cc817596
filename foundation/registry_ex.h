#pragma once
// Reads one string value of a key under HKEY_LOCAL_MACHINE, in the 32- or
// 64-bit view the path asks for. Failures raise std::runtime_error with a
// text that begins "Err:" and ends with the failing operation's name; a
// missing value is no failure and reads as "".
#include <string>

#include "platform/os/registry.h"

class CRegistryEx {
 public:
  // Opens the key at once when the path is not empty (and may throw as Key).
  CRegistryEx(const std::wstring& subKey, const std::wstring& valueName);
  virtual ~CRegistryEx();
  CRegistryEx(const CRegistryEx&) = delete;
  CRegistryEx& operator=(const CRegistryEx&) = delete;

  // Opens the key read-write, else read-only; throws
  // "Err:<code>,<path>,CRegistryEx::Key" when neither works.
  void Key(const std::wstring& subKey);
  // The value as text: REG_SZ, REG_EXPAND_SZ (not expanded) or the first
  // string of a REG_MULTI_SZ. Throws "Err:type not match(<type>),..." for
  // other types.
  std::wstring GetSz();
  // The access mask with the view flag the path asks for on a 64-bit system.
  REGSAM GetViewFlag(REGSAM access, const std::wstring& path) const;

  HKEY m_rootKey = HKEY_LOCAL_MACHINE;
  std::wstring m_valueName;  // empty = the key's default value
  bool m_useView = true;

 private:
  HKEY m_key = nullptr;
};
