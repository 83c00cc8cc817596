/*
 * Decides whether a newer version is known, asks the user, and starts the external updater.
 * LaunchUpdater drives the whole path: version comparison, address check, question, argument list,
 * start; a step that fails ends the run with false. What it needs from outside comes from one
 * environment record, set through SetUpdaterEnvironment and guarded by a mutex. Version texts are
 * split at the dots and compared number by number.
 */
#include "app/update_check.h"

#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <mutex>

#include "app/translator.h"
#include "foundation/cmd_line_parse.h"
#include "foundation/file_util.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "platform/os/web_address.h"
#include "platform/vendor/account_services.h"
#include "platform/vendor/online_settings.h"

namespace {

std::mutex g_mutex;
CUpdaterEnvironment g_environment;

// Translates the texts itself, so callers pass the Chinese sources. An empty cancel text is passed
// on untranslated because it stands for "no cancel choice". With no dialog function the answer is
// 0, which LaunchUpdater takes as a no, so nothing is started without a user to ask.
int ShowDialog(const CUpdaterEnvironment& env, HWND owner, bool overTopVisible, const std::wstring& title,
               const std::wstring& ok, const std::wstring& cancel, const std::wstring& line) {
  CUpdateDialog dialog{owner, overTopVisible, TrText(title), TrText(ok), cancel.empty() ? L"" : TrText(cancel),
                       TrText(line)};
  if (!env.dialog) {
    OutputDebugStringW((L"update: " + dialog.line + L"\n").c_str());
    return 0;
  }
  return env.dialog(dialog);
}

// ShellExecute-style result of starting the updater: above 32 is success;
// 2 file not found, 5 access denied, 0 any other failure.
int StartUpdater(const CUpdaterEnvironment& env, const std::wstring& updaterPath,
                 const std::vector<std::wstring>& arguments) {
  if (updaterPath.empty()) {
    OutputDebugStringW(L"update: no updater program is set ([Updater] Path); nothing is started\n");
    return 2;
  }
  const std::filesystem::path program(UnicodeToUtf8Str(updaterPath));
  std::error_code ec;
  // A relative path would depend on the current directory, so it is refused like a missing file.
  // The error code overload makes a failed file query count as "not a regular file" instead of
  // throwing.
  if (!program.is_absolute() || !std::filesystem::is_regular_file(program, ec)) {
    OutputDebugStringW((L"update: the updater program does not exist: " + updaterPath + L"\n").c_str());
    return 2;
  }
  if (access(program.c_str(), X_OK) != 0) return 5;
  std::vector<std::string> args;
  for (const auto& argument : arguments) args.push_back(UnicodeToUtf8Str(argument));
  ILauncher& launcher = env.launcher ? *env.launcher : GetLauncher();
  std::string error;
  if (!launcher.Spawn(program, args, &error)) {
    OutputDebugStringA(("update: the updater could not be started: " + error + "\n").c_str());
    return 0;
  }
  // The caller only tests for a value above 32; the exact number has no further use.
  return 33;
}

// The leading digits of a component, and the rest.
void SplitComponent(const std::wstring& part, unsigned long long* number, std::wstring* rest) {
  size_t i = 0;
  *number = 0;
  while (i < part.size() && part[i] >= L'0' && part[i] <= L'9') {
    // Once the number reaches 10^12 further digits no longer change it, which keeps it below 10^13
    // and clear of overflow. They are still skipped, so they do not end up in the rest: "2b" gives
    // 2 and "b".
    if (*number < 1000000000000ULL) *number = *number * 10 + static_cast<unsigned>(part[i] - L'0');
    ++i;
  }
  *rest = part.substr(i);
}

// "3.7.2" gives "3", "7" and "2". A blank text gives no parts; a trailing dot gives an empty last
// part, which later counts as 0.
std::vector<std::wstring> SplitVersion(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  const std::wstring trimmed = TrimWhitespace(text);
  if (trimmed.empty()) return parts;
  for (;;) {
    const size_t dot = trimmed.find(L'.', start);
    parts.push_back(trimmed.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

void SetUpdaterEnvironment(CUpdaterEnvironment environment) {
  std::lock_guard lock(g_mutex);
  g_environment = std::move(environment);
}

int CompareVersionText(const std::wstring& a, const std::wstring& b) {
  const auto left = SplitVersion(a);
  const auto right = SplitVersion(b);
  // Runs over the longer list; a missing component keeps 0 and an empty rest, so "3.7" equals
  // "3.7.0".
  for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    unsigned long long x = 0, y = 0;
    std::wstring xs, ys;
    if (i < left.size()) SplitComponent(left[i], &x, &xs);
    if (i < right.size()) SplitComponent(right[i], &y, &ys);
    if (x != y) return x < y ? -1 : 1;
    // Reached only with equal numbers: "3.7.2" is older than "3.7.2b", since an empty rest sorts
    // first.
    if (xs != ys) return xs < ys ? -1 : 1;
  }
  return 0;
}

bool IsNewerVersion(const std::wstring& latest, const std::wstring& current) {
  const std::wstring text = TrimWhitespace(latest);
  if (text.find_first_of(L"0123456789") == std::wstring::npos) return false;
  if (text.find(L'.') != std::wstring::npos) return CompareVersionText(text, current) > 0;
  // With the dots dropped, both sides are a single component, so CompareVersionText compares two
  // plain numbers: "380" against 372 for "3.7.2".
  std::wstring digits;
  for (wchar_t c : current)
    if (c >= L'0' && c <= L'9') digits += c;
  return CompareVersionText(text, digits) > 0;
}

// Each option becomes one element of the list, so a path with spaces stays a single argument and
// needs no quoting.
std::vector<std::wstring> BuildUpdaterArguments(const std::wstring& baseUrl, const std::wstring& verinfo,
                                                const std::wstring& appPath, int processId) {
  CCmdLineParse options;
  options.SetValue(L"/urlbasemain", baseUrl);
  options.SetValue(L"/verinfo", verinfo);
  options.SetValue(L"/appfile", appPath);
  options.SetValue(L"/ppid", std::to_wstring(processId));
  // key=value in key order. Not BuildArgumentList: it drops a value's leading
  // and trailing quotes, and these values must reach the updater unchanged.
  std::vector<std::wstring> arguments;
  for (const auto& [key, value] : options.GetOptions()) arguments.push_back(key + L"=" + value);
  return arguments;
}

// `fromMenu` decides only whether a check without an update to offer says so; otherwise it ends
// silently. A refused address, an unknown program path and a failed start are shown in either
// case.
bool LaunchUpdater(HWND owner, const std::wstring& baseUrl, bool fromMenu) {
  CUpdaterEnvironment env;
  {
    // Works on a copy, so the mutex is not held while a dialog is open and a change made meanwhile
    // does not affect this run. The launcher is copied as a pointer only and has to outlive the
    // run.
    std::lock_guard lock(g_mutex);
    env = g_environment;
  }
  IAccountServices* account = GetAccountServices();
  const std::wstring latest = account->GetConfig()->GetLatestVersion();
  const std::wstring current = account->GetProduct()->GetCurrentVersion();
  // No latest version: the module could not ask its server, which says
  // nothing about whether this one is the latest.
  if (TrimWhitespace(latest).empty()) {
    if (fromMenu) ShowDialog(env, nullptr, true, L"提示", L"确认", L"", L"检查更新失败，无法连接更新服务器！");
    return false;
  }
  if (!IsNewerVersion(latest, current)) {
    if (fromMenu) ShowDialog(env, nullptr, true, L"提示", L"确认", L"", L"当前已是最新版！");
    return false;
  }

  // The updater fetches the new program from this address, so it must be
  // one whose server can be checked; empty leaves the choice to the updater.
  if (!TrimWhitespace(baseUrl).empty() && !IsHttpsAddress(UnicodeToUtf8Str(baseUrl))) {
    OutputDebugStringW((L"update: the update service address is no https address: " + baseUrl + L"\n").c_str());
    ShowDialog(env, owner, false, L"提示", L"确认", L"", L"Error:更新服务地址不是 https 地址");
    return false;
  }

  const wchar_t* forceText = account->GetConfig()->GetValue(L"ForceUpdate");
  // A missing value, or one that does not start with a number, reads as not forced; "1" forces.
  const bool forced = forceText && std::wcstol(forceText, nullptr, 10) > 0;
  // A forced update offers no cancel, but a dialog closed without OK is
  // still a no: the program is never closed for the updater unasked.
  const int answer = ShowDialog(env, nullptr, true, L"提示", L"更新", forced ? L"" : L"取消",
                                L"检测到新版本，是否关闭软件并更新？");
  if (answer != 1) return false;

  const std::wstring verinfo = account->GetProduct()->GetVersionInfo();
  std::wstring path = env.modulePath;
  if (path.empty() && !GetModulePath(path)) {
    ShowDialog(env, owner, false, L"提示", L"确认", L"", L"Error:无法获取本产品路径");
    return false;
  }
  const int processId = env.processId ? env.processId : static_cast<int>(getpid());
  std::wstring updaterPath = env.updaterPath;
  // The settings are read only after the user has agreed, and only when the environment names no
  // updater.
  if (updaterPath.empty()) updaterPath = LoadOnlineSettings(GetOnlineSettingsPath()).updaterPath;

  const int result = StartUpdater(env, updaterPath, BuildUpdaterArguments(baseUrl, verinfo, path, processId));
  if (result > 32) return true;
  // The text is translated before the number goes in, because the lookup needs the exact source
  // with its "%d"; a translation has to keep that placeholder. A missing updater shows 2 here, one
  // without execute permission 5.
  const std::wstring line = FormatWString(TrText(L"Error:无法启动更新器,%d").c_str(), result);
  ShowDialog(env, owner, false, L"提示", L"确认", L"", line);
  return false;
}
