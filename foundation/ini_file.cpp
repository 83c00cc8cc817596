#include "foundation/ini_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <locale.h>

#include <charconv>
#include <climits>
#include <cwchar>
#include <mutex>
#include <type_traits>

#include "foundation/file_aside.h"
#include "foundation/file_io.h"
#include "foundation/ini_document.h"
#include "foundation/utf16le.h"
#include "platform/os/debug_output.h"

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

// A number as printf writes it in the C locale ("%d", "%lld", and "%f" for
// a double), without switching the locale or parsing a format: the main
// window compares the settings it would store once a second.
template <typename T>
std::wstring NumberText(T value) {
  char buffer[400];  // "%f" of the largest double: 309 digits, the point and 6 more
  std::to_chars_result result;
  if constexpr (std::is_floating_point_v<T>)
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  else
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return result.ec == std::errc() ? std::wstring(buffer, result.ptr) : std::wstring();
}

}  // namespace

void CFileIni::Open(const std::wstring& path) {
  m_path = path;
  // Exclusive create: a file that appears meanwhile is never truncated.
  const int fd = ::open(ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, kUtf16LeBom.data(), kUtf16LeBom.size());
  (void)written;
  ::close(fd);
}

namespace {

// IsIniText of a file, read piece by piece; true for a file that cannot be
// read (nothing to keep aside).
bool FileIsIniText(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  bool text = true;
  CIniTextCheck check;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!check.Feed(std::string_view(buffer, static_cast<size_t>(n)))) {
      text = false;
      break;
    }
  }
  ::close(fd);
  return text && check.End();
}

}  // namespace

void CFileIni::OpenSettingsFile(const std::wstring& path) {
  m_keptAside.clear();
  if (!FileIsIniText(ToFsPath(path))) {
    m_keptAside = MoveFileAside(path, L"damaged");
    OutputDebugStringW((L"settings: " + path + L" is no INI text; " +
                        (m_keptAside.empty() ? L"it could not be moved aside, so it is read as far as it goes"
                                            : L"kept as " + m_keptAside + L", the defaults are used") +
                        L"\n")
                           .c_str());
  }
  Open(path);
}

bool CFileIni::IsIniText(std::string_view bytes) {
  CIniTextCheck check;
  return check.Feed(bytes) && check.End();
}

bool CIniTextCheck::IsControl(unsigned c) {
  // Tab, line feed and carriage return are the only control characters of a text.
  return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0x7F;
}

bool CIniTextCheck::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (m_seen < 2) {
      m_markByte[m_seen++] = b;
      if (m_seen == 2) m_utf16 = m_markByte[0] == 0xFF && m_markByte[1] == 0xFE;
      if (m_seen == 2 && !m_utf16 && (IsControl(m_markByte[0]) || IsControl(m_markByte[1]))) return false;
      continue;
    }
    if (!m_utf16) {
      if (IsControl(b)) return false;
      continue;
    }
    if (!m_half) {
      m_low = b;
      m_half = true;
      continue;
    }
    m_half = false;
    const unsigned unit = m_low | b << 8;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (low != m_highPending) return false;  // a surrogate without its partner
    m_highPending = high;
    if (IsControl(unit) || unit == 0xFFFE || unit == 0xFFFF) return false;
  }
  return true;
}

bool CIniTextCheck::End() const {
  if (m_seen == 1) return !IsControl(m_markByte[0]);
  return !m_utf16 || (!m_half && !m_highPending);
}

CFileIni::ReadScope::ReadScope(const CFileIni& ini) : m_ini(ini) {
  if (m_ini.m_readDepth++ == 0) m_ini.m_reading = m_ini.Document();
}

CFileIni::ReadScope::~ReadScope() {
  if (--m_ini.m_readDepth == 0) m_ini.m_reading.reset();
}

std::shared_ptr<const CIniDocument> CFileIni::Document() const {
  if (m_reading) return m_reading;
  if (m_path.empty()) return nullptr;
  std::optional<CIniDocument> doc = CIniDocument::ReadFile(ToFsPath(m_path));
  if (!doc) return nullptr;
  return std::make_shared<const CIniDocument>(std::move(*doc));
}

