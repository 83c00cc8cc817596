#pragma once
// Fixers for inputs whose FFmpeg reader leaves the duration unknown or wrong.
// The demuxer makes the one matching the input format's name right after
// opening and applies it once.
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

class IFmtBugfixer {
 public:
  virtual ~IFmtBugfixer() = default;
  // True when a duration was set on the input and its streams.
  virtual bool Fix(AVFormatContext* input) = 0;
  virtual std::string GetFormatName() const = 0;
};

// Flash video: the duration from MediaInfo, in whole seconds.
class MCswfFmtBugfixer final : public IFmtBugfixer {
 public:
  bool Fix(AVFormatContext* input) override;
  std::string GetFormatName() const override { return "swf"; }
};

// ADTS AAC: the duration counted from the frame headers of the file.
class MCaacFmtBugfixer final : public IFmtBugfixer {
 public:
  bool Fix(AVFormatContext* input) override;
  std::string GetFormatName() const override { return "aac"; }
};

std::shared_ptr<IFmtBugfixer> CreateSwfFmtBugfixer();
std::shared_ptr<IFmtBugfixer> CreateAacFmtBugfixer();

// Duration of an ADTS file in microseconds, or -1 when no run of ADTS frames
// is found. An ID3v2 tag in front is skipped; the first frame counts only
// when a second valid header follows it (or it ends the file), so a chance
// sync pattern in other data is not taken for audio.
int64_t CountAdtsDuration(FILE* file);
