#include "foundation/logger.h"

#include "foundation/file_io.h"
#include "foundation/utf16le.h"

CLogger::~CLogger() {
  std::lock_guard<std::mutex> lock(mutex_);
  Close();
}

void CLogger::Open() {
  if (file_ || path_.empty()) return;
  file_ = std::fopen(ToFsPath(path_).c_str(), "ab");
  if (!file_) return;
  // Appending keeps earlier entries; a new (empty) file gets the mark first.
  if (std::fseek(file_, 0, SEEK_END) == 0 && std::ftell(file_) == 0) {
    std::fwrite(kUtf16LeBom.data(), 1, kUtf16LeBom.size(), file_);
  }
}

void CLogger::Close() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

void CLogger::SetPath(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  Close();
  keepOpen_ = false;
  path_ = path;
  Open();
  if (!keepOpen_) Close();
}

void CLogger::WriteLine(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastLine_ = text;
  if (path_.empty()) return;
  Open();
  if (!file_) return;
  // Text-mode output: every line feed, also inside the text, is stored as CR LF.
  std::wstring entry = L"\r\n";
  entry.reserve(text.size() + 4);
  for (wchar_t c : text) {
    if (c == L'\n') entry += L"\r\n";
    else entry += c;
  }
  entry += L"\r\n";
  const std::string bytes = EncodeUtf16Le(entry);
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  if (keepOpen_) std::fflush(file_);
  else Close();
}

std::wstring CLogger::GetPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

std::wstring CLogger::GetLastLine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastLine_;
}
