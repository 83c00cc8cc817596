/*
 * Small stateless helpers that take paths and lists apart, convert between encodings and measure
 * files. Failures come back as empty or zero results, not as errors.
 */
#include "convert/mc_text_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "foundation/file_io.h"
#include "foundation/text_codec.h"

std::wstring GetPathExtension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  const size_t slash = path.find_last_of(L"/\\");
  // In "dir.v1/clip" the last dot belongs to the folder, so there is no extension.
  if (slash != std::wstring::npos && slash > dot) return {};
  return path.substr(dot + 1);
}

std::wstring MCUtf8ToWide(const std::string& text) { return Utf8ToUnicodeStr(text); }
std::wstring MCOemToWide(const std::string& text) { return AnsiToUnicodeStr(text); }
std::string MCWideToUtf8(const std::wstring& text) { return UnicodeToUtf8Str(text); }
std::string MCWideToOem(const std::wstring& text) { return UnicodeToOemStr(text); }

int64_t MCGetFileSize(const std::wstring& path) {
  const std::filesystem::path fsPath = ToFsPath(path);
  if (fsPath.empty()) return 0;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fsPath.c_str(), "rb"), &std::fclose);
  struct stat info {};
  // Opening a folder for reading can succeed, so the file type is checked too; the smart pointer
  // closes the file on each return.
  if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  if (fseeko(file.get(), 0, SEEK_END) != 0) return 0;
  const off_t size = ftello(file.get());
  return size < 0 ? 0 : static_cast<int64_t>(size);
}

std::vector<std::wstring> MCSplitText(const std::wstring& text, const std::wstring& separators) {
  std::vector<std::wstring> parts;
  if (separators.empty()) return parts;
  size_t start = 0;
  // With "," as separator, "a,,b" gives "a", "" and "b", while "a," gives "a" and "".
  for (size_t hit; start < text.size() && (hit = text.find_first_of(separators, start)) != std::wstring::npos;
       start = hit + 1)
    parts.push_back(text.substr(start, hit - start));
  parts.push_back(start < text.size() ? text.substr(start) : std::wstring());
  return parts;
}
