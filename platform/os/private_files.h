#pragma once
// Folders (0700) and files (0600) for this user alone, whatever the umask:
// what the program keeps about its user (crash reports, the event log) is
// not for other users to read.
#include <filesystem>

// Makes `folder` and every missing level above it, each new one 0700 (as the
// XDG base-directory rules ask of the folders a program makes). Levels that
// exist are left as they are. True when `folder` is a folder afterwards.
bool CreatePrivateFolders(const std::filesystem::path& folder);

// The one rule for a folder of this user's alone: the folder is the user's
// and mode 0700. A link in its place counts only where the link too is the
// user's own (the user moved the folder elsewhere); one another user made
// (in a shared folder such as /tmp) could point anywhere, and is refused.
bool IsPrivateFolder(const std::filesystem::path& folder);

// Makes `folder` private by that rule: what is missing is made
// (CreatePrivateFolders), and a folder of the user's that others may use
// (0755, 0777) is closed to them. What is not the user's (another user's
// folder, another user's link) is refused and left as it is, never changed.
// True when `folder` is private afterwards.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

// EnsurePrivateFolder, then group's and others' access is taken away from
// everything in `folder` at any depth that is this user's (a folder 0755
// becomes 0700, a file 0644 0600); links in it are left as they are and not
// followed. False when `folder` is not private or an entry could not be
// changed.
bool MakeTreePrivate(const std::filesystem::path& folder);

// Opens `path` with `flags` (O_CREAT is added), never through a link and
// never waiting on a pipe: a new file is 0600, an existing one of this
// user's is set to 0600. -1 (errno set) where it cannot be opened, or is no
// plain file of this user's.
int OpenPrivateFile(const std::filesystem::path& path, int flags);
