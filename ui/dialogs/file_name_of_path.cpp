/*
 * Cuts a path to its last component by dropping its directory prefix.
 */
#include "ui/dialogs/file_name_of_path.h"

#include "foundation/app_paths.h"

std::wstring GetFileNameOfPath(const std::wstring& path, bool withExt) {
  return withExt ? path.substr(GetDirOfPath(path).size()) : GetFileTitleOfPath(path);
}
