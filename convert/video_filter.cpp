/*
 * Burns subtitles into video frames and applies picture changes through a single FFmpeg filter
 * graph. CreateGraph obtains the source and sink; subtitle filters are then linked behind the
 * source, moving head_ along, while the picture changes pile up as text whose open end is
 * current_. BuildGraph parses that text between head_ and the sink and configures the graph. Calls
 * must follow the order in which the picture passes through the filters, since some steps use the
 * size left by earlier ones. Afterwards PushFrame feeds frames, and UpdateCanvas decodes bitmap
 * subtitles just far enough to cover the current time.
 */
#include "convert/video_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include "convert/ffmpeg_on_demand.h"
#include "platform/ffmpeg/ff_ptr.h"

namespace {

// A canvas that lasts longer is handed to the overlay in slices of this length; see the end of
// UpdateCanvas.
constexpr int64_t kMaxCanvasDuration = 1000000;  // microseconds per canvas frame

// The attribute lets the compiler check the arguments against the format. Results over 511
// characters are cut, so use this for numbers and short names; paths are joined as strings
// instead.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A transparent canvas: a new buffer, so frames still held by the graph keep theirs.
int BlankCanvas(const std::pair<int, int>& size, int64_t pts, int64_t duration, AVFrame* frame) {
  // With no rectangles, RenderSubtitleBitmap only allocates, clears and stamps the frame. It
  // computes a duration of 0 from the display times, so the real one, already in microseconds, is
  // written afterwards.
  AVSubtitle empty{};
  empty.pts = pts;
  empty.end_display_time = 0;
  const int ret = RenderSubtitleBitmap(size, &empty, frame);
  frame->pkt_duration = duration;
  return ret;
}

}  // namespace

// ---- MCSubtitleSource ----

int MCSubtitleSource::Open(const std::string& file) {
  path = file;
  const int ret = demuxer_.InitDeMuxer(file.c_str(), nullptr);
  if (ret < 0) return ret;
  streamIndex = demuxer_.BestSubtitle();
  if (streamIndex < 0) return AVERROR_STREAM_NOT_FOUND;
  const AVFormatContext* input = demuxer_.FormatContext();
  // A media file's subtitles follow its own timeline, which the converted
  // video starts at 0; a file of subtitles alone is timed against the video
  // as it stands (its start is merely its first subtitle).
  bool hasMedia = false;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVMediaType type = input->streams[i]->codecpar->codec_type;
    hasMedia = hasMedia || type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
  }
  // UpdateCanvas subtracts this from each subtitle time. In a media file starting at 1400000, a
  // subtitle at 5400000 is shown at 4000000, 4 s into the converted video. An unknown or negative
  // start counts as 0.
  startTime = !hasMedia || input->start_time == AV_NOPTS_VALUE || input->start_time < 0
                  ? 0
                  : input->start_time;
  for (unsigned i = 0; i < input->nb_streams; ++i)
    if (static_cast<int>(i) != streamIndex) demuxer_.DiscardStream(i);
  return 0;
}

// Not the exact opposite of the test in OpenDecoder: a codec that is unknown, or has neither the
// text nor the bitmap property, counts as bitmap here and is then refused there with
// AVERROR_FILTER_NOT_FOUND.
bool MCSubtitleSource::IsBitmap() const {
  const AVFormatContext* input = demuxer_.FormatContext();
  if (!input || streamIndex < 0) return false;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(input->streams[streamIndex]->codecpar->codec_id);
  return !desc || !(desc->props & AV_CODEC_PROP_TEXT_SUB);
}

int MCSubtitleSource::OpenDecoder() {
  const AVFormatContext* input = demuxer_.FormatContext();
  if (!input || streamIndex < 0) return AVERROR_STREAM_NOT_FOUND;
  const AVStream* stream = input->streams[streamIndex];
  const AVCodecDescriptor* desc = avcodec_descriptor_get(stream->codecpar->codec_id);
  if (!desc || !(desc->props & AV_CODEC_PROP_BITMAP_SUB)) return AVERROR_FILTER_NOT_FOUND;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return AVERROR_DECODER_NOT_FOUND;
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_) return AVERROR(ENOMEM);
  int ret = avcodec_parameters_to_context(decoder_.get(), stream->codecpar);
  if (ret < 0) return ret;
  // The decoder needs the stream's time base to convert packet times into the microseconds of
  // AVSubtitle::pts. Without it the pts would stay unset and UpdateCanvas would place every
  // subtitle at 0.
  decoder_->pkt_timebase = stream->time_base;
  return avcodec_open2(decoder_.get(), codec, nullptr);
}

