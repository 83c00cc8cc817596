#include "ui/dialogs/file_name_of_path.h"

std::wstring GetFileNameOfPath(const std::wstring& path, bool withExt) {
  const size_t slash = path.rfind(L'/');
  const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  if (withExt) return path.substr(start);
  const size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && dot >= start) return path.substr(start, dot - start);
  return path.substr(start);
}
