#pragma once
// An append-only UTF-16LE text log, one entry per WriteLine. A new file
// starts with the mark FF FE; every line break is stored as CR LF. All
// operations hold the logger's mutex, so entries from several threads never
// interleave.
#include <cstdio>
#include <mutex>
#include <string>

class CLogger {
 public:
  CLogger() = default;
  ~CLogger();
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

  // Switches to closed mode (the file is opened and closed for each entry)
  // and makes sure the file exists; it is closed afterwards.
  void SetPath(const std::wstring& path);
  // Appends a line break, the text and a line break. Does nothing to any file
  // before SetPath; when the file cannot be opened the entry is dropped and
  // nothing is reported. The text is remembered as the last line either way.
  void WriteLine(const std::wstring& text);

  // Copies taken under the mutex.
  std::wstring GetPath() const;
  std::wstring GetLastLine() const;

 private:
  void Open();   // mutex held
  void Close();  // mutex held

  mutable std::mutex m_mutex;
  bool m_keepOpen = true;
  std::FILE* m_file = nullptr;
  std::wstring m_path;
  std::wstring m_lastLine;
};
