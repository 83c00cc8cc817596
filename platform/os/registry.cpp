/*
 * Keeps a registry-like tree in one JSON file behind the Reg* calls. A handle holds just a root
 * name and a normalised path, so the opening, creating, querying, setting and deleting calls each
 * take the mutex, load the whole file and look the key up afresh. Changes go into that loaded copy
 * and reach the disk through SaveStore. Paths are flat: "software\maker" is one member under its
 * root, not a nested object. Text is wide at the calls and UTF-8 in the file.
 */
#include "platform/os/registry.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/os/debug_output.h"
#include "platform/os/utf8_text.h"

// An open key: its root and its normalised path.
struct HKEY__ {
  std::string root;
  std::string path;
};

namespace {

// Held from LoadStore to SaveStore in calls that change something, so two threads cannot both
// start from the same old copy and lose one change.
std::mutex g_storeMutex;

std::wstring LowerCase(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// "Software\\WOW6432Node\\\\Maker\\" -> "software\\maker": lower case, empty
// parts and the 32-bit view's part dropped.
std::string NormalizePath(const wchar_t* subKey) {
  std::wstring out;
  std::wstring_view rest = subKey ? subKey : L"";
  while (!rest.empty()) {
    const auto cut = rest.find(L'\\');
    const std::wstring part = LowerCase(std::wstring(rest.substr(0, cut)));
    rest = cut == std::wstring_view::npos ? std::wstring_view() : rest.substr(cut + 1);
    if (part.empty() || part == L"wow6432node") continue;
    if (!out.empty()) out += L'\\';
    out += part;
  }
  return WideToUtf8Lenient(out);
}

// Null and the empty string both name the entry "", and lower case makes lookups ignore case.
std::string ValueName(const wchar_t* name) { return WideToUtf8Lenient(LowerCase(name ? name : L"")); }

const char* RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  return nullptr;
}

bool IsRoot(HKEY key) { return RootName(key) != nullptr; }

// The root's name and path of a handle (a root handle or an opened key).
bool Resolve(HKEY key, std::string& root, std::string& path) {
  if (!key) return false;
  if (const char* name = RootName(key)) {
    root = name;
    path.clear();
    return true;
  }
  root = key->root;
  path = key->path;
  return true;
}

// Roots hold keys, keys hold values, each value is {"type": n, "data": ...}.
bool WellFormed(const Json::Value& store, std::string& errors) {
  if (!store.isObject()) return errors = "not an object", false;
  for (const auto& root : store) {
    if (!root.isObject()) return errors = "a root is not an object", false;
    for (const auto& key : root) {
      if (!key.isObject()) return errors = "a key is not an object", false;
      for (const auto& value : key) {
        // Only the type is checked here; data that does not convert to it comes out in
        // RegQueryValueExW, which catches the exception.
        if (!value.isObject() || !value["type"].isUInt()) return errors = "a value has no type", false;
      }
    }
  }
  return true;
}

// Reads the store; a missing file is an empty store.
LONG LoadStore(Json::Value& store) {
  store = Json::Value(Json::objectValue);
  const auto path = GetRegistryStorePath();
  std::ifstream in(path, std::ios::binary);
  if (!in) return ERROR_SUCCESS;
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().empty()) return ERROR_SUCCESS;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream source(text.str());
  bool parsed = false;
  try {
    parsed = Json::parseFromStream(builder, source, &store, &errors);
  } catch (const std::exception& e) {  // nested deeper than jsoncpp reads
    errors = e.what();
  }
  if (!parsed || !WellFormed(store, errors)) {
    OutputDebugStringA(("registry store " + path.string() + " is damaged and left as it is: " + errors + "\n").c_str());
    store = Json::Value(Json::objectValue);
    // The error makes callers return before SaveStore, so the damaged file is not overwritten by
    // an empty store.
    return ERROR_BADDB;
  }
  return ERROR_SUCCESS;
}

