#include "ui/dialogs/audio_editor_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "foundation/registry_ex.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "platform/vendor/account_services.h"

bool PathIsExe(const std::wstring& path) {
  const std::string file = UnicodeToUtf8Str(path);
  struct stat st {};
  return !file.empty() && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

bool LaunchRegisteredProgram(const std::wstring& keyPath) {
  std::wstring program;
  try {
    CRegistryEx key(keyPath, L"");
    program = key.GetSz();
  } catch (const std::exception&) {
    return false;  // no such key: not installed
  }
  if (!PathIsExe(program)) return false;
  return GetLauncher().Spawn(UnicodeToUtf8Str(program), {}, nullptr);
}

bool OpenAudioEditor() {
  if (LaunchRegisteredProgram(kAudioEditorAppPathsKey)) return true;
  if (LaunchRegisteredProgram(kAudioEditorUninstallKey)) return true;
  const std::wstring page = GetAccountServices()->GetWeb()->BuildUrl(L"", kAudioEditorPagePath, L"");
  // Only a secure address is opened: the page is the maker's, and a plain or
  // other address would hand the browser whatever the setting says.
  if (page.rfind(L"https://", 0) != 0) {
    OutputDebugStringW((L"audio editor: not installed, and no secure site address for its page (\"" + page +
                        L"\")\n").c_str());
    return false;
  }
  return GetLauncher().OpenUri(UnicodeToUtf8Str(page), nullptr);
}
