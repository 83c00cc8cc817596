/*
 * Works out the program's file locations from environment variables with fallbacks, and does the
 * path, folder and duration work around them. Base folders are looked up again on each call, so a
 * changed HOME or XDG variable takes effect at once. The environment is read as narrow text;
 * results turn wide at the public functions, and wide paths go through ToFsPath before a system
 * call. From the base lookups an empty string means that no folder was found. The lock in
 * MakeUniqueOutputPath is the only shared state.
 */
#include "foundation/app_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "foundation/embedded_resources.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"

namespace {

constexpr wchar_t kProgramFolder[] = L"RIRirurOdadudez";

// A lone "/" survives, so the root stays a valid path: "/data//" becomes "/data", "/" stays "/".
std::string StripTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string HomeDir() {
  // A relative HOME is ignored like a missing one, and the user database is asked instead.
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return StripTrailingSlashes(home);
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // A return of 0 with a null result means that the user has no entry, so both are tested. The
  // strings point into the local buffer; the returned std::string is a copy that outlives it.
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return StripTrailingSlashes(found->pw_dir);
  }
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder.
std::string XdgDir(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return StripTrailingSlashes(value);
  const std::string home = HomeDir();
  // Without a home folder the result is empty, not a path that starts at the root.
  return home.empty() ? std::string() : home + "/" + fallbackBelowHome;
}

// XDG_DESKTOP_DIR of user-dirs.dirs: a quoted absolute path or "$HOME/...".
std::string DesktopFromUserDirs(const std::string& configDir, const std::string& home) {
  std::ifstream in(configDir + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DESKTOP_DIR=";
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    // The key must be the first text after blanks, so a line commented out with '#' is passed
    // over. The first line that matches decides, usable or not.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"') return {};
    const size_t close = value.find('"', 1);
    if (close == std::string::npos) return {};
    value = value.substr(1, close - 1);
    // With home "/home/u", "$HOME/Desk" loses its first five characters and becomes
    // "/home/u/Desk".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value.empty() || value[0] != '/' ? std::string() : StripTrailingSlashes(value);
  }
  return {};
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::wstring LastComponent(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring GetCommonAppDataDir() {
  return Utf8ToUnicodeStr(XdgDir("XDG_DATA_HOME", ".local/share"));
}

std::wstring GetProgramDataDir() {
  const std::wstring root = GetCommonAppDataDir();
  if (root.empty()) return {};
  // The root ends in '/' only when it is "/" itself, and then no second one is added.
  return root + (root.back() == L'/' ? L"" : L"/") + kProgramFolder + L"/";
}

std::wstring GetClipDir() { return GetProgramDataDir() + L"watermark/"; }
std::wstring GetTestClipPath() { return GetClipDir() + L"vezoda_st_os_44100_1.pcm"; }
std::wstring GetFileListDbPath() { return GetProgramDataDir() + L"data-file-list.db"; }
std::wstring GetHistoryIniPath() { return GetProgramDataDir() + L"history.ini"; }
std::wstring GetTimerLogPath() { return GetProgramDataDir() + L"logger-timer-exception.log"; }
std::wstring GetTimerTaskXmlPath() { return GetProgramDataDir() + L"data-timer-tasks.xml"; }
std::wstring GetRecordingJournalPath() { return GetProgramDataDir() + L"data-recording-journal.txt"; }
std::wstring GetStartupSnapshotRecordPath() { return GetProgramDataDir() + L"data-startup-snapshot.txt"; }

std::wstring GetDesktopDir() {
  const std::string home = HomeDir();
  if (home.empty()) return {};
  std::string desktop = DesktopFromUserDirs(XdgDir("XDG_CONFIG_HOME", ".config"), home);
  if (desktop.empty()) desktop = home + "/Desktop";
  return Utf8ToUnicodeStr(desktop);
}

std::string UnicodeToUtf8SStr(const std::wstring& text) { return UnicodeToUtf8Str(text); }

std::wstring GetDirOfPath(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring GetFileTitleOfPath(const std::wstring& path) {
  const std::wstring name = LastComponent(path);
  // "take.1.wav" gives "take.1"; ".wav" gives an empty title.
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring GetFileExtOfPath(const std::wstring& path) {
  // Only the last component counts: a dot in a folder name is no extension.
  const std::wstring name = LastComponent(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::wstring MakeUniqueOutputPath(const std::wstring& path, bool convertSuffix) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);

  const std::wstring dir = GetDirOfPath(path);
  const std::wstring title = GetFileTitleOfPath(path);
  const std::wstring ext = GetFileExtOfPath(path);
  const std::wstring suffix = convertSuffix ? L"_convert" : L"";

  std::wstring result = path;
  // With "/r/a.wav" taken and the suffix on, the tries are "/r/a.wav", "/r/a_convert.wav",
  // "/r/a_convert(0).wav", then (1). Without the suffix the second try is the path itself again,
  // and (0) follows.
  for (int n = 0; n < INT_MAX; ++n) {
    // Exclusive create checks and reserves in one step.
    const int fd = ::open(ToFsPath(result).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      // The empty file stays on disk: it keeps the name taken until the caller writes to it.
      return result;
    }
    if (errno != EEXIST) return result;  // e.g. a missing folder: nothing to reserve
    std::wstring name = title + suffix;
    if (n > 0) name += L"(" + std::to_wstring(n - 1) + L")";
    result = dir + name + (ext.empty() ? L"" : L"." + ext);
  }
  return result;
}

bool CreateDirectoryPath(const std::wstring& path) {
  const std::string p = ToFsPath(path).native();
  if (p.empty()) return false;
  // Starting at 1 skips the root slash: "/a/b/c" makes "/a/", then "/a/b/", and the last level
  // follows after the loop. The mkdir results are not looked at; the closing folder test decides,
  // so a level that another process makes first does no harm.
  for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1)) {
    const std::string prefix = p.substr(0, slash + 1);
    if (!PathExists(prefix)) ::mkdir(prefix.c_str(), 0777);
  }
  if (!PathExists(p)) ::mkdir(p.c_str(), 0777);
  return IsDirectory(p);
}

bool ExtractResourceToFile(const std::wstring& type, int id, const std::wstring& path) {
  const auto bytes = FindEmbeddedResource(type, ResourceIdName(id));
  if (!bytes) return false;
  return ReplaceFileAtomically(ToFsPath(path), std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                                bytes->size()));
}

std::wstring FormatDateTimeText(const SYSTEMTIME& t) {
  return FormatWString(L"%04d-%02d-%02d %02d\uFF1A%02d\uFF1A%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                       t.wSecond);
}

std::wstring DurationToHms(int64_t ms) {
  // Tested before rounding, since -400 would otherwise give (-400 + 500) / 1000 = 0 and read as a
  // zero length.
  if (ms < 0) return SecondsToHms(-1);
  // 1499 ms gives 1 second, 1500 ms gives 2. The cap comes before the narrowing to int, so a count
  // above INT_MAX cannot wrap.
  return SecondsToHms(static_cast<int>(std::min<int64_t>((ms + 500) / 1000, INT_MAX)));
}

std::wstring SecondsToHms(int seconds) {
  if (seconds < 0) return L"未知";
  // 3725 seconds give 1, 62 % 60 = 2 and 5: "01:02:05". Hours do not wrap at 24.
  return FormatWString(L"%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}
