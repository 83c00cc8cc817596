#pragma once
// Small WAV files of silence that the tests write themselves: real media
// for the probe, of an exact size.
#include <cstdint>
#include <filesystem>

namespace testsupport {

// 16-bit mono silence at `rate`: a 44-byte header and `dataBytes` of
// samples, so the file has 44 + dataBytes bytes (default: one second).
void WriteSilentWav(const std::filesystem::path& path, uint32_t dataBytes = 16000, uint32_t rate = 8000);

}  // namespace testsupport
