#pragma once
// Where the program keeps its files, and helpers that take paths apart and
// build new file names. Paths use '/' separators; folders are returned with
// a trailing '/' where noted.
#include <cstdint>
#include <string>

#include "platform/os/win_types.h"

// The per-user data folder standing in for the common application-data
// folder: $XDG_DATA_HOME, else ~/.local/share; no trailing '/'; empty when
// there is no home folder.
std::wstring GetCommonAppDataDir();
// <common app data>/RIRirurOdadudez/ (not created here); empty when the
// common folder is unknown.
std::wstring GetProgramDataDir();
// <program data>/watermark/
std::wstring GetClipDir();
// <program data>/watermark/vezoda_st_os_44100_1.pcm
std::wstring GetTestClipPath();
std::wstring GetFileListDbPath();     // <program data>/data-file-list.db
std::wstring GetHistoryIniPath();     // <program data>/history.ini
std::wstring GetTimerLogPath();       // <program data>/logger-timer-exception.log
std::wstring GetTimerTaskXmlPath();   // <program data>/data-timer-tasks.xml
// <program data>/data-recording-journal.txt: the recordings being written
std::wstring GetRecordingJournalPath();
// <program data>/data-startup-snapshot.txt: which start-up snapshot this
// program wrote last (the next start removes that one)
std::wstring GetStartupSnapshotRecordPath();
// The user's desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else
// ~/Desktop); no trailing '/'; empty when there is no home folder.
std::wstring GetDesktopDir();

std::string UnicodeToUtf8SStr(const std::wstring& text);

// Up to and including the last '/'; "" when there is none.
std::wstring GetDirOfPath(const std::wstring& path);
// The last path component cut at its last '.'.
std::wstring GetFileTitleOfPath(const std::wstring& path);
// The text after the last '.' of the last path component; "" when it has none.
std::wstring GetFileExtOfPath(const std::wstring& path);

// A path that did not exist, reserved at once as an empty file: the path
// itself when free, else <title>[_convert](<n>).<ext> in the same folder with
// n = 0, 1, ... (with the suffix, <title>_convert.<ext> is tried first). The
// reservation is an exclusive create, so two callers, also in different
// processes, never get the same name. The path is returned even when it could
// not be reserved (a missing folder).
std::wstring MakeUniqueOutputPath(const std::wstring& path, bool convertSuffix);

// Creates every missing folder of the path, level by level; true when the
// path is a folder afterwards.
bool CreateDirectoryPath(const std::wstring& path);

// Writes the bytes of the built-in resource (type, id) to the file, replacing
// it; false when the resource is unknown or the file cannot be written.
bool ExtractResourceToFile(const std::wstring& type, int id, const std::wstring& path);

// "2026-03-05 08：07：09": date, blank, time with full-width colons (U+FF1A).
std::wstring FormatDateTimeText(const SYSTEMTIME& time);

// "HH:MM:SS" (hours may take more digits); "未知" for a negative count.
std::wstring SecondsToHms(int seconds);
// A length of `ms` milliseconds as "HH:MM:SS", to the nearest second: the
// one rounding of every length the user is shown (a file in the list, a
// message, the clock of a recording); "未知" for a negative length.
std::wstring DurationToHms(int64_t ms);
