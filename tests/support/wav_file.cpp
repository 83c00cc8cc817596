/*
 * Writes a complete PCM WAV file, header fields first and then zero samples, in one pass.
 */
#include "tests/support/wav_file.h"

#include <fstream>
#include <string>

namespace testsupport {

void WriteSilentWav(const std::filesystem::path& path, uint32_t dataBytes, uint32_t rate) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // Counts what follows this field: 4 bytes of "WAVE", 24 of format chunk, 8 of data header, then
  // the samples; 16000 gives 16036.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  const std::string silence(dataBytes, '\0');
  out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

}  // namespace testsupport
