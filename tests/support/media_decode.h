#pragma once
// Decodes an audio file with FFmpeg for tests that check what was written:
// the container and codec, rate, channels, duration, samples and tags.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct DecodedAudio {
  std::string error;      // empty when the file decoded
  std::string container;  // demuxer name, e.g. "mp3", "mov,mp4,m4a,3gp,3g2,mj2"
  std::string codec;      // codec name of the first audio stream, e.g. "aac"
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved, full scale +-1
  double containerDuration = 0;  // seconds, what the container says (0 when unknown)
  // Metadata of the file and of the audio stream, keys lower-cased.
  std::map<std::string, std::string> tags;

  bool ok() const { return error.empty(); }
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  double duration() const { return rate ? static_cast<double>(frames()) / rate : 0; }
  // The tag under `key` (any case), or "" when absent.
  std::string Tag(const std::string& key) const;
  bool HasTag(const std::string& key) const;
};

DecodedAudio DecodeAudioFile(const std::filesystem::path& path);

// Seconds of audio the ffmpeg command line decodes from a file (-1 when it
// cannot be run), as a second opinion next to DecodeAudioFile.
double FfmpegDecodedSeconds(const std::filesystem::path& path);

}  // namespace testsupport
