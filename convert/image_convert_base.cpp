/*
 * Runs decoded pictures through a filter graph and hands them out in steps of the encoder's frame
 * rate. Init stores the decoder's and encoder's formats, and ConfigureFilter builds the chain from
 * them, giving it this object as the supplier of CreateGraph. SendFrameConvert pushes a picture
 * in, rebuilding the chain first when its format differs. GetFrameConvert pulls results into next_
 * and compares them with last_, the picture delivered before. Init must come first, since both
 * calls return AVERROR(EINVAL) without a configured chain.
 */
#include "convert/image_convert_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "convert/ffmpeg_on_demand.h"

namespace {

constexpr const char* kSendLocation = "MCImageConvertBase::SendFrameConvert";
constexpr const char* kGetLocation = "MCImageConvertBase::GetFrameConvert";
constexpr const char* kConfigureLocation = "MCImageConvertBase::ConfigureFilter";

bool HasPicture(const AVFrame* frame) { return frame && (frame->buf[0] || frame->data[0]); }

}  // namespace

MCImageConvertArgs MCImageConvertArgsFrom(const MCAudioVideoSettings& s, int streamRotation,
                                          bool gifPalette, const std::string& embeddedSubtitleSource) {
  MCImageConvertArgs a;
  a.speed = s.speed;
  a.contrast = s.contrast;
  a.brightness = s.brightness;
  a.saturation = s.saturation;
  std::copy(std::begin(s.colorBalance), std::end(s.colorBalance), a.colorBalance);
  a.subtitleFile = s.subtitleFile;
  a.rotation = s.rotation;
  a.streamRotation = streamRotation;
  a.extraVideoSwitch = s.extraVideoSwitch;
  a.extraVideoText = s.extraVideoText;
  a.cropX = s.cropX;
  a.cropY = s.cropY;
  a.cropWidth = s.cropWidth;
  a.cropHeight = s.cropHeight;
  a.keepAspect = s.keepAspect != 0;
  a.paletteFile = s.paletteFile;
  a.filterSnippet = s.filterSnippet;
  a.gifPalette = gifPalette;
  a.embeddedSubtitleSource = embeddedSubtitleSource;
  return a;
}

MCImageConvertBase::MCImageConvertBase(const MCImageConvertArgs& args) : settings_(args) {}

// The chain goes before the held frames.
MCImageConvertBase::~MCImageConvertBase() { filter_.reset(); }

int MCImageConvertBase::Fail(int code, const char* location) {
  MCSetError(error_, code, location);
  return code;
}

int MCImageConvertBase::Init(const AVCodecContext* in, const AVCodecContext* out, int64_t startPts) {
  if (!in || !out) return Fail(AVERROR(EINVAL), kConfigureLocation);
  if (last_ && next_) {  // a new segment: the held frames keep the timing going
    if (last_->pts != AV_NOPTS_VALUE && in->pkt_timebase.num > 0 && inTimeBase_.num > 0)
      last_->pts = av_rescale_q(last_->pts, inTimeBase_, in->pkt_timebase);
    if (startPts != -1) last_->pts = next_->pts = startPts;
  }
  filter_.reset();
  inHeight_ = in->height;
  inWidth_ = in->width;
  // The decoder may not know its format yet; 0 is a valid one for the buffer source, and the first
  // picture in another format makes SendFrameConvert rebuild the chain.
  inPixelFormat_ = in->pix_fmt == AV_PIX_FMT_NONE ? 0 : in->pix_fmt;
  inFrameRate_ = in->framerate;
  inTimeBase_ = in->pkt_timebase;
  inAspect_ = in->sample_aspect_ratio;
  outHeight_ = out->height;
  outWidth_ = out->width;
  outPixelFormat_ = out->pix_fmt;
  outFrameRate_ = out->framerate;
  outTimeBase_ = out->time_base;
  // Allocated once and kept across later Init calls, so the last picture of one segment is there
  // to fill a gap before the next.
  if (!last_) last_.reset(av_frame_alloc());
  if (!next_) next_.reset(av_frame_alloc());
  if (!last_ || !next_) return Fail(AVERROR(ENOMEM), kConfigureLocation);
  return ConfigureFilter();
}