// Needs a successful OpenDecoder. Once the input ends, draining_ stays set, so each further call
// takes one subtitle still held by the decoder until none comes and AVERROR_EOF is returned;
// calling again after that is allowed, and UpdateCanvas does so.
int MCSubtitleSource::NextSubtitle(ff::Subtitle* subtitle) {
  if (!decoder_) return AVERROR(EINVAL);
  subtitle->Reset();
  ff::PacketPtr packet(av_packet_alloc());
  if (!packet) return AVERROR(ENOMEM);
  for (;;) {
    int got = 0;
    if (draining_) {
      av_packet_unref(packet.get());  // an empty packet drains the decoder
      const int ret = avcodec_decode_subtitle2(decoder_.get(), subtitle->Get(), &got, packet.get());
      if (ret < 0) return ret;
      return got ? 0 : AVERROR_EOF;
    }
    int ret = demuxer_.GetStreamPacket(packet.get());
    if (ret == AVERROR(EAGAIN)) continue;
    // A packet with neither data nor side data is treated as the end of the input, just like
    // AVERROR_EOF.
    if (ret == AVERROR_EOF || (ret >= 0 && !packet->data && !packet->side_data)) {
      draining_ = true;
      continue;
    }
    if (ret < 0) return ret;
    if (packet->stream_index != streamIndex) {
      av_packet_unref(packet.get());
      continue;
    }
    ret = avcodec_decode_subtitle2(decoder_.get(), subtitle->Get(), &got, packet.get());
    av_packet_unref(packet.get());
    if (ret < 0) return ret;
    // No subtitle yet is not an error: a bitmap subtitle may be spread over several packets, so
    // reading goes on.
    if (got) return 0;
  }
}

int RenderSubtitleBitmap(const std::pair<int, int>& canvasSize, const AVSubtitle* subtitle,
                         AVFrame* frame) {
  if (!frame) return AVERROR(EINVAL);
  // Dropping the old buffer and allocating another, rather than painting over it, leaves frames
  // that still share the old one unchanged.
  av_frame_unref(frame);
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = canvasSize.first;
  frame->height = canvasSize.second;
  int ret = av_frame_get_buffer(frame, 0);
  if (ret < 0) return ret;
  // A new buffer holds arbitrary bytes. Zero in all four channels is transparent black; rows are
  // addressed through linesize because they may be padded beyond width * 4.
  for (int y = 0; y < frame->height; ++y)
    std::memset(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], 0,
                static_cast<size_t>(frame->width) * 4);
  const int w = frame->width, h = frame->height;
  for (unsigned i = 0; i < subtitle->num_rects; ++i) {
    const AVSubtitleRect* r = subtitle->rects[i];
    if (r->type != SUBTITLE_BITMAP) {
      av_log(nullptr, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
      continue;
    }
    // A rectangle that does not fit is skipped whole, not clipped: on a canvas 720 wide, x = 700
    // with w = 40 would reach 740. This check is what keeps the copy below inside the frame.
    if (r->x < 0 || r->y < 0 || r->w < 0 || r->h < 0 || r->x + r->w > w || r->y + r->h > h ||
        !r->data[0] || !r->data[1]) {
      av_log(nullptr, AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n",
             r->x, r->y, r->w, r->h, w, h);
      continue;
    }
    const uint32_t* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
    for (int y = 0; y < r->h; ++y) {
      const uint8_t* src = r->data[0] + static_cast<ptrdiff_t>(y) * r->linesize[0];
      uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(r->y + y) * frame->linesize[0];
      for (int x = 0; x < r->w; ++x) {
        // Each source byte is an index into the palette. Pixels are replaced, not blended, so
        // where rectangles overlap the later one wins, even with its transparent pixels.
        const uint32_t colour = palette[src[x]];
        std::memcpy(row + (r->x + x) * 4, &colour, 4);  // ARGB word = BGRA bytes here
      }
    }
  }
  frame->pts = subtitle->pts;
  // Display times are in milliseconds. UINT32_MAX stands for an unknown end and is replaced by
  // 500, so with a start of 0 the subtitle lasts 500000 microseconds.
  const uint32_t end = subtitle->end_display_time == UINT32_MAX ? 500 : subtitle->end_display_time;
  frame->pkt_duration = (static_cast<int64_t>(end) - subtitle->start_display_time) * 1000;
  return 0;
}

