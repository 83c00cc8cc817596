/*
 * Answers questions about the machine from uname, a version record cached for the whole process,
 * and the shared data folder.
 */
#include "foundation/os_info.h"

#include <sys/utsname.h>

#include <mutex>

#include "foundation/app_paths.h"
#include "foundation/file_util.h"
#include "foundation/text_codec.h"
#include "platform/os/os_version.h"

namespace {

std::mutex g_versionMutex;
bool g_versionLoaded = false;
OsVersionInfo g_version;

}  // namespace

int GetOsBits() {
  utsname names{};
  // A failing uname counts as 32-bit.
  if (uname(&names) != 0) return 32;
  return IsMachine64Bit(names.machine) ? 64 : 32;
}

bool LoadOsVersionInfo() {
  std::lock_guard lock(g_versionMutex);
  // A failed read leaves the flag false, so the next call tries again.
  if (!g_versionLoaded) g_versionLoaded = ReadOsVersionInfo(g_version);
  return g_versionLoaded;
}

std::wstring GetOsName() {
  if (!LoadOsVersionInfo()) return L"unknown";
  // Read without the mutex: once loading has succeeded, nothing writes the record again.
  std::string name = g_version.name;
  if (!g_version.sysname.empty()) {
    if (!name.empty()) name += ", ";
    name += g_version.sysname + " " + g_version.release;
  }
  const std::wstring text = Utf8ToUnicodeStr(name);
  return text.empty() ? L"unknown" : text;
}

std::wstring GetCommonAppDataPath() {
  std::wstring path = GetCommonAppDataDir();
  if (path.empty()) return {};
  // Either kind of slash counts as the trailing one, so none is doubled.
  if (path.back() != L'/' && path.back() != L'\\') path += L'/';
  NormalizePathSlashes(path);
  return path;
}
