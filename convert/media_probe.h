#pragma once
// What a media file contains and which tags it carries, without converting
// it: container names, duration, size, tags and a record per stream. Where
// FFmpeg leaves a duration or bit rate unknown or implausible, MediaInfo is
// asked.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/demuxer.h"
#include "convert/mc_error.h"
#include "convert/tag_info.h"

struct MCAudioStreamInfo {
  double duration = 0;  // seconds, not below 0
  int sampleRate = 0;
  int bitsPerSample = 0;  // FFmpeg's bits per raw sample
  int channels = 0;
  double bitRate = 0;  // kbit/s
  int codecId = 0;
  std::map<std::string, std::string> tags;  // the stream's metadata, UTF-8
  AVRational timeBase{0, 1};
  int index = -1;
  std::string codecName;
};

struct MCVideoStreamInfo {
  std::wstring codecName;
  std::wstring resolution;  // "1920x1080"
  int64_t frameCount = 0;
  AVRational frameRate{0, 1};
  int width = 0;
  int height = 0;
  double duration = 0;  // seconds, not below 0
  int64_t bitRate = 0;  // kbit/s
  AVRational sampleAspect{0, 1};
  std::map<std::string, std::string> tags;  // with "rotate" for rotated streams
  AVRational timeBase{0, 1};
  int codecId = 0;
  int index = -1;
};

struct MCSubtitleStreamInfo {
  std::string codecName;
  int codecId = 0;
  int index = -1;
  std::map<std::string, std::string> tags;
};

struct MCMediaInfo {
  MCTagInfo tagInfo;  // container and audio-stream tags, and the format names
  std::wstring path;
  std::wstring formatName;  // lower case; a comma-separated list for the MP4 family
  std::vector<std::wstring> formatNames;
  double duration = -1.0;  // seconds; negative when unknown
  int64_t fileSize = 0;    // bytes; 0 when unreadable
  bool hasVideo = false;
  bool hasAudio = false;
  bool hasSubtitle = false;
  MCAudioStreamInfo audio;  // the best audio stream
  MCVideoStreamInfo video;  // the best video stream
  std::vector<MCAudioStreamInfo> audioStreams;
  std::vector<MCVideoStreamInfo> videoStreams;
  std::vector<MCSubtitleStreamInfo> subtitleStreams;
};

class MCMediaProbe {
 public:
  MCMediaProbe() = default;
  MCMediaProbe(const MCMediaProbe&) = delete;
  MCMediaProbe& operator=(const MCMediaProbe&) = delete;
  ~MCMediaProbe() = default;

  // Opens a UTF-8 path and describes it; null when there is no path, the file
  // cannot be read as media, or it has no usable stream (Error() says why).
  // The input stays open until the next Open or the probe's end.
  std::unique_ptr<MCMediaInfo> Open(const char* path);
  std::unique_ptr<MCMediaInfo> BuildInfo();

  // True from the start; clearing it (from any thread) makes a slow open give up.
  void SetRunning(bool running) { running_.store(running); }
  const MCDeMuxerBase* Demuxer() const { return demuxer_.get(); }
  const MCErrorRecord& Error() const { return error_; }

 private:
  // Adds one stream's record (and an audio stream's tags) to `info`.
  void DescribeStream(AVFormatContext* ic, int index, MCMediaInfo& info) const;
  // Bit rates and duration from MediaInfo where FFmpeg's are missing or implausible.
  void AskMediaInfo(const AVFormatContext* ic, MCMediaInfo& info) const;

  std::unique_ptr<MCDeMuxerBase> demuxer_;
  std::wstring path_;
  std::atomic<bool> running_{true};
  MCErrorRecord error_;
};
