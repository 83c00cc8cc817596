/*
 * Answers which sample rates, channel counts and frame rates an encoder takes, and bends requested
 * settings to codec limits. Choices come from tables held here for some encoders and otherwise
 * from the encoder's own lists, with a default when it has none. ClampAudioParams gets its AC-3
 * rates through GetSupportedSampleRates, so both follow the same table. Other helpers carry an
 * opened encoder's settings into its stream, read a stream's rotation and decide on cover pictures
 * by container name.
 */
#include "platform/ffmpeg/encoder_caps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>

extern "C" {
#include <libavutil/display.h>
}

namespace {

constexpr int kRateTable[] = {8000,  11025,  16000,  22050,  44100,  48000,
                              88200, 96000, 176400, 192000, 352800, 384000};
constexpr int kFallbackRateCount = 8;  // up to 96000

bool IsPcmOrFlac(AVCodecID id) {
  return (id >= 0x10000 && id <= 0x10803) || id == AV_CODEC_ID_FLAC;
}

bool NameIs(const AVCodec* c, const char* name) { return c->name && std::strcmp(c->name, name) == 0; }

// The AMD runtime does not exist on this platform, so its encoders are never offered.
bool AmdEncodersUsable() { return false; }

}  // namespace

// The first source that applies wins: the fixed list by encoder name, the full table for PCM and
// FLAC, the encoder's own zero-terminated list, then the table's first eight rates.
std::vector<int> GetSupportedSampleRates(const AVCodec* encoder) {
  if (!encoder) return {};
  struct Fixed {
    const char* name;
    std::vector<int> rates;
  };
  static const Fixed fixed[] = {
      {"libopencore_amrnb", {8000}},
      {"ac3", {32000, 44100, 48000}},
      {"wmav2", {8000, 11025, 16000, 22050, 44100, 48000}},
      {"mp2", {16000, 22050, 24000, 32000, 44100, 48000}},
      {"aac", {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000}},
      {"libvorbis",
       {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000}},
  };
  std::vector<int> rates;
  for (const Fixed& f : fixed)
    if (NameIs(encoder, f.name)) {
      rates = f.rates;
      break;
    }
  if (rates.empty()) {
    if (IsPcmOrFlac(encoder->id)) {
      rates.assign(std::begin(kRateTable), std::end(kRateTable));
    } else if (encoder->supported_samplerates) {
      for (const int* r = encoder->supported_samplerates; *r; ++r) rates.push_back(*r);
    } else {
      rates.assign(kRateTable, kRateTable + kFallbackRateCount);
    }
  }
  // An encoder's own list may come in any order; callers are promised ascending rates.
  std::sort(rates.begin(), rates.end());
  return rates;
}

std::vector<int> GetSupportedChannels(const AVCodec* encoder) {
  if (!encoder) return {};
  if (NameIs(encoder, "libopencore_amrnb")) return {1};
  if (NameIs(encoder, "libopus")) return {1, 2, 5, 6, 7, 8};
  if (IsPcmOrFlac(encoder->id)) return {1, 2, 3, 4, 5, 6, 7, 8};
  if (!encoder->ch_layouts || encoder->ch_layouts[0].nb_channels == 0) return {1, 2};
  // Several layouts can share a channel count, such as 5.1 with back or side speakers; the set
  // keeps one of each and sorts them.
  std::set<int> counts;
  for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels; ++l)
    if (l->nb_channels <= 8) counts.insert(l->nb_channels);
  return {counts.begin(), counts.end()};
}

