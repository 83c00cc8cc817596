#pragma once
// A conversion job as a caller hands it to the engine: the output container,
// which stream kinds to carry, encoder parameters, tags, the audio effects and
// video picture settings, and the engine switches. Copies are deep: every
// effect item of a copy owns argument objects of its own.
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/filter_graph_text.h"
#include "convert/mc_effect_item.h"
#include "convert/tag_info.h"

// A list of effect items owning their arguments; copying clones each one.
class MCEffectList {
 public:
  MCEffectList() = default;
  MCEffectList(const MCEffectList& other);
  MCEffectList& operator=(const MCEffectList& other);
  MCEffectList(MCEffectList&& other) noexcept;
  MCEffectList& operator=(MCEffectList&& other) noexcept;
  ~MCEffectList();

  // Appends an item owning a copy of `args` (null: an item without arguments).
  void Append(int type, const IAEArg* args);
  void Clear();
  bool HasType(int type) const;
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  const MCEffectItem& operator[](size_t i) const { return items_[i]; }
  std::vector<MCEffectItem>::const_iterator begin() const { return items_.begin(); }
  std::vector<MCEffectItem>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<MCEffectItem> items_;
};

struct MCAudioVideoSettings {
  double speed = 1.0;
  double contrast = 1.0;
  double brightness = 0.0;
  double saturation = 1.0;
  double colorBalance[3] = {0, 0, 0};  // red, green, blue
  std::string mixFile;                 // UTF-8 path of a background file
  std::string subtitleFile;            // UTF-8 path of subtitles to burn in
  int64_t mixStart = 0;
  int64_t mixEnd = INT64_MAX;
  double volume = 1.0;
  double mixVolume = 1.0;
  int rotation = 0;  // degrees, added to the input's display rotation
  uint8_t extraVideoSwitch = 0;
  std::string extraVideoText;
  int cropWidth = -1, cropHeight = -1, cropX = -1, cropY = -1;  // cropX -1: no crop
  uint8_t keepAspect = 1;
  uint8_t reverse = 0;
  uint8_t gifPal8Select = 1;
  std::string paletteFile;
  MCFilterGraphText filterSnippet;  // ready-made piece of video graph, one label in and out
  MCEffectList effects;  // audio chain, in order
};

struct MCConvertParams {
  std::string container;  // FFmpeg muxer name; empty: guessed from the output name
  uint8_t useHwEncoder = 1;
  uint8_t enableVideo = 1;
  uint8_t enableAudio = 1;
  uint8_t enableSubtitle = 1;
  uint8_t noSubtitleOutput = 0;
  uint8_t allowStreamCopy = 1;
  int64_t videoBitRate = 0;  // bit/s
  int videoQuality = 2;      // 1 "17", 2 "23", other "29" (crf)
  int width = -1;
  int height = -1;
  int flacCompression = -1;
  int vorbisQuality = 0;
  double audioBitRate = -1.0;  // kbit/s
  int sampleRate = -1;
  int channels = -1;
  double frameRateFactor = 1.0;
  MCTagInfo tags;
  MCAudioVideoSettings avSettings;
  int progressInterval = 1;
  uint8_t strictCopyErrors = 1;
  uint8_t fixTimestamps = 1;
  int codecIds[4] = {0, 0, 0, 0};        // by FFmpeg media type; 0: the muxer's default
  int streamIndex[5] = {-1, -1, -1, -1, -1};  // by media type; -1: the best stream
  std::map<std::string, std::string> videoOptions;
  std::map<std::string, std::string> audioOptions;
  int frameRateNum = 0;
  int frameRateDen = 1;
  uint8_t fillAudioGaps = 0;
};
