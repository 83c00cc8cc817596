/*
 * Opens a registry key and reads one of its values as text, turning API error codes into
 * exceptions through Fail. Key must have succeeded before GetSz is called, either from the
 * constructor or directly. The object owns a single key handle, closed on reopening and on
 * destruction.
 */
#include "foundation/registry_ex.h"

#include <stdexcept>
#include <vector>

#include "foundation/os_info.h"
#include "foundation/text_codec.h"

namespace {

constexpr REGSAM kReadWrite = 0x2001F;
constexpr REGSAM kReadOnly = 0x20019;

[[noreturn]] void Fail(const std::string& what, const std::wstring& subject, const char* operation) {
  throw std::runtime_error("Err:" + what + "," + UnicodeToOemStr(subject) + "," + operation);
}

}  // namespace

CRegistryEx::CRegistryEx(const std::wstring& subKey, const std::wstring& valueName) {
  // Runs with the default root key and view setting; to use others, pass an empty path, set the
  // members, then call Key. If Key throws, the destructor does not run, but no handle is open
  // then.
  if (!subKey.empty()) Key(subKey);
  m_valueName = valueName;
}

CRegistryEx::~CRegistryEx() {
  if (m_key) RegCloseKey(m_key);
}

REGSAM CRegistryEx::GetViewFlag(REGSAM access, const std::wstring& path) const {
  if (GetOsBits() == 32) return access;
  std::wstring lower = path;
  // Folding ASCII letters is enough, since the marker searched for is ASCII:
  // "SOFTWARE\WOW6432Node\X" selects the 32-bit view.
  for (auto& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return access | (lower.find(L"wow6432node") != std::wstring::npos ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}

void CRegistryEx::Key(const std::wstring& subKey) {
  if (m_key) {
    RegCloseKey(m_key);
    m_key = nullptr;
  }
  auto mask = [&](REGSAM access) { return m_useView ? GetViewFlag(access, subKey) : access; };
  if (RegOpenKeyExW(m_rootKey, subKey.c_str(), 0, mask(kReadWrite), &m_key) == ERROR_SUCCESS) return;
  // Tried after any read-write failure; the code reported is the one from this second attempt.
  const LONG rc = RegOpenKeyExW(m_rootKey, subKey.c_str(), 0, mask(kReadOnly), &m_key);
  if (rc == ERROR_SUCCESS) return;
  // Keeps GetSz and the destructor off a handle that was never opened.
  m_key = nullptr;
  Fail(std::to_string(rc), subKey, "CRegistryEx::Key");
}

std::wstring CRegistryEx::GetSz() {
  if (!m_key) Fail("hKey is null", m_valueName, "CRegistryEx::GetSz");
  DWORD type = 0;
  DWORD size = 0;
  LONG rc = RegQueryValueExW(m_key, m_valueName.c_str(), nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return {};
  if (rc != ERROR_SUCCESS) Fail(std::to_string(rc), m_valueName, "CRegistryEx::GetSz");
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
    Fail("type not match(" + std::to_string(type) + ")", m_valueName, "CRegistryEx::GetSz");

  // The extra element is left out of the byte count offered below, so the text ends in a zero even
  // when the stored data has none.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
  rc = RegQueryValueExW(m_key, m_valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  if (rc != ERROR_SUCCESS) Fail(std::to_string(rc), m_valueName, "CRegistryEx::GetSz");
  // Stops at the first zero, which is what picks the first string of a REG_MULTI_SZ.
  return std::wstring(buffer.data());
}
