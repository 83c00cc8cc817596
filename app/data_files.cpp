#include "app/data_files.h"

#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/os/debug_output.h"

namespace {

bool PrepareDataFolder() {
  const std::wstring folder = GetProgramDataDir();
  const bool ready = CreateDirectoryPath(folder);
  // A write of a settings file, the task file or the recording journal that
  // a kill cut short leaves its temporary file; the file itself is whole.
  const int stray = RemoveStrayReplacementFiles(
      ToFsPath(folder), {"config-output.ini", "config-more.ini", "config-timer-tasks.ini", "data-timer-tasks.xml",
                         "data-recording-journal.txt"});
  if (stray > 0)
    OutputDebugStringW((L"data files: removed " + std::to_wstring(stray) + L" unfinished write(s)\n").c_str());
  return ready;
}

}  // namespace

CBllDataFiles::CBllDataFiles() : m_folderReady(PrepareDataFolder()), outputArgument(true) {}

bool CBllDataFiles::SaveChangedSettings() {
  bool ok = timerTaskDefaults.SaveIfChanged();
  ok = outputArgument.SaveIfChanged() && ok;
  ok = moreSetting.SaveIfChanged() && ok;
  return ok;
}

std::vector<std::wstring> CBllDataFiles::KeptAsideSettings() const {
  std::vector<std::wstring> kept;
  for (const CFileIni* file : {static_cast<const CFileIni*>(&timerTaskDefaults),
                               static_cast<const CFileIni*>(&outputArgument),
                               static_cast<const CFileIni*>(&moreSetting)})
    if (!file->KeptAsidePath().empty()) kept.push_back(file->KeptAsidePath());
  return kept;
}
