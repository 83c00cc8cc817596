#include "foundation/ini_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <locale.h>

#include <climits>
#include <cwchar>
#include <mutex>

#include "foundation/file_io.h"
#include "foundation/ini_document.h"
#include "foundation/utf16le.h"

namespace {

// Serialises read-modify-write cycles of every INI file of the process.
std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// _wtoi: saturates at the int range like the C runtime does.
int WideToInt(const std::wstring& text) {
  const long long v = wcstoll_l(text.c_str(), nullptr, 10, CLocale());
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double WideToDouble(const std::wstring& text) {
  return wcstod_l(text.c_str(), nullptr, CLocale());
}

template <typename T>
std::wstring FormatInCLocale(const wchar_t* format, T value) {
  wchar_t buffer[512];
  const locale_t previous = uselocale(CLocale());
  const int n = swprintf(buffer, sizeof buffer / sizeof buffer[0], format, value);
  uselocale(previous);
  return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

}  // namespace

void CFileIni::Open(const std::wstring& path) {
  path_ = path;
  // Exclusive create: a file that appears meanwhile is never truncated.
  const int fd = ::open(ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, kUtf16LeBom.data(), kUtf16LeBom.size());
  (void)written;
  ::close(fd);
}

std::wstring CFileIni::ReadString(const std::wstring& key, const std::wstring& def) const {
  if (path_.empty()) return def;
  const FileReadResult file = ReadWholeFile(ToFsPath(path_));
  if (!file.ok) return def;
  const auto value = CIniDocument::Parse(file.bytes).Get(section_, key);
  if (!value || value->empty()) return def;
  return *value;
}

int CFileIni::ReadInt(const std::wstring& key, int def) const {
  const std::wstring text = ReadString(key, L"");
  return text.empty() ? def : WideToInt(text);
}

bool CFileIni::ReadBool(const std::wstring& key, bool def) const {
  const std::wstring text = ReadString(key, L"");
  return text.empty() ? def : WideToInt(text) > 0;
}

double CFileIni::ReadDouble(const std::wstring& key, double def) const {
  const std::wstring text = ReadString(key, L"");
  return text.empty() ? def : WideToDouble(text);
}

float CFileIni::ReadFloat(const std::wstring& key, float def) const {
  const std::wstring text = ReadString(key, L"");
  return text.empty() ? def : static_cast<float>(WideToDouble(text));
}

bool CFileIni::WriteString(const std::wstring& key, const std::wstring& text) const {
  if (path_.empty()) return false;
  const std::filesystem::path path = ToFsPath(path_);
  std::lock_guard<std::mutex> lock(WriteMutex());
  const FileReadResult file = ReadWholeFile(path);
  // A file that exists but cannot be read is never replaced: its keys would be lost.
  if (!file.ok && !file.missing) return false;
  CIniDocument doc = file.ok ? CIniDocument::Parse(file.bytes) : CIniDocument();
  doc.Set(section_, key, text);
  return ReplaceFileAtomically(path, doc.Serialize());
}

bool CFileIni::WriteInt(const std::wstring& key, int value) const {
  return WriteString(key, FormatInCLocale(L"%d", value));
}

bool CFileIni::WriteInt64(const std::wstring& key, std::int64_t value) const {
  return WriteString(key, FormatInCLocale(L"%lld", static_cast<long long>(value)));
}

bool CFileIni::WriteBool(const std::wstring& key, bool value) const {
  return WriteString(key, FormatInCLocale(L"%d", value ? 1 : 0));
}

bool CFileIni::WriteDouble(const std::wstring& key, double value) const {
  return WriteString(key, FormatInCLocale(L"%f", value));
}
