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

}  // namespace testsupport
