#include "app/data_files.h"

#include "foundation/app_paths.h"

CBllDataFiles::CBllDataFiles()
    : folderReady_(CreateDirectoryPath(GetProgramDataDir())), outputArgument(true) {}
