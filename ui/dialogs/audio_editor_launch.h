#pragma once
// The separate audio-editor program of the recorded-file list: started where
// its installer registered it (the default value of its App Paths key, else
// of its uninstall entry, both machine-wide), else its web page opens. The
// editor is not handed a file.
#include <string>

#include "platform/os/win_types.h"

// Where the editor's installer registers it.
inline constexpr const wchar_t* kAudioEditorAppPathsKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\RODidovIveroz.App";
inline constexpr const wchar_t* kAudioEditorUninstallKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RODidovIveroz.App";
// The editor's page on the product's site (the site's address is a setting).
inline constexpr const wchar_t* kAudioEditorPagePath = L"/audioeditor";

// A regular file the user may execute.
bool PathIsExe(const std::wstring& path);
// Starts the program that the default value of `keyPath` (under
// HKEY_LOCAL_MACHINE) names, without arguments. False when the key cannot be
// read, its value is no executable file or the start fails (why, in `error`).
bool LaunchRegisteredProgram(const std::wstring& keyPath, std::string* error = nullptr);
// The registered editor, else its page; false when neither could be opened
// (no editor and no secure site address set, a failed start), which the
// message box over `owner` then tells.
bool OpenAudioEditor(HWND owner);
