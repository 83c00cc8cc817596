#pragma once
// Small media files for the conversion tests, made with the ffmpeg tool.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace converttest {

// Runs ffmpeg with the given arguments (no shell); true when it succeeded.
bool RunFfmpeg(const std::vector<std::string>& args);

// Runs ffprobe with the given arguments (no shell) and gives its standard
// output; false when it did not run or failed.
bool RunFfprobe(const std::vector<std::string>& args, std::string* out);

// A sine tone of `seconds` written to `path`; `extra` goes between the input
// and the output (codec, format, metadata options).
bool MakeTone(const std::filesystem::path& path, double seconds,
              const std::vector<std::string>& extra, int rate = 44100, int channels = 2);

// Writes num:den as the pixel aspect ratio of the PNG at `path` (into the
// pHYs chunk it has, as ffmpeg writes it for any sample aspect it is given),
// for ratios the ffmpeg tool will not write, as a damaged file may hold.
bool SetPngPixelAspect(const std::filesystem::path& path, uint32_t num, uint32_t den);

}  // namespace converttest
