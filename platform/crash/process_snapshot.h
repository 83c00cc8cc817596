#pragma once
// The start-up dump: a small snapshot of the running process, no memory
// contents. Written once at start into the folder that was current when the
// process started, always as a new file of its own. The start-up folder is
// the user's (for a desktop start, the home folder), so nothing there that
// the program did not write is ever written into or removed: a record in the
// program-data folder names this start's snapshot, and the next start
// removes that one file, while it is still as it was written.
#include <ctime>
#include <filesystem>
#include <string>

// The snapshot's text: pid, program, command line, memory and thread counts
// from /proc/self/status, the number of open descriptors.
std::string DescribeProcess();

// The file name for a start at `utc`: "YYYY-MM-DD HH-MM-SS_minidump.dmp"
// from the UTC date and time.
std::string StartupSnapshotName(std::time_t utc);

// Removes the snapshot that `record` names (when it is still that file, as
// written), then creates the snapshot for a start at `utc` in `folder`
// (mode 0600; where the name is taken, by a file or a link, nothing is
// written) and keeps its name in `record` (empty: not kept). The path
// written, or empty when nothing was (nothing is reported).
std::filesystem::path WriteStartupSnapshot(const std::filesystem::path& folder, const std::filesystem::path& record,
                                           std::time_t utc = std::time(nullptr));
