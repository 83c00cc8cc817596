/*
 * The constructor asks the system about the file once and stores the times, already broken down to
 * local time, and the size. GetTime and FormatTime answer from those stored values, so later
 * changes to the file do not show. statx is asked first because it can report a birth time, which
 * plain stat cannot.
 */
#include "foundation/file_stat.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "foundation/text_codec.h"
#include "foundation/text_format.h"

namespace {

FileLocalTime ToLocal(int64_t seconds, uint32_t nanoseconds) {
  FileLocalTime out;
  std::tm local{};
  time_t t = static_cast<time_t>(seconds);
  // A time that cannot be broken down leaves the record all zero.
  if (!localtime_r(&t, &local)) return out;
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes 2024 and 1. The
  // day of the week stays as it is, with Sunday 0.
  out.year = static_cast<uint16_t>(local.tm_year + 1900);
  out.month = static_cast<uint16_t>(local.tm_mon + 1);
  out.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  out.day = static_cast<uint16_t>(local.tm_mday);
  out.hour = static_cast<uint16_t>(local.tm_hour);
  out.minute = static_cast<uint16_t>(local.tm_min);
  out.second = static_cast<uint16_t>(local.tm_sec);
  // Cut, not rounded, so 999999999 ns gives 999 and never 1000.
  out.milliseconds = static_cast<uint16_t>(nanoseconds / 1000000);
  return out;
}

FileLocalTime ToLocal(const statx_timestamp& t) { return ToLocal(t.tv_sec, t.tv_nsec); }

}  // namespace

CFileStat::CFileStat(const std::wstring& path) : m_path(path) {
  std::string name;
  if (path.empty() || !UnicodeToUtf8(path, name)) return;
  struct statx info {};
  if (statx(AT_FDCWD, name.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) == 0) {
    m_access = ToLocal(info.stx_atime);
    m_write = ToLocal(info.stx_mtime);
    // The kernel sets a mask bit for what it filled in; without this one stx_btime holds no time.
    m_creation = (info.stx_mask & STATX_BTIME) ? ToLocal(info.stx_btime) : m_write;
    m_size = info.stx_size;
    m_found = true;
    return;
  }
  struct stat st {};  // kernels without statx
  // A missing file also gets here after statx failed, fails again and stays not found.
  if (stat(name.c_str(), &st) != 0) return;
  m_access = ToLocal(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
  m_write = ToLocal(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  m_creation = m_write;
  m_size = static_cast<uint64_t>(st.st_size);
  m_found = true;
}

FileLocalTime CFileStat::GetTime(int which) const {
  switch (which) {
    case 0: return m_creation;
    case 1: return m_access;
    case 2: return m_write;
    default: return {};
  }
}

std::wstring CFileStat::FormatTime(int which, bool year, bool month, bool day, bool hour, bool minute,
                                   bool second, const std::wstring& separator) const {
  const FileLocalTime t = GetTime(which);
  const bool chosen[6] = {year, month, day, hour, minute, second};
  const int values[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  std::wstring text;
  // Every chosen part brings its own separator: hour 9 and minute 5 with ":" first give "09:05:".
  for (int i = 0; i < 6; ++i)
    if (chosen[i]) text += FormatWString(i == 0 ? L"%04d%ls" : L"%02d%ls", values[i], separator.c_str());
  // Drop the trailing separator: the separator's length of characters ending
  // at the last character that occurs in it.
  size_t last = separator.empty() ? std::wstring::npos : text.find_last_of(separator);
  // For "09, 05, " with the separator ", " last is 7 and start is 7 + 1 - 2 = 6, which leaves "09,
  // 05". When no part was chosen the text is empty and nothing is cut.
  if (last != std::wstring::npos) {
    size_t start = last + 1 >= separator.size() ? last + 1 - separator.size() : 0;
    text.erase(start, last + 1 - start);
  }
  return text;
}