// Brackets the wanted rate between the closest listed rates below and above, then takes the
// nearer. With 24, 25 and 30 listed, 27 lies 2 above 25 and 3 below 30, so 25 is chosen; 27.5 is a
// tie and gives 30.
AVRational GetNearestFrameRate(const AVCodec* encoder, AVRational wanted) {
  if (!encoder || !encoder->supported_framerates) return wanted;
  const AVRational* list = encoder->supported_framerates;
  if (list[0].den == 0) return {0, 1};
  // These start values mean "none found yet" and are tested for after the loop, when the wanted
  // rate lies outside the list.
  AVRational lower{0, 1}, upper{2147483647, 1};
  const double w = av_q2d(wanted);
  for (const AVRational* r = list; r->num != 0 && r->den != 0; ++r) {
    if (r->num == wanted.num && r->den == wanted.den) return *r;
    const double v = av_q2d(*r);
    if (v < w) {
      if (v > av_q2d(lower)) lower = *r;
    } else if (v < av_q2d(upper)) {
      // An equal rate in other terms, such as 25/1 for a wanted 50/2, lands here and wins with
      // distance 0.
      upper = *r;
    }
  }
  if (upper.num == 2147483647 && upper.den == 1) return lower;
  if (lower.num == 0) return upper;
  return std::fabs(w - av_q2d(lower)) < std::fabs(av_q2d(upper) - w) ? lower : upper;
}

AVRational SanitizeFrameRate(const AVStream* stream, AVRational rate) {
  const double a = av_q2d(rate);
  const double b = stream ? av_q2d(stream->r_frame_rate) : 0;
  AVRational result = rate;
  // One value below 1 and the other above means the rate is really a time base: 1/25 on a stream
  // with base rate 25/1 becomes 25/1.
  if (!((a < 1 && b < 1) || (a > 1 && b > 1))) result = {rate.den, rate.num};
  // Tests the rate as passed in and overrides the step above, so 1000/1 becomes 30/1 whatever the
  // stream says.
  if (a > 240) result = {30, 1};
  return result;
}

std::vector<std::string> GetHwEncoderNames(AVCodecID id) {
  const bool amd = AmdEncodersUsable();
  switch (id) {
    case AV_CODEC_ID_H264:
      return amd ? std::vector<std::string>{"h264_nvenc", "h264_amf", "h264_qsv"}
                 : std::vector<std::string>{"h264_nvenc", "h264_qsv"};
    case AV_CODEC_ID_VP9:
      return {"vp9_qsv"};
    case AV_CODEC_ID_HEVC:
      return amd ? std::vector<std::string>{"hevc_nvenc", "hevc_amf", "hevc_qsv"}
                 : std::vector<std::string>{"hevc_nvenc", "hevc_qsv"};
    default:
      return {};
  }
}

void CopyCodecContextToStream(AVStream* stream, const AVCodecContext* ctx) {
  if (!stream || !ctx) return;
  for (int i = 0; i < ctx->nb_coded_side_data; ++i) {
    const AVPacketSideData& sd = ctx->coded_side_data[i];
    uint8_t* dst = av_stream_new_side_data(stream, sd.type, sd.size);
    if (!dst) break;
    // The stream gets its own copy of the bytes, so they do not depend on the encoder context
    // staying alive.
    std::memcpy(dst, sd.data, sd.size);
  }
  avcodec_parameters_from_context(stream->codecpar, ctx);
  stream->time_base = ctx->time_base;
  if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
    // The frame rate is the inverse of the time base: 1/25 gives 25/1.
    stream->avg_frame_rate = {ctx->time_base.den, ctx->time_base.num};
    stream->r_frame_rate = stream->avg_frame_rate;
  }
}

