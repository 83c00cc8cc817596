/*
 * Holds the noted paths in memory and writes the whole list out again after each change. The
 * constructor fills the list without locking, since nobody else can hold the object yet; later
 * calls take the mutex, and StoreLocked relies on its caller holding it. Decode undoes the escapes
 * of Encode, so a line break inside a path cannot split a note.
 */
#include "app/recording_journal.h"

#include <algorithm>
#include <filesystem>

#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"

CRecordingJournal::CRecordingJournal(std::wstring path) : m_path(std::move(path)) {
  const FileReadResult file = ReadWholeFile(ToFsPath(m_path));
  if (file.ok) m_files = Decode(file.bytes);
}

bool CRecordingJournal::Add(const std::wstring& file) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A path already noted is not added twice, but the list is still stored, which gives a note
  // whose earlier write failed another try.
  if (std::find(m_files.begin(), m_files.end(), file) == m_files.end()) m_files.push_back(file);
  return StoreLocked();
}

bool CRecordingJournal::Remove(const std::wstring& file) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = std::find(m_files.begin(), m_files.end(), file);
  if (it == m_files.end()) return true;
  m_files.erase(it);
  return StoreLocked();
}

std::vector<std::wstring> CRecordingJournal::Files() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_files;
}

bool CRecordingJournal::StoreLocked() {
  const std::filesystem::path path = ToFsPath(m_path);
  bool ok = false;
  if (m_files.empty()) {
    std::error_code ec;
    // Removing a file that is not there returns false without an error, so the second test counts
    // it as success.
    ok = std::filesystem::remove(path, ec) || !ec;
    if (ok) SyncFolderOf(path);
  } else {
    ok = ReplaceFileAtomically(path, Encode(m_files));
  }
  if (!ok) OutputDebugStringW((L"recording journal: cannot write " + m_path + L"\n").c_str());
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
      // Each escape is taken as a pair: C:\new is stored as C:\\new, and reading both backslashes
      // together leaves the n a letter.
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
