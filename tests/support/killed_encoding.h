#pragma once
// Files cut off the way a crash leaves them: a tone encoded by a process of
// its own (tests/support/helpers/encode_child.cpp), at a few times real time
// through the recorder's encoder, killed with SIGKILL while it writes.
#include <filesystem>
#include <string>

namespace testsupport {

// Encodes into `path` in the format of `extension` ("wav", "flac", ...) and
// kills the encoder `moreSeconds` after a second of audio has reached the
// file. False when the encoder did not get that far.
bool EncodeAndKill(const std::string& extension, const std::filesystem::path& path, double moreSeconds = 0.4);

// Kills the encoder once the file holds the format's header and before any
// audio reaches it, as a crash just after the start of a recording leaves it
// (for some formats an empty file). False when it did not get that far.
bool EncodeAndKillBeforeAudio(const std::string& extension, const std::filesystem::path& path);

}  // namespace testsupport