// ---- MCVideoFilter ----

MCVideoFilter::MCVideoFilter(IVideoFilterInit* owner) : owner_(owner) {}

// The graph owns its filter contexts, so the raw pointers are cleared along with it, both before a
// new attempt and after a failed one. With head_ at the source, the chain starts out empty.
int MCVideoFilter::CreateGraph() {
  if (!owner_) return AVERROR(EINVAL);
  graph_.reset();
  source_ = sink_ = head_ = nullptr;
  const int ret = owner_->CreateGraph(nullptr, &graph_, &source_, &sink_);
  if (ret < 0) {
    graph_.reset();
    source_ = sink_ = nullptr;
    return ret;
  }
  head_ = source_;
  return 0;
}

// Opening the file settles the route. For bitmap subtitles the source object is kept and decoded
// as the video advances; for text it serves only to find the codec type and is destroyed on
// return. head_ moves only once the new filter is linked, so the next one attaches behind it.
int MCVideoFilter::AddSubtitles(const std::string& path, int width, int height, int sarNum,
                                int sarDen) {
  if (!graph_) return 0;
  auto source = std::make_unique<MCSubtitleSource>();
  int ret = source->Open(path);
  if (ret < 0) return ret;
  if (source->IsBitmap()) return AddBitmapSubtitles(std::move(source), width, height, sarNum, sarDen);

  // Text subtitles: libass reads the file itself. The option is named so that
  // a '=' in the path is not taken for a key.
  const std::string name = Format("subtitles%d", directCounter_++);
  AVFilterContext* filter = nullptr;
  const AvFilterLibrary& av = AvFilter();
  ret = av.avfilter_graph_create_filter(&filter, av.avfilter_get_by_name("subtitles"), name.c_str(),
                                        ("filename=" + EscapeSubtitlesPath(path)).c_str(), nullptr, graph_.get());
  if (ret < 0) return ret;
  ret = av.avfilter_link(head_, 0, filter, 0);
  if (ret < 0) return ret;
  head_ = filter;
  return 0;
}

