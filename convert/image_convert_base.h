#pragma once
// The video frame converter: decoded frames go through a filter graph that
// carries the job's picture changes, and come out at the encoder's constant
// frame rate, the previous picture repeated where the input leaves a gap.
// The graph is rebuilt when the frames' size, format, interlacing or aspect
// changes. Runs on the conversion thread.
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
}

#include "convert/convert_params.h"
#include "convert/filter_graph_text.h"
#include "convert/image_convert.h"
#include "convert/video_filter.h"

// The video part of the conversion settings.
struct MCImageConvertArgs {
  double speed = 1.0;
  double contrast = 1.0;
  double brightness = 0.0;
  double saturation = 1.0;
  double colorBalance[3] = {0.0, 0.0, 0.0};  // red, green, blue
  std::string subtitleFile;                  // UTF-8 path of subtitles to burn in
  int rotation = 0;                          // degrees asked by the job
  int streamRotation = 0;                    // the input's display rotation
  uint8_t extraVideoSwitch = 0;              // not read by the converter
  std::string extraVideoText;                // not read by the converter
  int cropX = -1, cropY = -1, cropWidth = -1, cropHeight = -1;  // cropX -1: no crop
  bool keepAspect = true;                    // fit without distortion and pad
  std::string paletteFile;                   // image whose palette a GIF uses
  MCFilterGraphText filterSnippet;           // one open input, one open output
  bool gifPalette = false;                   // GIF output in PAL8
  std::string embeddedSubtitleSource;        // input path whose subtitles are burned in
};

// The converter's settings from a job's picture settings.
MCImageConvertArgs MCImageConvertArgsFrom(const MCAudioVideoSettings& settings, int streamRotation,
                                          bool gifPalette, const std::string& embeddedSubtitleSource);

class MCImageConvertBase : public MCIImageConvert, public IVideoFilterInit {
 public:
  explicit MCImageConvertBase(const MCImageConvertArgs& args);
  ~MCImageConvertBase() override;
  MCImageConvertBase(const MCImageConvertBase&) = delete;
  MCImageConvertBase& operator=(const MCImageConvertBase&) = delete;

  // Takes the formats of the decoder (`in`) and encoder (`out`) and builds the
  // chain. A start pts other than -1 restarts the held frames' timing.
  int Init(const AVCodecContext* in, const AVCodecContext* out, int64_t startPts) override;
  // 0, AVERROR(EAGAIN) for a frame without pts, AVERROR(EINVAL) without a
  // configured graph, or the graph's answer.
  int SendFrameConvert(AVFrame* frame) override;
  // 0 with a frame, AVERROR(EAGAIN) for more input, AVERROR_EOF, or a failure.
  int GetFrameConvert(AVFrame* out) override;
  // (Re)builds the filter chain from the settings and the stored formats.
  int ConfigureFilter();

  int CreateGraph(void* list, ff::FilterGraphPtr* graph, AVFilterContext** source,
                  AVFilterContext** sink) override;

  MCImageConvertArgs& Settings() { return settings_; }
  // The chain of the current configuration (null before the first).
  const MCVideoFilterPlus* Chain() const { return filter_.get(); }

 private:
  int64_t Slot(int64_t pts) const;
  int Fail(int code, const char* location);

  MCImageConvertArgs settings_;
  int inHeight_ = 0, inWidth_ = 0;
  ff::FramePtr last_;
  ff::FramePtr next_;
  int inPixelFormat_ = 0;
  AVRational inFrameRate_{0, 1}, inTimeBase_{1, 90000};
  AVRational outFrameRate_{0, 1}, outTimeBase_{1, 90000};
  AVRational inAspect_{0, 1};
  int outHeight_ = 0, outWidth_ = 0, outPixelFormat_ = 0;
  std::unique_ptr<MCVideoFilterPlus> filter_;
  bool interlaced_ = false;
};
