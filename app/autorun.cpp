#include "app/autorun.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/program_identity.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kAutoStartName = L"RIRirurOdadudez";

std::wstring OwnExecutablePath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return Utf8ToUnicodeStr(exe.string());
}

}  // namespace

std::wstring GetAutoStartEntryPath() {
  fs::path base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    base = fs::path(home) / ".config";
  }
  return Utf8ToUnicodeStr((base / "autostart" / (UnicodeToUtf8Str(kAutoStartName) + ".desktop")).string());
}

std::wstring QuoteDesktopExec(const std::wstring& programPath) {
  // Inside the quotes '"', '`', '$' and '\' take a backslash; then the value
  // itself is a desktop-entry string, whose own escape doubles each '\'.
  // A '%' would start a field code and is written "%%".
  std::wstring quoted = L"\"";
  for (wchar_t c : programPath) {
    switch (c) {
      case L'"':
      case L'`':
      case L'$':
        quoted += L"\\\\";  // the argument's backslash, escaped for the file
        quoted += c;
        break;
      case L'\\':
        quoted += L"\\\\\\\\";
        break;
      case L'%':
        quoted += L"%%";
        break;
      case L'\n':
        quoted += L"\\n";
        break;
      default:
        quoted += c;
    }
  }
  quoted += L"\"";
  return quoted;
}

std::wstring DesktopExecLine(const std::wstring& programPath) {
  // GIO looks for the program under the Exec value's first word as it stands,
  // before "%%" becomes "%", and refuses the entry when no such file exists.
  // `env` starts the program instead, and every reader of the entry turns
  // "%%" back into the path's "%".
  if (programPath.find(L'%') != std::wstring::npos) return L"env " + QuoteDesktopExec(programPath);
  return QuoteDesktopExec(programPath);
}

int SetAutoStart(bool on) { return SetAutoStart(on, OwnExecutablePath()); }

int SetAutoStart(bool on, const std::wstring& programPath) {
  const std::wstring entry = GetAutoStartEntryPath();
  if (entry.empty()) return 0;
  const fs::path path(UnicodeToUtf8Str(entry));
  std::error_code ec;
  if (!on) {
    fs::remove(path, ec);
    return 0;
  }
  if (programPath.empty()) return 0;
  fs::create_directories(path.parent_path(), ec);
  // Written beside the entry and renamed over it, so a session starting now
  // never reads half a file.
  fs::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      OutputDebugStringW(L"autostart entry cannot be written\n");
      return 0;
    }
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillmark Voice Recorder\n"
           "Exec="
        << UnicodeToUtf8Str(DesktopExecLine(programPath))
        << "\n"
           "Icon="
        << kDesktopAppId
        << "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return 0;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return 0;
}
