#include "ui/dialogs/audio_editor_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "foundation/registry_ex.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "platform/vendor/account_services.h"
#include "ui/controls/action_failure.h"

bool PathIsExe(const std::wstring& path) {
  const std::string file = UnicodeToUtf8Str(path);
  struct stat st {};
  return !file.empty() && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

namespace {

// The program the default value of `keyPath` names, when it is an executable file.
std::wstring RegisteredProgram(const std::wstring& keyPath) {
  std::wstring program;
  try {
    CRegistryEx key(keyPath, L"");
    program = key.GetSz();
  } catch (const std::exception&) {
    return {};  // no such key: not installed
  }
  return PathIsExe(program) ? program : std::wstring();
}

}  // namespace

bool LaunchRegisteredProgram(const std::wstring& keyPath, std::string* error) {
  const std::wstring program = RegisteredProgram(keyPath);
  if (program.empty()) return false;
  return GetLauncher().Spawn(UnicodeToUtf8Str(program), {}, error);
}

bool OpenAudioEditor(HWND owner) {
  std::string error;
  for (const wchar_t* key : {kAudioEditorAppPathsKey, kAudioEditorUninstallKey}) {
    if (RegisteredProgram(key).empty()) continue;
    if (LaunchRegisteredProgram(key, &error)) return true;
    SOUI::TellActionFailed(owner, L"无法打开音频编辑器", L"音频编辑器已安装，但无法启动。", error);
    return false;
  }
  const std::wstring page = GetAccountServices()->GetWeb()->BuildUrl(L"", kAudioEditorPagePath, L"");
  // Only a secure address is opened: the page is the maker's, and a plain or
  // other address would hand the browser whatever the setting says.
  if (page.rfind(L"https://", 0) != 0) {
    OutputDebugStringW((L"audio editor: not installed, and no secure site address for its page (\"" + page +
                        L"\")\n").c_str());
    SOUI::TellActionFailed(owner, L"无法打开音频编辑器", L"音频编辑器没有安装，也没有设置它的网页地址。");
    return false;
  }
  if (GetLauncher().OpenUri(UnicodeToUtf8Str(page), &error)) return true;
  SOUI::TellActionFailed(owner, L"音频编辑器没有安装，它的网页也无法打开", L"没有可以打开网页的程序（浏览器）。", error);
  return false;
}
