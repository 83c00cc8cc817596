/*
 * Appends log entries through one FILE handle that the mutex guards along with the path and last
 * line. SetPath chooses the file and WriteLine opens it on demand. Open and Close take no lock
 * themselves, because the public callers already hold the non-recursive mutex.
 */
#include "foundation/logger.h"

#include "foundation/file_io.h"
#include "foundation/utf16le.h"

CLogger::~CLogger() {
  std::lock_guard<std::mutex> lock(m_mutex);
  Close();
}

void CLogger::Open() {
  if (m_file || m_path.empty()) return;
  m_file = std::fopen(ToFsPath(m_path).c_str(), "ab");
  if (!m_file) return;
  // Appending keeps earlier entries; a new (empty) file gets the mark first.
  if (std::fseek(m_file, 0, SEEK_END) == 0 && std::ftell(m_file) == 0) {
    std::fwrite(kUtf16LeBom.data(), 1, kUtf16LeBom.size(), m_file);
  }
}

void CLogger::Close() {
  if (!m_file) return;
  std::fclose(m_file);
  m_file = nullptr;
}

void CLogger::SetPath(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Close();
  m_keepOpen = false;
  m_path = path;
  Open();
  if (!m_keepOpen) Close();
}

void CLogger::WriteLine(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Stored before the early returns, so a dropped entry still shows up here.
  m_lastLine = text;
  if (m_path.empty()) return;
  Open();
  if (!m_file) return;
  // Text-mode output: every line feed, also inside the text, is stored as CR LF.
  std::wstring entry = L"\r\n";
  // "a\nb" becomes "\r\na\r\nb\r\n".
  entry.reserve(text.size() + 4);
  for (wchar_t c : text) {
    if (c == L'\n') entry += L"\r\n";
    else entry += c;
  }
  entry += L"\r\n";
  const std::string bytes = EncodeUtf16Le(entry);
  std::fwrite(bytes.data(), 1, bytes.size(), m_file);
  if (m_keepOpen) std::fflush(m_file);
  else Close();
}

std::wstring CLogger::GetPath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_path;
}

std::wstring CLogger::GetLastLine() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastLine;
}