int MCVideoFilter::AddBitmapSubtitles(std::unique_ptr<MCSubtitleSource> source, int width,
                                      int height, int sarNum, int sarDen) {
  if (width <= 0 || height <= 0) return AVERROR(EINVAL);
  AVRational aspect = sarNum && sarDen ? AVRational{sarNum, sarDen} : AVRational{1, 1};
  // The canvas has square pixels, so its width is the coded width times the sample aspect ratio:
  // 720x576 at 16:15 gives 576 * 16 * 720 / (15 * 576) = 768. An aspect with a 0 in it counts as
  // 1:1. The products are 64-bit because they can exceed an int.
  const int64_t canvasWidth = static_cast<int64_t>(height) * aspect.num * width /
                              (static_cast<int64_t>(aspect.den) * height);
  if (canvasWidth <= 0 || canvasWidth > INT32_MAX) return AVERROR(EINVAL);
  source->canvasSize = {static_cast<int>(canvasWidth), height};
  int ret = source->OpenDecoder();
  if (ret < 0) return ret;

  const int n = directCounter_;
  AVFilterContext* buffer = nullptr;
  AVFilterContext* scale = nullptr;
  AVFilterContext* overlay = nullptr;
  // The time base of 1/1000000 matches the canvas timestamps, which are in microseconds.
  const std::string bufferArgs =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
             source->canvasSize.first, source->canvasSize.second, AV_PIX_FMT_BGRA, 1, 1000000, 0, 1);
  const AvFilterLibrary& av = AvFilter();
  ret = av.avfilter_graph_create_filter(&buffer, av.avfilter_get_by_name("buffer"), Format("in%d", n).c_str(),
                                        bufferArgs.c_str(), nullptr, graph_.get());
  if (ret < 0) return ret;
  // Stretches the canvas to the current picture size, so SetSize must have been called with it
  // before subtitles are added.
  ret = av.avfilter_graph_create_filter(&scale, av.avfilter_get_by_name("scale"), Format("scale%d", n).c_str(),
                                        Format("%d:%d", width_, height_).c_str(), nullptr, graph_.get());
  if (ret < 0) return ret;
  if ((ret = av.avfilter_link(buffer, 0, scale, 0)) < 0) return ret;
  ret = av.avfilter_graph_create_filter(&overlay, av.avfilter_get_by_name("overlay"), Format("overlay%d", n).c_str(),
                                        "0:0", nullptr, graph_.get());
  if (ret < 0) return ret;
  // A fresh frame has pts AV_NOPTS_VALUE, which UpdateCanvas reads as "no subtitle rendered so
  // far".
  ff::FramePtr canvas(av_frame_alloc());
  if (!canvas) return AVERROR(ENOMEM);
  // Overlay input 0 is the video, input 1 the picture laid over it.
  if ((ret = av.avfilter_link(scale, 0, overlay, 1)) < 0 || (ret = av.avfilter_link(head_, 0, overlay, 0)) < 0)
    return ret;
  // These four lists share one index per subtitle file and must grow together, which is why they
  // are filled only after every step that can fail. The -1 makes the first timed frame trigger an
  // update.
  subtitleSources_.push_back(buffer);
  subtitles_.push_back(std::move(source));
  canvases_.push_back(std::move(canvas));
  nextUpdate_.push_back(-1);
  ++directCounter_;
  head_ = overlay;
  return 0;
}

int MCVideoFilter::PushFrame(AVFrame* frame) {
  if (!source_) return AVERROR(EINVAL);
  // Must be worked out before the frame is handed over, since av_buffersrc_add_frame takes the
  // references of a refcounted frame and resets it. At 1/90000, a pts of 180000 becomes 2000000
  // microseconds.
  const int64_t t = frame && frame->pts != AV_NOPTS_VALUE
                        ? av_rescale_q(frame->pts, timeBase_, AV_TIME_BASE_Q)
                        : AV_NOPTS_VALUE;
  int ret = AvFilter().av_buffersrc_add_frame(source_, frame);
  if (ret < 0) return ret;
  if (!frame) {  // the end: the overlays' second inputs end as well
    // AVERROR_EOF is accepted because an input may have ended already, as UpdateCanvas does for a
    // file without subtitles.
    for (AVFilterContext* s : subtitleSources_)
      if ((ret = AvFilter().av_buffersrc_add_frame(s, nullptr)) < 0 && ret != AVERROR_EOF) return ret;
    return 0;
  }
  if (t == AV_NOPTS_VALUE) return ret;
  // The frame, emptied by the source, is reused to carry each canvas, so its former content is
  // gone for the caller. A canvas reaching exactly to t still covers it; only a later frame brings
  // an update.
  for (size_t i = 0; i < subtitles_.size(); ++i) {
    if (nextUpdate_[i] != -1 && nextUpdate_[i] >= t) continue;
    ret = UpdateCanvas(i, t, frame);
    if (ret < 0) return ret;
  }
  return ret;
}