// Makes a graph holding only a source and a sink, not yet linked. The three outputs are written on
// success alone; on failure `owned` frees the graph together with the filters in it.
int MCImageConvertBase::CreateGraph(void* /*list*/, ff::FilterGraphPtr* graph, AVFilterContext** source,
                                    AVFilterContext** sink) {
  const AvFilterLibrary* av = LoadAvFilterLibrary();
  if (!av) return AVERROR(ENOSYS);
  ff::FilterGraphPtr owned(av->avfilter_graph_alloc(), {av->avfilter_graph_free});
  AVFilterGraph* g = owned.get();
  if (!g) return AVERROR(ENOMEM);
  char args[512];
  int n = std::snprintf(args, sizeof args,
                        "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", inWidth_,
                        inHeight_, inPixelFormat_, inTimeBase_.num, inTimeBase_.den, inAspect_.num,
                        inAspect_.den);
  if (inFrameRate_.num && inFrameRate_.den && n > 0 && static_cast<size_t>(n) < sizeof args)
    std::snprintf(args + n, sizeof args - n, ":frame_rate=%d/%d", inFrameRate_.num, inFrameRate_.den);
  int ret = 0;
  // The graph frees this string itself, so it has to come from FFmpeg's allocator.
  if (settings_.gifPalette && !(g->scale_sws_opts = av_strdup("flags=bilinear"))) ret = AVERROR(ENOMEM);
  AVFilterContext* src = nullptr;
  AVFilterContext* snk = nullptr;
  if (ret >= 0)
    ret = av->avfilter_graph_create_filter(&src, av->avfilter_get_by_name("buffer"), "bufferh", args, nullptr, g);
  if (ret >= 0)
    ret = av->avfilter_graph_create_filter(&snk, av->avfilter_get_by_name("buffersink"), "buffersinkh", nullptr,
                                           nullptr, g);
  if (ret >= 0) {
    // The sink accepts just the encoder's format, so the graph has to convert to it.
    const int formats[] = {outPixelFormat_, AV_PIX_FMT_NONE};
    ret = av_opt_set_int_list(snk, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  }
  if (ret < 0) return ret;
  *graph = std::move(owned);
  *source = src;
  *sink = snk;
  return 0;
}

// Adds the steps in a fixed order, leaving out those whose settings are neutral. A failure leaves
// the unfinished chain in filter_, which is why the send and get calls test IsConfigured as well
// as the pointer.
int MCImageConvertBase::ConfigureFilter() {
  filter_.reset();
  filter_.reset(new (std::nothrow) MCVideoFilterPlus(this));
  if (!filter_) return Fail(AVERROR(ENOMEM), kConfigureLocation);
  MCVideoFilterPlus& f = *filter_;
  int ret = f.CreateGraph();
  if (ret < 0) return Fail(ret, kConfigureLocation);
  f.SetSize(inWidth_, inHeight_);
  f.SetTimeBase(inTimeBase_);
  const MCImageConvertArgs& s = settings_;

  auto step = [&](int result) { return ret = result, ret >= 0; };
  if (interlaced_ && !step(f.AddDeinterlace())) return Fail(ret, kConfigureLocation);
  // Comes before colour and rotation, so these subtitles change along with the picture; those from
  // subtitleFile are added after both.
  if (!s.embeddedSubtitleSource.empty() &&
      !step(f.AddSubtitles(s.embeddedSubtitleSource, inWidth_, inHeight_, inAspect_.num, inAspect_.den)))
    return Fail(ret, kConfigureLocation);
  if ((s.colorBalance[0] != 0 || s.colorBalance[1] != 0 || s.colorBalance[2] != 0) &&
      !step(f.AddColorBalance(s.colorBalance[0], s.colorBalance[1], s.colorBalance[2])))
    return Fail(ret, kConfigureLocation);
  if ((s.contrast != 1 || s.brightness != 0 || s.saturation != 1) &&
      !step(f.AddEq(s.contrast, s.brightness, s.saturation)))
    return Fail(ret, kConfigureLocation);
  const int rotation = s.rotation + s.streamRotation;
  if (rotation != 0 && !step(f.AddRotate(rotation))) return Fail(ret, kConfigureLocation);
  if (!s.subtitleFile.empty() &&
      !step(f.AddSubtitles(s.subtitleFile, inWidth_, inHeight_, inAspect_.num, inAspect_.den)))
    return Fail(ret, kConfigureLocation);
  if (s.cropX != -1 && !step(f.AddCrop(s.cropWidth, s.cropHeight, s.cropX, s.cropY)))
    return Fail(ret, kConfigureLocation);
  if (s.speed != 1 && !step(f.AddSpeed(s.speed))) return Fail(ret, kConfigureLocation);
  if (s.filterSnippet.HasLabels()) f.AddSnippet(s.filterSnippet);

  const bool oddAspect = inAspect_.num != 0 && inAspect_.num != 1 && inAspect_.den != 1;
  if (f.Width() != outWidth_ || f.Height() != outHeight_ || oddAspect) {
    if (s.keepAspect) {
      const bool sameSign = (inAspect_.num > 0) == (inAspect_.den > 0);
      const AVRational aspect = inAspect_.num != 0 && sameSign ? inAspect_ : AVRational{1, 1};
      // Fits the displayed shape into the output. A 720x576 picture with aspect 64/45 displays as
      // 16:9; in a 640x640 output, height 640 would need width 1138, so it becomes 640x360 with
      // 140 rows of padding above.
      const AVRational display = av_mul_q(aspect, AVRational{f.Width(), f.Height()});
      int64_t w = display.den > 0 ? av_rescale(outHeight_, display.num, display.den) & ~1LL : outWidth_;
      int64_t h = outHeight_;
      if (w > outWidth_) {
        w = outWidth_;
        h = display.num > 0 ? av_rescale(outWidth_, display.den, display.num) & ~1LL : outHeight_;
      }
      w = std::max<int64_t>(w, 1);
      h = std::max<int64_t>(h, 1);
      f.AddScale(static_cast<int>(w), static_cast<int>(h));
      f.AddPad(outWidth_, outHeight_, static_cast<int>((outWidth_ - w) / 2),
               static_cast<int>((outHeight_ - h) / 2));
    } else {
      f.AddScale(outWidth_, outHeight_);
    }
  }
  if (s.gifPalette) f.AddGifPalette(!s.paletteFile.empty(), s.paletteFile);
  if (!f.BuildGraph()) return Fail(AVERROR_UNKNOWN, kConfigureLocation);
  return 0;
}

int MCImageConvertBase::SendFrameConvert(AVFrame* frame) {
  // Without a pts the picture has no place on the output's time line, so it is dropped and the
  // caller asked for another.
  if (frame && frame->pts == AV_NOPTS_VALUE) {
    av_frame_unref(frame);
    return AVERROR(EAGAIN);
  }
  if (HasPicture(frame)) {
    const bool interlaced = frame->interlaced_frame != 0;
    // The stored format starts as Init's and then follows the pictures. Only the chain is
    // replaced; last_ and next_ stay, so the output timing runs on across the change.
    if (frame->width != inWidth_ || frame->height != inHeight_ || frame->format != inPixelFormat_ ||
        interlaced != interlaced_ || av_cmp_q(frame->sample_aspect_ratio, inAspect_) != 0) {
      inWidth_ = frame->width;
      inHeight_ = frame->height;
      inPixelFormat_ = frame->format;
      interlaced_ = interlaced;
      inAspect_ = frame->sample_aspect_ratio;
      const int ret = ConfigureFilter();
      if (ret < 0) return ret;
    }
  }
  if (!filter_ || !filter_->IsConfigured()) return AVERROR(EINVAL);
  const int ret = filter_->PushFrame(frame);
  if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) return Fail(ret, kSendLocation);
  return ret;
}

