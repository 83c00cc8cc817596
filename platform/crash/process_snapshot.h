#pragma once
// The start-up dump: a small snapshot of the running process, no memory
// contents. Written once at start into the folder that was current when the
// process started; it replaces the snapshot of the start before.
#include <ctime>
#include <filesystem>
#include <string>

// The snapshot's text: pid, program, command line, memory and thread counts
// from /proc/self/status, the number of open descriptors.
std::string DescribeProcess();

// The file name for a start at `utc`: "YYYY-MM-DD HH-MM-SS_minidump.dmp"
// from the UTC date and time.
std::string StartupSnapshotName(std::time_t utc);

// Writes the snapshot for a start at `utc` into `folder` (a link in its place
// is not followed) and then removes the snapshots of earlier starts there;
// nothing else in the folder is touched. The path written, or empty when the
// folder cannot be written (then nothing is changed and nothing reported).
std::filesystem::path WriteStartupSnapshot(const std::filesystem::path& folder,
                                           std::time_t utc = std::time(nullptr));