// Writes the store so that a reader sees the old or the new file, never a part.
LONG SaveStore(const Json::Value& store) {
  const auto path = GetRegistryStorePath();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = " ";
  writer["emitUTF8"] = true;
  const std::string bytes = Json::writeString(writer, store) + "\n";
  // The temporary file sits in the same folder, because rename replaces the target in one step
  // only within one file system.
  std::string temp = path.string() + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return ERROR_ACCESS_DENIED;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // The calls stand left of ok so that fsync and close run even after a failed write. The data is
  // synced before the rename makes it visible under the real name.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// Whether the store file (or, before it exists, its nearest folder) may be written.
bool StoreWritable() {
  auto path = GetRegistryStorePath();
  while (!path.empty()) {
    // Tests the first path that exists: with neither the file nor its folder there yet, the
    // configuration folder is asked. The parent check ends the walk at the top, where a path is
    // its own parent.
    if (access(path.c_str(), F_OK) == 0) return access(path.c_str(), W_OK) == 0;
    if (path == path.parent_path()) break;
    path = path.parent_path();
  }
  return false;
}

bool KeyExists(const Json::Value& store, const std::string& root, const std::string& path) {
  // The empty path is the root itself, which exists even in an empty store.
  return path.empty() || store[root].isMember(path);
}

// The bytes a query gives for a stored value.
std::vector<BYTE> ValueBytes(DWORD kind, const Json::Value& stored) {
  std::vector<BYTE> bytes;
  auto appendText = [&](const std::string& utf8) {
    // Each string gets its terminator, so with a 4-byte wchar_t "ab" gives 12 bytes. A
    // REG_MULTI_SZ of "a" and "b" gives 5 characters, the last one being the empty string that
    // ends the list.
    std::wstring text = Utf8ToWideLenient(utf8);
    text.push_back(L'\0');
    const auto* raw = reinterpret_cast<const BYTE*>(text.data());
    bytes.insert(bytes.end(), raw, raw + text.size() * sizeof(wchar_t));
  };
  if (kind == REG_SZ || kind == REG_EXPAND_SZ) {
    appendText(stored.asString());
  } else if (kind == REG_MULTI_SZ) {
    for (const auto& item : stored) appendText(item.asString());
    appendText("");
  } else if (kind == REG_DWORD || kind == REG_QWORD) {
    const std::uint64_t number = stored.isUInt64() ? stored.asUInt64() : 0;
    if (kind == REG_DWORD) {
      const auto v = static_cast<std::uint32_t>(number);
      bytes.resize(sizeof v);
      std::memcpy(bytes.data(), &v, sizeof v);
    } else {
      bytes.resize(sizeof number);
      std::memcpy(bytes.data(), &number, sizeof number);
    }
  } else {
    const std::string hex = stored.asString();
    // Two digits make one byte, so "0aff" gives 0a and ff; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<BYTE>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}

}  // namespace

std::filesystem::path GetRegistryStorePath() {
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::filesystem::path(home) / ".config";
  } else {
    config = g_get_user_config_dir();
  }
  return config / "RIRirurOdadudez" / "registry.json";
}

// On success the caller owns the handle and releases it with RegCloseKey; on failure *result is
// null if result was given.
LONG RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string rootName, base;
  if (!Resolve(root, rootName, base)) return ERROR_INVALID_HANDLE;
  std::string path = NormalizePath(subKey);
  if (!base.empty()) path = path.empty() ? base : base + "\\" + path;

  std::lock_guard lock(g_storeMutex);
  Json::Value store;
  if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
  if (!KeyExists(store, rootName, path)) return ERROR_FILE_NOT_FOUND;
  // Write access is tested only when KEY_SET_VALUE is asked for, and after the lookup, so a
  // missing key reports ERROR_FILE_NOT_FOUND.
  if ((access & KEY_SET_VALUE) && !StoreWritable()) return ERROR_ACCESS_DENIED;
  *result = new HKEY__{rootName, path};
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY root, const wchar_t* subKey, REGSAM /*access*/, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string rootName, base;
  if (!Resolve(root, rootName, base)) return ERROR_INVALID_HANDLE;
  std::string path = NormalizePath(subKey);
  if (!base.empty()) path = path.empty() ? base : base + "\\" + path;

  std::lock_guard lock(g_storeMutex);
  Json::Value store;
  if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
  if (!KeyExists(store, rootName, path)) {
    // Every parent is a key of its own.
    for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
      // For "a\b\c" the cuts give "a" and "a\b". Those present are skipped, since assigning an
      // empty object would drop their values.
      if (!store[rootName].isMember(path.substr(0, cut))) store[rootName][path.substr(0, cut)] = Json::objectValue;
    }
    store[rootName][path] = Json::objectValue;
    if (const LONG rc = SaveStore(store); rc != ERROR_SUCCESS) return rc;
  }
  *result = new HKEY__{rootName, path};
  return ERROR_SUCCESS;
}