// The number of the output frame nearest to a pts in outTimeBase_: at 25 fps and 1/1000, pts 90
// gives 2.25 and so slot 2. An output rate of 0/1 puts every pts on slot 0, so nothing is
// repeated.
int64_t MCImageConvertBase::Slot(int64_t pts) const {
  return std::llrint(static_cast<double>(pts) * av_q2d(outTimeBase_) * av_q2d(outFrameRate_));
}

int MCImageConvertBase::GetFrameConvert(AVFrame* out) {
  if (!out) return AVERROR(EINVAL);
  if (!last_ || !next_ || !filter_ || !filter_->IsConfigured()) return AVERROR(EINVAL);
  for (;;) {
    av_frame_unref(out);
    int ret = 0;
    if (!HasPicture(last_.get()) && HasPicture(next_.get())) {  // the first picture of a run
      // av_frame_ref copies the pts as well, so the run's start (0 if none is set) is saved and
      // put back. A first picture that lies later then also fills the slots in between.
      const int64_t pts = last_->pts == AV_NOPTS_VALUE ? 0 : last_->pts;
      if ((ret = av_frame_ref(last_.get(), next_.get())) < 0) return Fail(ret, kGetLocation);
      last_->pts = pts;
    }
    if (HasPicture(last_.get()) && HasPicture(next_.get())) {
      const int64_t lastSlot = Slot(last_->pts);
      const int64_t nextSlot = Slot(next_->pts);
      // At 25 fps and time base 1/1000, pts 0 and 120 lie on slots 0 and 3. Two calls return the
      // old picture at 40 and 80, and the third returns the new one at 120.
      if (nextSlot - lastSlot <= 1) {
        if ((ret = av_frame_ref(out, next_.get())) < 0) return Fail(ret, kGetLocation);
        // av_frame_move_ref needs an empty target. It leaves next_ empty, which makes the
        // following call ask the graph again.
        av_frame_unref(last_.get());
        av_frame_move_ref(last_.get(), next_.get());
        return 0;
      }
      // A gap: the previous picture again, on the slot after its own.
      last_->pts = av_rescale_q(lastSlot + 1, av_inv_q(outFrameRate_), outTimeBase_);
      if ((ret = av_frame_ref(out, last_.get())) < 0) return Fail(ret, kGetLocation);
      return 0;
    }
    ret = AvFilter().av_buffersink_get_frame_flags(filter_->Sink(), next_.get(), 0);
    if (ret < 0) {
      if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) Fail(ret, kGetLocation);
      return ret;
    }
    // The sink counts in its own time base, while Slot expects outTimeBase_.
    if (next_->pts != AV_NOPTS_VALUE)
      next_->pts =
          av_rescale_q(next_->pts, AvFilter().av_buffersink_get_time_base(filter_->Sink()), outTimeBase_);
  }
}