std::wstring CFileIni::ReadString(const std::wstring& key, const std::wstring& def) const {
  const std::shared_ptr<const CIniDocument> doc = Document();
  if (!doc) return def;
  std::optional<std::wstring> value = doc->Get(m_section, key);
  if (!value || value->empty()) return def;
  return std::move(*value);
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

namespace {

// Sets values in the file with one rewrite: `set` puts them into the
// document read from it. False when it could not be written.
bool WriteValues(const std::wstring& widePath, const std::function<void(CIniDocument&)>& set) {
  if (widePath.empty()) return false;
  const std::filesystem::path path = ToFsPath(widePath);
  std::lock_guard<std::mutex> lock(WriteMutex());
  bool missing = false;
  std::optional<CIniDocument> read = CIniDocument::ReadFile(path, &missing);
  // A file that exists but cannot be read is never replaced: its keys would be lost.
  if (!read && !missing) return false;
  CIniDocument doc = read ? std::move(*read) : CIniDocument();
  set(doc);
  if (read && !doc.Changed()) return true;  // already so on disk
  const auto bytes = doc.SerializeBulk();
  return ReplaceFileAtomically(path, std::string_view(bytes.data(), bytes.size()));
}

// What a value stored is remembered by: short texts whole, long ones by
// length and hash, so that a long value is not copied at every store.
constexpr size_t kRememberedWhole = 256;

}  // namespace

bool CFileIni::WriteString(const std::wstring& key, const std::wstring& text) const {
  if (m_applying) {
    m_applying->Set(m_section, key, text);
    return true;
  }
  if (m_storeDepth > 0) {
    // Remembered for the one rewrite of StoreValues.
    Value v{m_section, key, {}, text.size(), 0};
    if (text.size() <= kRememberedWhole) v.text = text;
    else v.hash = std::hash<std::wstring_view>()(text);
    m_pending.push_back(std::move(v));
    return !m_path.empty();
  }
  const bool ok = WriteValues(m_path, [&](CIniDocument& doc) { doc.Set(m_section, key, text); });
  if (ok && m_reading) {
    m_reading.reset();
    m_reading = Document();
  }
  return ok;
}

bool CFileIni::StoreValues(const std::function<void()>& writes, bool onlyIfChanged) {
  if (m_storeDepth > 0 || m_applying) {
    writes();
    return true;
  }
  // First what the values are, without copying long ones; then, when they
  // must be written, the same writes once more straight into the file's
  // document.
  ++m_storeDepth;
  m_pending.clear();
  try {
    writes();
  } catch (...) {
    --m_storeDepth;
    throw;
  }
  --m_storeDepth;
  std::vector<Value> values;
  values.swap(m_pending);
  if (onlyIfChanged && m_storedOnce && values == m_stored) return m_lastStoreOk = true;
  const bool ok = WriteValues(m_path, [&](CIniDocument& doc) {
    m_applying = &doc;
    try {
      writes();
    } catch (...) {
      m_applying = nullptr;
      throw;
    }
    m_applying = nullptr;
  });
  m_lastStoreOk = ok;
  if (ok) {
    m_stored = std::move(values);
    m_storedOnce = true;
  }
  if (m_reading) {
    // The scope now reads what was written.
    m_reading.reset();
    m_reading = Document();
  }
  return ok;
}

bool CFileIni::WriteInt(const std::wstring& key, int value) const {
  return WriteString(key, NumberText(value));
}

bool CFileIni::WriteInt64(const std::wstring& key, std::int64_t value) const {
  return WriteString(key, NumberText(static_cast<long long>(value)));
}

bool CFileIni::WriteBool(const std::wstring& key, bool value) const {
  return WriteString(key, NumberText(value ? 1 : 0));
}

bool CFileIni::WriteDouble(const std::wstring& key, double value) const {
  return WriteString(key, NumberText(value));
}