void ClampAudioParams(AVCodecID id, int64_t& bitRate, int& sampleRate, int& channels) {
  switch (id) {
    case AV_CODEC_ID_AMR_NB:
      channels = 1;
      sampleRate = 8000;
      break;
    case AV_CODEC_ID_MP2: {
      static const std::vector<int> mpeg1 = {32,  48,  56,  64,  80,  96,  112,
                                             128, 160, 192, 224, 256, 320, 384};
      static const std::vector<int> mpeg2 = {8,  16, 24,  32,  40,  48,  56,
                                             64, 80, 96, 112, 128, 144, 160};
      struct Window {
        int low, high;
      };
      // The chosen bit rate table decides which of these sample rate windows applies.
      const Window w1{32000, 48000}, w2{16000, 24000};
      if (bitRate > 384000) bitRate = 384000;
      const bool one = sampleRate >= 32000;
      const auto& first = one ? mpeg1 : mpeg2;
      const auto& second = one ? mpeg2 : mpeg1;
      const Window firstWindow = one ? w1 : w2, secondWindow = one ? w2 : w1;
      const int64_t k = bitRate / 1000;
      Window window = secondWindow;
      // The table matching the sample rate is tried first, then the other one. A bit rate in
      // neither is raised to the next entry of the second table, or lowered to its last: 300000 at
      // 22050 Hz becomes 320000, while 300000 at 44100 Hz becomes 160000.
      if (std::find(first.begin(), first.end(), k) != first.end()) {
        window = firstWindow;
      } else if (std::find(second.begin(), second.end(), k) == second.end()) {
        auto it = std::lower_bound(second.begin(), second.end(), k);
        bitRate = 1000LL * (it == second.end() ? second.back() : *it);
      }
      // A rate outside the window goes to its upper end, even from below: in the 300000 example,
      // 22050 Hz becomes 48000 and 44100 Hz becomes 24000.
      if (sampleRate < window.low || sampleRate > window.high) sampleRate = window.high;
      break;
    }
    case AV_CODEC_ID_MP3:
      // The exact 144000 must be tested before the ranges, as it would otherwise fall under "above
      // 64000" and be raised instead of capped. Exactly 64000 matches no branch and keeps its
      // sample rate.
      if (bitRate == 144000)
        sampleRate = std::min(sampleRate, 24000);
      else if (bitRate < 32000)
        sampleRate = std::min(sampleRate, 8000);
      else if (bitRate < 64000)
        sampleRate = std::min(sampleRate, 32000);
      else if (bitRate > 64000)
        sampleRate = std::max(sampleRate, 32000);
      break;
    case AV_CODEC_ID_AC3:
      // Too few bits per second for the sample rate drops it to the lowest supported one: 40000 at
      // 48000 Hz gives 32000 Hz. Without an AC-3 encoder the list is empty and the rate stays.
      if (bitRate <= sampleRate) {
        const auto rates = GetSupportedSampleRates(avcodec_find_encoder_by_name("ac3"));
        if (!rates.empty()) sampleRate = rates.front();
      }
      if (bitRate <= 32000) channels = std::min(channels, 4);
      break;
    default:
      break;
  }
}

double GetStreamRotation(const AVStream* stream) {
  double theta = 0;
  if (stream) {
    const uint8_t* matrix =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    // FFmpeg's angle is counterclockwise; the sign change makes it clockwise.
    if (matrix) theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  }
  // Wraps the angle into one turn starting at -0.9 degrees, so -90 becomes 270 while 359.5 becomes
  // -0.5 and stays close to zero.
  theta -= 360 * std::floor(theta / 360 + 0.0025);
  // An angle more than 2 degrees off a quarter turn is only logged; it is still returned as it is.
  if (std::fabs(theta - 90 * std::round(theta / 90)) > 2)
    av_log(nullptr, AV_LOG_WARNING,
           "Odd rotation angle.\nPlease send a sample of this file to the FFmpeg developers "
           "(ffmpeg-devel@ffmpeg.org).\n");
  return theta;
}

bool SupportsAttachedPic(const AVFormatContext* output) {
  if (!output || !output->oformat || !output->oformat->name) return false;
  const char* name = output->oformat->name;
  if (std::strcmp(name, "mp3") == 0 || std::strcmp(name, "flac") == 0) return true;
  if (std::strcmp(name, "asf") == 0)
    return output->url && GetPathExtensionA(output->url) == "wma";
  return false;
}

std::string GetPathExtensionA(std::string path) {
  const auto dot = path.rfind('.');
  // Both separators end the file name: "\" of stored Windows paths and "/".
  const auto sep = path.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: "take.1/voice" gives an empty result,
  // "take.1/voice.wma" gives "wma".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  return path.substr(dot + 1);
}

double AbsDouble(double value) { return std::fabs(value); }