// Brings canvas i up to time t and sends it to its overlay. The canvas frame persists between
// calls and holds the latest subtitle, its pts and pkt_duration telling which part has not been
// sent. On a decoding error nextUpdate_ is left alone, so the next timed frame tries again.
int MCVideoFilter::UpdateCanvas(size_t i, int64_t t, AVFrame* carrier) {
  MCSubtitleSource& source = *subtitles_[i];
  AVFrame* canvas = canvases_[i].get();
  AVFilterContext* input = subtitleSources_[i];
  if (nextUpdate_[i] == INT64_MAX) return 0;  // a file without subtitles: its input has ended
  int ret = 0;
  bool atEnd = false;
  if (!(canvas->pts != AV_NOPTS_VALUE && canvas->pts + canvas->pkt_duration >= t)) {
    // Reads on until a subtitle reaches t. With the canvas ending at 3 s, t at 5.5 s and the next
    // subtitle at 5 to 7 s, a clear frame for 3 to 5 s is sent first, then the loop stops with the
    // new subtitle in the canvas.
    do {
      ff::Subtitle subtitle;
      ret = source.NextSubtitle(&subtitle);
      if (ret == AVERROR_EOF) {
        atEnd = true;
        ret = 0;
        break;
      }
      if (ret < 0) break;
      subtitle->pts = subtitle->pts == AV_NOPTS_VALUE ? 0 : subtitle->pts - source.startTime;
      // Between two subtitles the picture is clear: the overlay keeps its
      // last input until a newer one arrives.
      if (canvas->pts != AV_NOPTS_VALUE && canvas->pts + canvas->pkt_duration < subtitle->pts) {
        ff::FramePtr gap(av_frame_alloc());
        const int64_t from = canvas->pts + canvas->pkt_duration;
        ret = gap ? BlankCanvas(source.canvasSize, from, subtitle->pts - from, gap.get()) : AVERROR(ENOMEM);
        if (ret >= 0) ret = AvFilter().av_buffersrc_add_frame(input, gap.get());
      }
      if (ret >= 0) ret = RenderSubtitleBitmap(source.canvasSize, subtitle.Get(), canvas);
      source.canvasBlank = false;
    } while (ret >= 0 && canvas->pts + canvas->pkt_duration < t);
  }
  if (ret < 0) return ret;
  if (atEnd) {
    // INT64_MAX keeps PushFrame from coming back here, as no frame time exceeds it.
    if (canvas->pts == AV_NOPTS_VALUE) {  // nothing to show at all
      nextUpdate_[i] = INT64_MAX;
      return AvFilter().av_buffersrc_add_frame(input, nullptr);
    }
    // The last subtitle is over: the canvas moves on, clear.
    const int64_t from = canvas->pts + canvas->pkt_duration;
    // An already clear canvas only needs new times; the pixels are reused without another
    // allocation. The span is positive, because the end of the file is only reached here while the
    // canvas ends before t.
    if (source.canvasBlank) {
      canvas->pts = from;
      canvas->pkt_duration = t - from;
    } else if ((ret = BlankCanvas(source.canvasSize, from, t - from, canvas)) < 0) {
      return ret;
    }
    source.canvasBlank = true;
  }
  // The reference shares the pixels but has its own timestamps, so the canvas can be re-stamped
  // and sent again. A canvas at 2 s lasting 5 s goes out as 2 to 3 s and keeps 3 to 7 s for later
  // calls, which then need no decoding.
  if ((ret = av_frame_ref(carrier, canvas)) < 0) return ret;
  if (carrier->pkt_duration > kMaxCanvasDuration) {
    carrier->pkt_duration = kMaxCanvasDuration;
    canvas->pts += kMaxCanvasDuration;
    canvas->pkt_duration -= kMaxCanvasDuration;
  }
  // Read before the hand-over below, which resets the carrier.
  nextUpdate_[i] = carrier->pts + carrier->pkt_duration;
  return AvFilter().av_buffersrc_add_frame(input, carrier);
}

// ---- MCVideoFilterPlus ----

std::string MCVideoFilterPlus::NextLabel(const std::string& name) {
  // One counter serves all names, so labels never repeat within a chain.
  return name + std::to_string(counter_++);
}

// Appends a filter with one input and one output: the first yadif reads "in" and yields "yadif0",
// a following eq reads that and yields "eq1".
void MCVideoFilterPlus::AddSimple(const std::string& name, const MCFilterGraphText::Options& options) {
  const std::string label = NextLabel(name);
  text_.AddFilter({current_}, name, options, {label});
  current_ = label;
}

