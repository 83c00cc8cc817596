#pragma once
// The update check: compares the latest version known to the account module
// with the program's own (as numbers, component by component), asks the user
// (a forced update offers no cancel; closing its dialog is still a no) and
// starts the external updater program, whose absolute path is a setting,
// with its options as an argument list: "/appfile=<this program>",
// "/ppid=<pid>", "/urlbasemain=<site>", "/verinfo=<version code>". The
// updater is started directly, never through a shell, so no value can change
// what runs. It must check what it downloads. When the module knows no latest
// version (its server could not be reached), the user asking is told so; a
// site address that is not https starts nothing (the updater downloads from
// it) and says why.
#include <functional>
#include <string>
#include <vector>

#include "platform/os/win_types.h"

class ILauncher;

// One tip dialog: a title, an OK text, a cancel text (empty: no cancel
// choice) and one line. The answer is 1 for OK.
struct CUpdateDialog {
  HWND owner = nullptr;
  bool overTopVisible = false;  // owned by the newest visible window instead of `owner`
  std::wstring title;
  std::wstring okText;
  std::wstring cancelText;
  std::wstring line;
};
using UpdateDialogFn = std::function<int(const CUpdateDialog&)>;

// What LaunchUpdater works with; empty members take the program's own.
struct CUpdaterEnvironment {
  UpdateDialogFn dialog;     // none: the line goes to the debug log, the answer is 0
  std::wstring updaterPath;  // none: [Updater] Path of the online settings
  std::wstring modulePath;   // none: the running program's path
  int processId = 0;         // 0: this process
  ILauncher* launcher = nullptr;  // none: the desktop launcher
};
void SetUpdaterEnvironment(CUpdaterEnvironment environment);

// True when the updater was started (the caller then closes the main window).
bool LaunchUpdater(HWND owner, const std::wstring& baseUrl, bool fromMenu);

// <0, 0, >0 as a is older, equal or newer than b: dot-separated components
// compared as numbers ("3.10.0" > "3.9.0"), missing ones count as 0; a
// component's text after its digits decides only between equal numbers.
int CompareVersionText(const std::wstring& a, const std::wstring& b);

// Whether `latest` names a newer version than `current` ("3.7.2"). A dotted
// text is compared component by component; a bare number (the account
// services' form, "380") with the current version's digits read as one
// number (372), so "1000" is newer and "38" is not. An empty text, or one
// without digits, is never newer.
bool IsNewerVersion(const std::wstring& latest, const std::wstring& current);

// The updater's argument list, in the options' key order.
std::vector<std::wstring> BuildUpdaterArguments(const std::wstring& baseUrl, const std::wstring& verinfo,
                                                const std::wstring& appPath, int processId);
