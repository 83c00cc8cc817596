#pragma once
// The filter chain of one configuration of the video frame converter: an
// FFmpeg filter graph between a buffer source and a buffer sink. Picture
// changes are appended as graph text and parsed in one go; subtitle burn-in
// links its filters right after the source, and renders bitmap subtitles
// into a canvas that is fed to an overlay as the video advances.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
}

#include "convert/demuxer.h"
#include "convert/filter_graph_text.h"
#include "platform/ffmpeg/ff_ptr.h"

// Makes the graph with its buffer source and sink for a filter chain.
class IVideoFilterInit {
 public:
  virtual ~IVideoFilterInit() = default;
  // `list` is unused by the converter. 0, or a negative code with nothing made.
  virtual int CreateGraph(void* list, ff::FilterGraphPtr* graph, AVFilterContext** source,
                          AVFilterContext** sink) = 0;
};

// One subtitle file burned in, read by its own demuxer and decoder.
class MCSubtitleSource {
 public:
  MCSubtitleSource() = default;
  MCSubtitleSource(const MCSubtitleSource&) = delete;
  MCSubtitleSource& operator=(const MCSubtitleSource&) = delete;

  // Opens the file and picks its subtitle stream; 0 or a negative code.
  int Open(const std::string& path);
  // The stream's codec is not a text-subtitle codec (or is unknown).
  bool IsBitmap() const;
  // Opens the decoder of the subtitle stream; AVERROR_FILTER_NOT_FOUND when
  // its codec does not give bitmaps.
  int OpenDecoder();
  // Reads until one subtitle is decoded: 0 and `*subtitle` replaced by it,
  // AVERROR_EOF once the file and the decoder are drained.
  int NextSubtitle(ff::Subtitle* subtitle);

  std::pair<int, int> canvasSize{0, 0};
  int streamIndex = -1;
  std::string path;
  int64_t startTime = 0;  // microseconds
  bool canvasBlank = false;  // the canvas shows nothing (after the last subtitle)

 private:
  MCDeMuxerBase demuxer_;
  ff::CodecContextPtr decoder_;
  bool draining_ = false;
};

// Paints a subtitle's bitmap rectangles into a BGRA frame of the canvas size;
// pts and duration (microseconds) come from the subtitle.
int RenderSubtitleBitmap(const std::pair<int, int>& canvasSize, const AVSubtitle* subtitle,
                         AVFrame* frame);

class MCVideoFilter {
 public:
  explicit MCVideoFilter(IVideoFilterInit* owner);
  virtual ~MCVideoFilter() = default;
  MCVideoFilter(const MCVideoFilter&) = delete;
  MCVideoFilter& operator=(const MCVideoFilter&) = delete;

  // Asks the owner for the graph; 0 or its failure.
  int CreateGraph();
  // Burns in a subtitle file (bitmap or text); 0 or a negative code.
  int AddSubtitles(const std::string& path, int width, int height, int sarNum, int sarDen);
  // Feeds a frame (null: end of stream) and the subtitle canvases due by then.
  int PushFrame(AVFrame* frame);

  void SetSize(int width, int height) { width_ = width, height_ = height; }
  void SetTimeBase(AVRational timeBase) { timeBase_ = timeBase; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsConfigured() const { return configured_; }
  AVFilterGraph* Graph() const { return graph_.get(); }
  AVFilterContext* Source() const { return source_; }
  AVFilterContext* Sink() const { return sink_; }

 protected:
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  AVRational timeBase_{1, 90000};
  bool configured_ = false;
  IVideoFilterInit* owner_;
  ff::FilterGraphPtr graph_;
  AVFilterContext* head_ = nullptr;
  std::vector<AVFilterContext*> subtitleSources_;
  std::vector<std::unique_ptr<MCSubtitleSource>> subtitles_;
  std::vector<ff::FramePtr> canvases_;
  std::vector<int64_t> nextUpdate_;
  int directCounter_ = 0;

 private:
  int AddBitmapSubtitles(std::unique_ptr<MCSubtitleSource> source, int width, int height,
                         int sarNum, int sarDen);
  int UpdateCanvas(size_t i, int64_t t, AVFrame* carrier);
};

class MCVideoFilterPlus : public MCVideoFilter {
 public:
  using MCVideoFilter::MCVideoFilter;

  int AddDeinterlace();
  int AddColorBalance(double red, double green, double blue);
  int AddEq(double contrast, double brightness, double saturation);
  int AddRotate(double degrees);
  int AddCrop(int width, int height, int x, int y);
  int AddSpeed(double speed);
  int AddScale(int width, int height);
  int AddPad(int width, int height, int x, int y);
  int AddGifPalette(bool usePaletteFile, const std::string& paletteFile);
  // Inserts a finished snippet after the chain; its output becomes "makerout"
  // whether it fits or not (a snippet that does not fit fails BuildGraph).
  bool AddSnippet(const MCFilterGraphText& snippet);
  // Parses the text between the chain head and the sink and configures the
  // graph; null on failure.
  AVFilterGraph* BuildGraph();

  const MCFilterGraphText& GraphText() const { return text_; }
  const std::string& CurrentLabel() const { return current_; }

 private:
  std::string NextLabel(const std::string& name);
  void AddSimple(const std::string& name, const MCFilterGraphText::Options& options);

  MCFilterGraphText text_;
  std::string current_ = "in";
  int counter_ = 0;
  bool snippetMissing_ = false;
};
