#include "app/data_files.h"

#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/os/debug_output.h"
#include "platform/os/private_files.h"

namespace {

bool PrepareDataFolder() {
  const std::wstring folder = GetProgramDataDir();
  // What is kept here tells about the user (the tags typed, the devices,
  // the list of recordings): theirs alone, also where an older version left
  // the folder and its files open to others.
  const bool ready = CreatePrivateFolders(ToFsPath(folder));
  if (ready && !MakeTreePrivate(ToFsPath(folder)))
    OutputDebugStringW((L"data files: " + folder + L" or some of its files stay open to other users\n").c_str());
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
