/*
 * Pushes decoded audio through an effect chain and hands it back in encoder-sized frames. Init
 * records both formats and builds the chain, SendFrameConvert feeds it and rebuilds it when the
 * input's layout or rate changes, and GetFrameConvert takes finished frames out. nextPts_ carries
 * the expected timestamp of the next input sample across rebuilds, counted in ptsTimeBase_. After
 * Flush, GetFrameConvert stops answering EAGAIN, gives out the remainder and then reports
 * AVERROR_EOF.
 */
#include "convert/audio_convert.h"

#include "platform/effects/effect_arg_ptr.h"
#include "platform/ffmpeg/ff_ptr.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace {

constexpr const char* kSendLocation = "MCAudioConvertBase::SendFrameConvert";
constexpr const char* kGetLocation = "MCAudioConvertBase::GetFrameConvert";
constexpr const char* kConfigureLocation = "MCAudioConvertBase::ConfigureFilter";
constexpr int kLinkerFailure = -5;

// A frame's layout counts only when it names as many channels as it carries.
void FrameLayout(const AVFrame* frame, AVChannelLayout* layout) {
  // Frees the old contents first, so the caller must pass an initialised layout. It stays zeroed
  // for a frame of unspecified order, which equals the zeroed inLayout_ that Init leaves for such
  // an input.
  av_channel_layout_uninit(layout);
  if (frame->ch_layout.nb_channels >= 1 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_copy(layout, &frame->ch_layout);
}

}  // namespace

// The linker taken here is released by the destructor; the class cannot be copied, so no second
// object releases the same one.
MCAudioFilter::MCAudioFilter() : linker(QAE::__gnrLinkerFfmpeg()) {}

MCAudioFilter::~MCAudioFilter() { QAE::__releaseLinker(&linker); }

MCAudioConvertBase::MCAudioConvertBase(const MCAudioConvertArgs& args) : settings_(args) {}

MCAudioConvertBase::~MCAudioConvertBase() {
  av_channel_layout_uninit(&inLayout_);
  av_channel_layout_uninit(&outLayout_);
}

// EAGAIN and EOF are ordinary flow control and must not overwrite error_; other codes are recorded
// with their location.
int MCAudioConvertBase::Fail(int code, const char* location) {
  if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) MCSetError(error_, code, location);
  return code;
}

