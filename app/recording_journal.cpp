#include "app/recording_journal.h"

#include <algorithm>
#include <filesystem>

#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"

CRecordingJournal::CRecordingJournal(std::wstring path) : path_(std::move(path)) {
  const FileReadResult file = ReadWholeFile(ToFsPath(path_));
  if (file.ok) files_ = Decode(file.bytes);
}

bool CRecordingJournal::Add(const std::wstring& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
  return StoreLocked();
}

bool CRecordingJournal::Remove(const std::wstring& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = std::find(files_.begin(), files_.end(), file);
  if (it == files_.end()) return true;
  files_.erase(it);
  return StoreLocked();
}

std::vector<std::wstring> CRecordingJournal::Files() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_;
}

bool CRecordingJournal::StoreLocked() {
  const std::filesystem::path path = ToFsPath(path_);
  bool ok = false;
  if (files_.empty()) {
    std::error_code ec;
    ok = std::filesystem::remove(path, ec) || !ec;
    if (ok) SyncFolderOf(path);
  } else {
    ok = ReplaceFileAtomically(path, Encode(files_));
  }
  if (!ok) OutputDebugStringW((L"recording journal: cannot write " + path_ + L"\n").c_str());
  return ok;
}

std::string CRecordingJournal::Encode(const std::vector<std::wstring>& files) {
  std::string out;
  for (const std::wstring& file : files) {
    for (char c : UnicodeToUtf8Str(file)) {
      if (c == '\\') out += "\\\\";
      else if (c == '\n') out += "\\n";
      else out += c;
    }
    out += '\n';
  }
  return out;
}

std::vector<std::wstring> CRecordingJournal::Decode(const std::string& bytes) {
  std::vector<std::wstring> files;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\\' && i + 1 < bytes.size()) {
      line += bytes[++i] == 'n' ? '\n' : bytes[i];
    } else if (c == '\n') {
      // A line that is no UTF-8 names no file this program wrote.
      if (std::wstring file = Utf8BytesToUnicodeStr(line); !file.empty()) files.push_back(std::move(file));
      line.clear();
    } else {
      line += c;
    }
  }
  // A last line without its line break is a note cut short: whole notes only.
  return files;
}
