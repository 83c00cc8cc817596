#pragma once
// Folders (0700) and files (0600) for this user alone, whatever the umask:
// what the program keeps about its user (crash reports, the event log) is
// not for other users to read.
#include <filesystem>

// Makes `folder` and every missing level above it, each new one 0700 (as the
// XDG base-directory rules ask of the folders a program makes). Levels that
// exist are left as they are. True when `folder` is a folder afterwards.
bool CreatePrivateFolders(const std::filesystem::path& folder);

// CreatePrivateFolders, then `folder` itself is set to 0700 where it is more
// open. A link to a folder of this user's is followed. False for a folder of
// another user, or one that cannot be made or set.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

// Takes group's and others' access away from `folder` and from everything
// in it at any depth that is this user's (a folder 0755 becomes 0700, a file
// 0644 0600); links are left as they are and not followed. False when
// `folder` is no folder of this user's or an entry could not be changed.
bool MakeTreePrivate(const std::filesystem::path& folder);

// Opens `path` with `flags` (O_CREAT is added), never through a link and
// never waiting on a pipe: a new file is 0600, an existing one of this
// user's is set to 0600. -1 (errno set) where it cannot be opened, or is no
// plain file of this user's.
int OpenPrivateFile(const std::filesystem::path& path, int flags);
