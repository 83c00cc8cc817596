/*
 * Opens a media file and gathers what is known about its container and streams into one
 * MCMediaInfo. Open creates a new demuxer and hands over to BuildInfo, which describes the
 * container, then each stream, and then lets MediaInfo fill in doubtful bit rates and a missing
 * duration. The result is returned only if it holds something usable; otherwise the caller gets
 * null and error_ tells why. BuildInfo relies on the path_ and demuxer_ that Open has set.
 */
#include "convert/media_probe.h"

#include <cstdio>

#include "convert/mc_text_util.h"
#include "convert/mediainfo_query.h"
#include "platform/ffmpeg/encoder_caps.h"

namespace {

// The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
// moves on to the next. If a key occurs twice, the later value wins.
std::map<std::string, std::string> CopyMetadata(const AVDictionary* dictionary) {
  std::map<std::string, std::string> copy;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
    copy[entry->key] = entry->value ? entry->value : "";
  return copy;
}

// Goes through whole milliseconds: 100 ticks of 1/30 s become 3333 ms and so 3.333. An unknown or
// negative duration gives 0.
double StreamSeconds(const AVStream* stream) {
  if (stream->duration == AV_NOPTS_VALUE || stream->duration < 0) return 0;
  const int64_t ms = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
  return ms < 0 ? 0 : static_cast<double>(ms) / 1000.0;
}

std::wstring LowerAscii(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

void DescribeContainer(const AVFormatContext* ic, MCMediaInfo& info) {
  // FFmpeg gives the container's duration in microseconds. An unknown one leaves the field at its
  // initial value.
  if (ic->duration != AV_NOPTS_VALUE) info.duration = static_cast<double>(ic->duration) / 1000000.0;
  const char* formatName = ic->iformat && ic->iformat->name ? ic->iformat->name : "";
  info.formatName = LowerAscii(MCUtf8ToWide(formatName));
  // One demuxer can serve several formats under a comma-separated name, such as "matroska,webm".
  info.formatNames = MCSplitText(info.formatName, L",");
  info.tagInfo.SetFormatNames(formatName);
  info.tagInfo.MergeDictionary(ic->metadata, true);
}

MCAudioStreamInfo DescribeAudio(const AVStream* stream, int index) {
  const AVCodecParameters* par = stream->codecpar;
  MCAudioStreamInfo audio;
  audio.duration = StreamSeconds(stream);
  audio.sampleRate = par->sample_rate;
  audio.bitsPerSample = par->bits_per_raw_sample;
  audio.channels = par->ch_layout.nb_channels;
  audio.codecId = par->codec_id;
  audio.timeBase = stream->time_base;
  // Kept in kbit/s, so 128000 becomes 128; AskMediaInfo multiplies by 1000 again to compare.
  audio.bitRate = static_cast<double>(par->bit_rate) / 1000.0;
  audio.index = index;
  audio.codecName = avcodec_get_name(par->codec_id);
  audio.tags = CopyMetadata(stream->metadata);
  return audio;
}

MCVideoStreamInfo DescribeVideo(AVFormatContext* ic, AVStream* stream, int index) {
  const AVCodecParameters* par = stream->codecpar;
  MCVideoStreamInfo video;
  video.codecName = MCUtf8ToWide(avcodec_get_name(par->codec_id));
  video.width = par->width;
  video.height = par->height;
  video.resolution = std::to_wstring(par->width) + L"x" + std::to_wstring(par->height);
  video.sampleAspect = par->sample_aspect_ratio;
  video.duration = StreamSeconds(stream);
  video.frameRate = SanitizeFrameRate(stream, av_guess_frame_rate(ic, stream, nullptr));
  // An estimate, not a count: 10 s at 30000/1001 gives 299.7, cut to 299. The check keeps a zero
  // denominator out of the division.
  if (stream->r_frame_rate.den > 0)
    video.frameCount = static_cast<int64_t>(video.duration / stream->r_frame_rate.den * stream->r_frame_rate.num);
  video.bitRate = par->bit_rate / 1000;
  video.timeBase = stream->time_base;
  video.codecId = par->codec_id;
  video.index = index;
  video.tags = CopyMetadata(stream->metadata);
  // Stored as text with six decimals, 90 becoming "90.000000", and replaces a "rotate" tag copied
  // from the metadata.
  if (const double rotation = GetStreamRotation(stream); rotation != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", rotation);
    video.tags["rotate"] = text;
  }
  return video;
}

MCSubtitleStreamInfo DescribeSubtitle(const AVStream* stream, int index) {
  MCSubtitleStreamInfo subtitle;
  subtitle.codecName = avcodec_get_name(stream->codecpar->codec_id);
  subtitle.codecId = stream->codecpar->codec_id;
  subtitle.index = index;
  subtitle.tags = CopyMetadata(stream->metadata);
  return subtitle;
}

// Something to work with: sound with a rate and channels, a picture with a
// size, or subtitles.
bool IsUsable(const MCMediaInfo& info) {
  return (info.hasAudio && info.audio.sampleRate > 0 && info.audio.channels > 0) ||
         (info.hasVideo && info.video.width > 0 && info.video.height > 0) || info.hasSubtitle;
}

}  // namespace

std::unique_ptr<MCMediaInfo> MCMediaProbe::Open(const char* path) {
  demuxer_ = std::make_unique<MCDeMuxerBase>(&running_);
  error_ = {};
  if (!path) {
    MCSetError(error_, AVERROR(EINVAL), "MCMediaProbe::Open");
    return nullptr;
  }
  path_ = MCUtf8ToWide(path);
  // The demuxer has recorded the cause already, so its error is taken over whole.
  if (demuxer_->InitDeMuxer(path, nullptr) < 0) {
    error_ = demuxer_->Error();
    return nullptr;
  }
  return BuildInfo();
}

std::unique_ptr<MCMediaInfo> MCMediaProbe::BuildInfo() {
  auto info = std::make_unique<MCMediaInfo>();
  info->path = path_;
  info->fileSize = MCGetFileSize(path_);
  AVFormatContext* ic = demuxer_ ? demuxer_->FormatContext() : nullptr;
  if (!ic) {
    MCSetError(error_, AVERROR(EINVAL), "MCMediaProbe::BuildInfo");
    return nullptr;
  }
  DescribeContainer(ic, *info);
  // Must run before AskMediaInfo, which reads the best streams' bit rates that this loop fills in.
  for (unsigned i = 0; i < ic->nb_streams; ++i) DescribeStream(ic, static_cast<int>(i), *info);
  AskMediaInfo(ic, *info);
  if (!IsUsable(*info)) {
    MCSetError(error_, AVERROR_STREAM_NOT_FOUND, "MCMediaProbe::BuildInfo");
    return nullptr;
  }
  return info;
}

void MCMediaProbe::DescribeStream(AVFormatContext* ic, int index, MCMediaInfo& info) const {
  AVStream* stream = ic->streams[index];
  switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
      info.hasAudio = true;
      // An audio stream's tags are the file's too.
      info.tagInfo.MergeDictionary(stream->metadata, true);
      MCAudioStreamInfo audio = DescribeAudio(stream, index);
      // Copied before the move below empties `audio`. From here on the two are separate: what
      // AskMediaInfo corrects in info.audio does not reach the entry in audioStreams. The video
      // case works the same way.
      if (index == demuxer_->BestAudio()) info.audio = audio;
      info.audioStreams.push_back(std::move(audio));
      break;
    }
    case AVMEDIA_TYPE_VIDEO: {
      info.hasVideo = true;
      MCVideoStreamInfo video = DescribeVideo(ic, stream, index);
      if (index == demuxer_->BestVideo()) info.video = video;
      info.videoStreams.push_back(std::move(video));
      break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      info.hasSubtitle = true;
      info.subtitleStreams.push_back(DescribeSubtitle(stream, index));
      break;
    default:
      break;
  }
}