int MCVideoFilterPlus::AddDeinterlace() {
  AddSimple("yadif", {});
  return 0;
}

int MCVideoFilterPlus::AddColorBalance(double red, double green, double blue) {
  // The same value goes to shadows, midtones and highlights of a channel.
  const std::string r = MCFormatFilterNumber(red), g = MCFormatFilterNumber(green),
                    b = MCFormatFilterNumber(blue);
  AddSimple("colorbalance", {{"rs", r}, {"rm", r}, {"rh", r}, {"gs", g}, {"gm", g}, {"gh", g},
                             {"bs", b}, {"bm", b}, {"bh", b}});
  return 0;
}

int MCVideoFilterPlus::AddEq(double contrast, double brightness, double saturation) {
  AddSimple("eq", {{"contrast", MCFormatFilterNumber(contrast)},
                   {"brightness", MCFormatFilterNumber(brightness)},
                   {"saturation", MCFormatFilterNumber(saturation)}});
  return 0;
}

int MCVideoFilterPlus::AddRotate(double degrees) {
  const double theta = degrees / 180.0 * M_PI;
  const double w = width_, h = height_;
  // The box that encloses the turned picture: 1920x1080 at 45 degrees needs (1920 + 1080) *
  // 0.7071, cut to 2121, on both sides.
  const int newWidth = static_cast<int>(std::fabs(w * std::cos(theta)) + std::fabs(h * std::sin(theta)));
  const int newHeight = static_cast<int>(std::fabs(w * std::sin(theta)) + std::fabs(h * std::cos(theta)));
  // Angles within 1 degree of a quarter or half turn are snapped to it, as transposing and
  // flipping move pixels without interpolation. The angle is compared as given, so -90 takes the
  // general branch; within 1 degree of 0 nothing is added.
  auto near = [degrees](double angle) { return std::fabs(degrees - angle) <= 1.0; };
  if (near(90) || near(270)) {
    AddSimple("transpose", {{"dir", near(90) ? "clock" : "cclock"}});
    SetSize(height_, width_);  // a transpose swaps the sides exactly
  } else if (near(180)) {
    AddSimple("hflip", {});
    AddSimple("vflip", {});
  } else if (std::fabs(degrees) > 1.0) {
    AddSimple("rotate", {{"angle", Format("%f*PI/180", degrees)},
                         {"out_w", std::to_string(newWidth)},
                         {"out_h", std::to_string(newHeight)}});
    SetSize(newWidth, newHeight);
  }
  return 0;
}

int MCVideoFilterPlus::AddCrop(int width, int height, int x, int y) {
  // Clears the lowest bit so that both sides are even, 641 becoming 640, as formats with
  // subsampled chroma need. The rounded size is also the one recorded.
  width &= ~1;
  height &= ~1;
  AddSimple("crop", {{"w", std::to_string(width)}, {"h", std::to_string(height)},
                     {"x", std::to_string(x)}, {"y", std::to_string(y)}});
  SetSize(width, height);
  return 0;
}

int MCVideoFilterPlus::AddSpeed(double speed) {
  // Timestamps shrink as speed grows: speed 2 gives "0.500000*PTS". The speed must be above 0.
  AddSimple("setpts", {{"", Format("%f*PTS", 1.0 / speed)}});
  return 0;
}

int MCVideoFilterPlus::AddScale(int width, int height) {
  AddSimple("scale", {{"w", std::to_string(width)}, {"h", std::to_string(height)}});
  // The arguments are recorded as they are, so pass real pixel sizes, not the scale filter's
  // negative placeholders.
  SetSize(width, height);
  return 0;
}

int MCVideoFilterPlus::AddPad(int width, int height, int x, int y) {
  AddSimple("pad", {{"w", std::to_string(width)}, {"h", std::to_string(height)},
                    {"x", std::to_string(x)}, {"y", std::to_string(y)}, {"color", "#000000"}});
  SetSize(width, height);
  return 0;
}

