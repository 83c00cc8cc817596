#pragma once
// The recordings being written, kept in a small file of the program-data
// folder ("data-recording-journal.txt"): a file is noted before it is created
// and its note goes once it is in the recorded-file list. What a crash, a
// kill or a power cut leaves noted is a recording the list never learnt of;
// the next start finds it here.
//
// Every change rewrites the file atomically and durably (flushed, renamed,
// the folder flushed), so each note is on disk before the recording it names.
// Notes are added on the recorder's output thread and removed on the UI
// thread.
#include <mutex>
#include <string>
#include <vector>

class CRecordingJournal {
 public:
  // Reads the notes a previous run left in `path`; a missing or unreadable
  // file holds none.
  explicit CRecordingJournal(std::wstring path);
  CRecordingJournal(const CRecordingJournal&) = delete;
  CRecordingJournal& operator=(const CRecordingJournal&) = delete;

  // Notes the recording file `file`. False when the note could not be stored.
  bool Add(const std::wstring& file);
  // Drops the note of `file` (nothing when there is none). False when the
  // change could not be stored.
  bool Remove(const std::wstring& file);
  // The notes, oldest first.
  std::vector<std::wstring> Files() const;

  // One note per line, UTF-8; a backslash and a line break in a path are
  // written as "\\" and "\n".
  static std::string Encode(const std::vector<std::wstring>& files);
  static std::vector<std::wstring> Decode(const std::string& bytes);

 private:
  bool StoreLocked();

  const std::wstring m_path;
  mutable std::mutex m_mutex;
  std::vector<std::wstring> m_files;
};