// MediaInfo only where FFmpeg's answer is missing or above the whole file's.
void MCMediaProbe::AskMediaInfo(const AVFormatContext* ic, MCMediaInfo& info) const {
  const double totalBitRate = static_cast<double>(ic->bit_rate);
  // A stream cannot need more than the whole file: 320 kbit/s in a file of 256000 bit/s is
  // doubted. A total of 0 makes any positive rate look too high, so MediaInfo is asked then as
  // well. Without an answer, FFmpeg's value stays.
  if (info.hasAudio && (info.audio.bitRate <= 0 || info.audio.bitRate * 1000 > totalBitRate)) {
    const double queried = QueryMediaInfoAudioBitRate(path_);
    if (queried > 0) info.audio.bitRate = queried;
  }
  if (info.audio.bitRate < 0) info.audio.bitRate = 0;
  if (info.hasVideo &&
      (info.video.bitRate <= 0 || static_cast<double>(info.video.bitRate) * 1000 > totalBitRate)) {
    // Unlike audio, the old value is given up even without an answer; the whole file's rate, which
    // includes the other streams, then takes its place.
    info.video.bitRate = QueryMediaInfoVideoBitRate(path_);
    if (info.video.bitRate <= 0) info.video.bitRate = ic->bit_rate / 1000;
  }
  if (info.duration <= 0) {
    // Without an answer the duration stays unknown (negative), not 0.
    const double queried = QueryMediaInfoDuration(path_);
    if (queried > 0) info.duration = queried;
    // The one answer also replaces the durations of the best audio and video streams, even if they
    // had their own.
    if (queried > 0) info.audio.duration = info.video.duration = queried;
  }
}