int MCVideoFilterPlus::AddGifPalette(bool usePaletteFile, const std::string& paletteFile) {
  if (usePaletteFile) {
    // The movie filter has no input; it supplies the palette as the second input of paletteuse,
    // after the picture.
    const std::string movie = NextLabel("movie");
    text_.AddFilter({}, "movie", {{"filename", EscapeFilterPath(paletteFile)}}, {movie});
    const std::string out = NextLabel("paletteuse");
    text_.AddFilter({current_, movie}, "paletteuse", {{"diff_mode", "rectangle"}}, {out});
    current_ = out;
    return 0;
  }
  // One copy of the picture is analysed by palettegen, the other is painted with the result.
  // "single" makes a palette for each frame and "new" makes paletteuse take up each one, so the
  // two options belong together.
  const std::string a = NextLabel("split"), b = NextLabel("split");
  text_.AddFilter({current_}, "split", {}, {a, b});
  const std::string palette = NextLabel("palettegen");
  text_.AddFilter({a}, "palettegen", {{"stats_mode", "single"}, {"reserve_transparent", "0"}}, {palette});
  const std::string out = NextLabel("paletteuse");
  text_.AddFilter({b, palette}, "paletteuse", {{"new", "1"}}, {out});
  current_ = out;
  return 0;
}

// A failed insertion is remembered for good: BuildGraph returns null from then on, whatever is
// added later.
bool MCVideoFilterPlus::AddSnippet(const MCFilterGraphText& snippet) {
  const bool inserted = text_.InsertSnippet({current_}, snippet, {"makerout"});
  current_ = "makerout";
  if (!inserted) snippetMissing_ = true;  // "makerout" has no producer
  return inserted;
}

AVFilterGraph* MCVideoFilterPlus::BuildGraph() {
  if (!graph_ || !head_ || !sink_ || snippetMissing_) return nullptr;
  std::string text;
  if (text_.Finish({"in"}, {current_}, &text) < 0) return nullptr;
  const AvFilterLibrary& av = AvFilter();
  int ret = 0;
  if (text.empty()) {
    ret = av.avfilter_link(head_, 0, sink_, 0);
  } else {
    // The lists are named from the existing graph's side: its open output, head_, feeds the label
    // "in", and its open input, sink_, takes the chain's last label.
    ff::FilterInOutPtr outputs(av.avfilter_inout_alloc(), {av.avfilter_inout_free});
    ff::FilterInOutPtr inputs(av.avfilter_inout_alloc(), {av.avfilter_inout_free});
    if (!outputs || !inputs) {
      ret = AVERROR(ENOMEM);
    } else {
      // The names must be allocated by FFmpeg's allocator, because avfilter_inout_free releases
      // them along with the list.
      outputs->name = av_strdup("in");
      outputs->filter_ctx = head_;
      outputs->pad_idx = 0;
      inputs->name = av_strdup(current_.c_str());
      inputs->filter_ctx = sink_;
      inputs->pad_idx = 0;
      if (!outputs->name || !inputs->name) ret = AVERROR(ENOMEM);
    }
    // Taken before parsing, this count marks where the new filters begin. The rotation turns
    // [source, sink, a, b] into [a, b, source, sink], keeping the order within both groups.
    const unsigned before = graph_->nb_filters;
    if (ret >= 0) {
      // The parser takes the lists and hands back what it did not link.
      AVFilterInOut* in = inputs.release();
      AVFilterInOut* out = outputs.release();
      ret = av.avfilter_graph_parse_ptr(graph_.get(), text.c_str(), &in, &out, nullptr);
      inputs.reset(in);
      outputs.reset(out);
    }
    if (ret >= 0) {
      // The parsed filters go first in the graph's list.
      std::rotate(graph_->filters, graph_->filters + before, graph_->filters + graph_->nb_filters);
    }
  }
  // Checks the links and settles formats, so it has to follow the last link. The graph returned
  // below stays owned by this object.
  if (ret >= 0) ret = av.avfilter_graph_config(graph_.get(), nullptr);
  if (ret < 0) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(ret, reason, sizeof reason);
    av_log(nullptr, AV_LOG_WARNING, "video filter: graph \"%s\" failed: %s\n", text.c_str(), reason);
    return nullptr;
  }
  configured_ = true;
  return graph_.get();
}
