#pragma once
// Facts about one file, read once: its three times in local time and its size.
#include <cstdint>
#include <string>

// A broken-down local time, all zero when unknown.
struct FileLocalTime {
  uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
  uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

class CFileStat {
 public:
  // Reads the file (or folder); one that cannot be found leaves all zero.
  // The creation time is the file system's birth time where it records one,
  // else the last-write time.
  explicit CFileStat(const std::wstring& path);

  // which: 0 creation, 1 last access, 2 last write; anything else a zeroed record.
  FileLocalTime GetTime(int which) const;
  uint64_t GetSize() const { return m_size; }
  bool Found() const { return m_found; }

  // The chosen parts in the order year, month, day, hour, minute, second, the
  // year with four digits and the others with two, joined by `separator`.
  std::wstring FormatTime(int which, bool year, bool month, bool day, bool hour, bool minute,
                          bool second, const std::wstring& separator) const;

 private:
  FileLocalTime m_creation, m_access, m_write;
  uint64_t m_size = 0;
  std::wstring m_path;
  bool m_found = false;
};