// Null data asks for the size alone; a buffer too small gets ERROR_MORE_DATA and the size needed.
// The type is filled in both cases, so a caller can ask first, allocate and call again.
LONG RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* size) {
  std::string rootName, path;
  if (!Resolve(key, rootName, path)) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;

  Json::Value value;
  {
    std::lock_guard lock(g_storeMutex);
    Json::Value store;
    if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
    if (!KeyExists(store, rootName, path)) return ERROR_FILE_NOT_FOUND;
    const Json::Value& values = store[rootName][path];
    const std::string valueName = ValueName(name);
    // A root handle's empty path may have no entry. Indexing then adds a null to the local copy,
    // which isObject turns away, and nothing is saved.
    if (!values.isObject() || !values.isMember(valueName)) return ERROR_FILE_NOT_FOUND;
    // Copied out so that decoding runs after the lock and the store are gone.
    value = values[valueName];
  }
  std::vector<BYTE> bytes;
  DWORD kind = REG_NONE;
  try {
    kind = value["type"].asUInt();
    bytes = ValueBytes(kind, value["data"]);
  } catch (const Json::Exception&) {
    return ERROR_BADDB;  // data that does not fit its type
  }

  if (type) *type = kind;
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, bytes.data(), needed);  // an empty value has no bytes to copy
  *size = needed;
  return ERROR_SUCCESS;
}

// The value is encoded before the lock is taken, so bad input is refused without touching the
// file. The key must exist already; a missing one is not created.
LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size) {
  std::string rootName, path;
  if (!Resolve(key, rootName, path)) return ERROR_INVALID_HANDLE;
  if (!data && size) return ERROR_INVALID_PARAMETER;

  Json::Value value(Json::objectValue);
  value["type"] = type;
  const auto* chars = reinterpret_cast<const wchar_t*>(data);
  const std::size_t count = size / sizeof(wchar_t);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Text ends at the first null, or at count if there is none; trailing bytes that do not fill a
    // whole wchar_t are dropped.
    value["data"] = WideToUtf8Lenient(std::wstring_view(chars, count).substr(0, std::wstring_view(chars, count).find(L'\0')));
  } else if (type == REG_MULTI_SZ) {
    value["data"] = Json::arrayValue;
    std::wstring_view rest(chars, count);
    while (!rest.empty() && rest.front() != L'\0') {
      // Clamping handles a last string without terminator. The characters "a", null, "b", null,
      // null give two items, and the loop stops at the empty string.
      const auto end = std::min(rest.find(L'\0'), rest.size());
      value["data"].append(WideToUtf8Lenient(rest.substr(0, end)));
      rest = rest.substr(std::min(end + 1, rest.size()));
    }
  } else if (type == REG_DWORD && size == 4) {
    std::uint32_t v;
    std::memcpy(&v, data, sizeof v);
    value["data"] = v;
  } else if (type == REG_QWORD && size == 8) {
    std::uint64_t v;
    std::memcpy(&v, data, sizeof v);
    value["data"] = Json::UInt64(v);
  } else if (type == REG_DWORD || type == REG_QWORD) {
    return ERROR_INVALID_PARAMETER;
  } else {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (DWORD i = 0; i < size; ++i) {
      hex += digits[data[i] >> 4];
      hex += digits[data[i] & 15];
    }
    value["data"] = hex;
  }

  std::lock_guard lock(g_storeMutex);
  Json::Value store;
  if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
  if (!KeyExists(store, rootName, path)) return ERROR_FILE_NOT_FOUND;
  if (!StoreWritable()) return ERROR_ACCESS_DENIED;
  store[rootName][path][ValueName(name)] = value;
  return SaveStore(store);
}

LONG RegDeleteValueW(HKEY key, const wchar_t* name) {
  std::string rootName, path;
  if (!Resolve(key, rootName, path)) return ERROR_INVALID_HANDLE;
  std::lock_guard lock(g_storeMutex);
  Json::Value store;
  if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
  if (!store[rootName].isMember(path) || !store[rootName][path].isMember(ValueName(name))) return ERROR_FILE_NOT_FOUND;
  // The key itself stays, even when this was its last value.
  store[rootName][path].removeMember(ValueName(name));
  return SaveStore(store);
}

LONG RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  // Root handles are not allocated here, so they are not deleted; an opened key is freed and its
  // handle must not be used again.
  if (!IsRoot(key)) delete key;
  return ERROR_SUCCESS;
}