int MCAudioConvertBase::Init(const AVCodecContext* in, const AVCodecContext* out,
                             int64_t startPts) {
  if (!in || !out || in->sample_rate < 1 || out->sample_rate < 1)
    return Fail(AVERROR(EINVAL), kConfigureLocation);
  inFormat_ = in->sample_fmt;
  av_channel_layout_uninit(&inLayout_);
  if (in->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_copy(&inLayout_, &in->ch_layout);
  inChannels_ = in->ch_layout.nb_channels;
  const AVRational inTb{1, in->sample_rate};
  // A repeated Init carries the running timestamp into the new base: 44100 at 1/44100 becomes
  // 48000 at 1/48000. On the first call ptsTimeBase_ is 0/1 and there is nothing to rescale.
  nextPts_ = ptsTimeBase_.num > 0 ? av_rescale_q(nextPts_, ptsTimeBase_, inTb) : nextPts_;
  if (startPts != -1) nextPts_ = startPts;
  ptsTimeBase_ = inTb;
  inRate_ = in->sample_rate;
  outFormat_ = out->sample_fmt;
  av_channel_layout_uninit(&outLayout_);
  av_channel_layout_copy(&outLayout_, &out->ch_layout);
  outChannels_ = out->ch_layout.nb_channels;
  outRate_ = out->sample_rate;
  // A frame size of 0 means the encoder sets no fixed size; 2048 samples are used then.
  frameSize_ = out->frame_size < 1 ? 2048 : out->frame_size;
  return ConfigureFilter(settings_);
}

int MCAudioConvertBase::ConfigureFilter(MCAudioConvertArgs args) {
  auto filter = std::make_shared<MCAudioFilter>();
  filter_ = filter;  // samples still buffered in the old chain are dropped
  if (!filter->linker) return Fail(kLinkerFailure, kConfigureLocation);
  for (const MCEffectItem& item : args.effects) {
    const EffectArgPtr arg = MakeEffectArg();
    arg->CopyFrom(item.args);
    // A type that yields no effect is passed over and the rest of the chain is still built.
    if (IAEEffect* effect = QAE::__gnrEffect(item.type)) {
      effect->GetArg()->CopyFrom(arg.get());
      filter->linker->AppendEffect(0, effect);
    }
  }
  filter->linker->SetChainFormat(0, QAE::__FffmtToAefmt(AVSampleFormat(inFormat_)), inChannels_,
                                 inRate_, QAE::__FffmtToAefmt(AVSampleFormat(outFormat_)),
                                 outChannels_, outRate_);
  filter->frameSize = frameSize_;
  filter->running = true;
  if (filter->linker->Start(1) != 0) return Fail(kLinkerFailure, kConfigureLocation);
  return 0;
}

int MCAudioConvertBase::SendFrameConvert(AVFrame* frame) {
  if (!frame || !filter_ || !filter_->linker) return Fail(AVERROR(EINVAL), kSendLocation);
  AVChannelLayout layout{};
  FrameLayout(frame, &layout);
  const bool layoutChanged = av_channel_layout_compare(&layout, &inLayout_) != 0;
  if (layoutChanged || frame->sample_rate != inRate_) {
    av_channel_layout_uninit(&inLayout_);
    inLayout_ = layout;
    // inLayout_ has taken over the contents, including any allocated channel map; zeroing the
    // local keeps the uninit below from freeing them.
    layout = AVChannelLayout{};
    inChannels_ = frame->ch_layout.nb_channels;
    if (frame->sample_rate > 0 && inRate_ > 0)
      nextPts_ = av_rescale_q(nextPts_, AVRational{1, inRate_}, AVRational{1, frame->sample_rate});
    inRate_ = frame->sample_rate;
    // nextPts_ was rescaled above with the old rate, so it still marks the same moment once the
    // base changes.
    ptsTimeBase_ = AVRational{1, inRate_ > 0 ? inRate_ : 1};
    const int ret = ConfigureFilter(settings_);
    if (ret != 0) return Fail(ret, kSendLocation);
  }
  av_channel_layout_uninit(&layout);

  if (fillGaps_) {
    if (frame->pts != AV_NOPTS_VALUE && frame->pts > nextPts_) {
      const int64_t gap = frame->pts - nextPts_;
      // Only a gap above a tenth of a second is filled: at 48000 Hz, 9600 missing samples become
      // silence while 1000 do not. The upper bound keeps the gap within the int nb_samples.
      if (gap > 0.1 * inRate_ && gap < INT_MAX) {
        const ff::FramePtr silence(av_frame_alloc());
        if (!silence) return Fail(AVERROR(ENOMEM), kSendLocation);
        silence->format = inFormat_;
        silence->sample_rate = inRate_;
        silence->nb_samples = static_cast<int>(gap);
        silence->pts = nextPts_;
        int ret = av_channel_layout_copy(&silence->ch_layout, &frame->ch_layout);
        if (ret >= 0) ret = av_frame_get_buffer(silence.get(), 0);
        if (ret >= 0)
          ret = av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                                       silence->ch_layout.nb_channels, AVSampleFormat(inFormat_));
        if (ret >= 0) ret = filter_->linker->SendFrame(0, silence.get()) < 0 ? kLinkerFailure : 0;
        if (ret < 0) return Fail(ret, kSendLocation);
        nextPts_ += gap;
      }
    }
    // Frames are renumbered without holes, in the caller's frame itself, so small gaps, overlaps
    // and missing timestamps do not reach the chain.
    frame->pts = nextPts_;
    nextPts_ += frame->nb_samples;
  } else {
    // Without filling, the count follows the frame's own timestamp; a frame that has none just
    // adds its samples.
    nextPts_ = (frame->pts != AV_NOPTS_VALUE ? frame->pts : nextPts_) + frame->nb_samples;
  }
  filter_->linker->SendFrame(0, frame);
  return 0;
}

int MCAudioConvertBase::GetFrameConvert(AVFrame* out) {
  if (!filter_ || !filter_->linker) return Fail(AVERROR(EINVAL), kGetLocation);
  const int ready = filter_->linker->Available();
  av_frame_unref(out);
  ff::FramePtr got;
  if (filter_->running) {
    // Exactly one frame's worth is not enough while input continues: with a frame size of 1024, a
    // count of 1024 answers EAGAIN and 1025 yields a frame.
    if (ready <= frameSize_) return AVERROR(EAGAIN);
    got.reset(filter_->linker->ReceiveFrame(frameSize_, false));
  } else {
    if (ready < 1) return AVERROR_EOF;
    got.reset(filter_->linker->ReceiveFrame(frameSize_, true));
    if (got) {
      // The last frame goes out at full size; its tail must really be there.
      const int needed = av_samples_get_buffer_size(
          nullptr, av_sample_fmt_is_planar(AVSampleFormat(got->format)) ? 1 : got->ch_layout.nb_channels,
          frameSize_, AVSampleFormat(got->format), 1);
      // For 1024 samples of packed 16-bit stereo the first buffer must hold 4096 bytes; a planar
      // format is measured for one channel, here 2048.
      if (!got->buf[0] || needed < 0 || static_cast<int>(got->buf[0]->size) < needed) {
        got.reset();
      } else {
        got->nb_samples = frameSize_;
      }
    }
  }
  // Covers both a linker that gave no frame and a last frame rejected for its buffer size.
  if (!got) return Fail(kLinkerFailure, kGetLocation);
  const int ret = av_frame_ref(out, got.get());
  if (ret < 0) return Fail(ret, kGetLocation);
  return 0;
}

// The chain stays in place so its remainder can still be fetched; clearing running moves
// GetFrameConvert to its draining branch.
void MCAudioConvertBase::Flush() {
  if (!filter_ || !filter_->linker) return;
  filter_->running = false;
  filter_->linker->Start(0);
}
