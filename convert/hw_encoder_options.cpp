/*
 * Rewrites the preset, crf and tune options of software encoders into what a hardware encoder
 * takes, partly in the dictionary and partly in context fields. The ending of the codec's name
 * picks the branch: qsv, nvenc, or the amf values for everything else. The context must already
 * carry its codec, and the call belongs before the encoder is opened, as that is when the options
 * are read.
 */
#include "convert/hw_encoder_options.h"

#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

// One row per software preset: a reference frame count shared by all encoders, then the preset
// name for each family.
struct HwPreset {
  const char* refs;
  const char* qsv;
  const char* nvenc;
  const char* amf;
};

const std::map<std::string, HwPreset> kPresets = {
    {"ultrafast", {"1", "veryfast", "losslesshp", "speed"}},
    {"superfast", {"1", "veryfast", "lossless", "speed"}},
    {"veryfast", {"1", "veryfast", "fast", "speed"}},
    {"faster", {"2", "faster", "fast", "speed"}},
    {"fast", {"2", "fast", "fast", "speed"}},
    {"medium", {"2", "medium", "medium", "balanced"}},
    {"slow", {"5", "slow", "medium", "balanced"}},
    {"slower", {"8", "slower", "medium", "balanced"}},
    {"veryslow", {"16", "veryslow", "slow", "quality"}},
    {"placebo", {"16", "veryslow", "slow", "quality"}},
};

const std::map<std::string, std::string> kNvencTunes = {
    {"film", "hq"},  {"animation", "hq"}, {"grain", "ll"},        {"stillimage", "ll"},
    {"psnr", "ull"}, {"ssim", "ull"},     {"fastdecode", "lossless"}, {"zerolatency", "lossless"},
};

bool EndsWith(const char* text, const char* tail) {
  const size_t n = std::strlen(text), m = std::strlen(tail);
  // The length test comes first, so text + n - m cannot point before the start of the string.
  return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// Returns a copy, because a later av_dict_set may free the entry's value. The entry itself stays
// in the dictionary.
std::optional<std::string> Take(AVDictionary* options, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(options, key, nullptr, 0);
  if (!entry) return std::nullopt;
  return std::string(entry->value);
}

}  // namespace

void TranslateHwEncoderOptions(AVCodecContext* context, AVDictionary** options) {
  if (!context || !options) return;
  const std::optional<std::string> preset = Take(*options, "preset");
  std::optional<std::string> crfText = Take(*options, "crf");
  // A null value deletes the entry, so crf leaves the dictionary even if its text turns out not to
  // be a number.
  if (crfText) av_dict_set(options, "crf", nullptr, 0);
  std::optional<int> crf;
  if (crfText) {
    int value = 0;
    // Reads the leading integer only: "23.5" gives 23, while "abc" gives an error and leaves crf
    // unset.
    const auto [end, error] = std::from_chars(crfText->data(), crfText->data() + crfText->size(), value);
    (void)end;
    if (error == std::errc()) crf = value;
  }

  const char* name = context->codec && context->codec->name ? context->codec->name : "";
  const bool nvenc = EndsWith(name, "nvenc");
  const bool qsv = !nvenc && EndsWith(name, "qsv");

  const auto row = preset ? kPresets.find(*preset) : kPresets.end();
  // Replaces a refs value the caller may have set. A preset that is absent or not in the table
  // leaves both refs and preset as they were.
  if (row != kPresets.end()) av_dict_set(options, "refs", row->second.refs, 0);

  if (qsv) {
    if (row != kPresets.end()) av_dict_set(options, "preset", row->second.qsv, 0);
    if (crf) {
      // Here the quality travels in global_quality with the QSCALE flag cleared, the reverse of
      // the branch below, hence the early return.
      context->global_quality = *crf;
      context->flags &= ~AV_CODEC_FLAG_QSCALE;
    }
    return;
  }
  if (row != kPresets.end())
    av_dict_set(options, "preset", nvenc ? row->second.nvenc : row->second.amf, 0);
  if (crf) {
    context->flags |= AV_CODEC_FLAG_QSCALE;
    // The single crf becomes a quantiser range around it: 23 gives 21 to 26.
    context->qmin = *crf - 2;
    context->qmax = *crf + 3;
  }
  if (nvenc) {
    // Only nvenc has its tune translated; a name missing from the table is passed on unchanged.
    if (const std::optional<std::string> tune = Take(*options, "tune")) {
      const auto mapped = kNvencTunes.find(*tune);
      if (mapped != kNvencTunes.end()) av_dict_set(options, "tune", mapped->second.c_str(), 0);
    }
  }
}
