/*
 * Decodes one stream with FFmpeg: packets go in through SendPacket, and frames or subtitles come
 * out of ReceiveFrame, which branches by media type. InitDeCoder has to succeed first, since both
 * return AVERROR(EINVAL) without a context. The two halves share the waiting packet and its unsent
 * flag, so a packet refused by a full codec is sent again from the receiving side. Audio and video
 * use the codec's own queue, while a subtitle is decoded on receive and held back until the next
 * one arrives.
 */
#include "convert/decoder.h"

#include <utility>

namespace {

constexpr const char* kInitLocation = "MCDeCoderBase::InitDeCoder";

// ASS rectangles carry text and no bitmap size, so they are passed over; a single other rectangle
// of zero width or height condemns the whole subtitle.
bool HasEmptyBitmap(const AVSubtitle& subtitle) {
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect* rect = subtitle.rects[i];
    if (rect && rect->type != SUBTITLE_ASS && (rect->w == 0 || rect->h == 0)) return true;
  }
  return false;
}

}  // namespace

// A failed allocation cannot be reported from here, so InitDeCoder checks for the null packet.
MCDeCoderBase::MCDeCoderBase() : pending_(av_packet_alloc()) {}

MCDeCoderBase::~MCDeCoderBase() = default;

int MCDeCoderBase::InitDeCoder(const AVCodecParameters* parameters, AVRational packetTimeBase,
                               AVDictionary** options) {
  packetTimeBase_ = packetTimeBase;
  // Held here on every path: freed on failure, handed back with what the
  // codec did not take on success.
  ff::Dictionary opts(options ? std::exchange(*options, nullptr) : nullptr);
  const AVCodec* codec = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
  ff::CodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
  int ret = 0;
  if (!pending_) {
    ret = AVERROR(ENOMEM);
  } else if (!codec) {
    ret = AVERROR_DECODER_NOT_FOUND;
  } else if (!context) {
    ret = AVERROR(ENOMEM);
  } else if ((ret = avcodec_parameters_to_context(context.get(), parameters)) >= 0) {
    // FFmpeg 5 always hands out reference-counted frames and ASS subtitles,
    // so the decoder needs no options of its own.
    context->pkt_timebase = packetTimeBase;
    ret = avcodec_open2(context.get(), codec, opts.Address());
  }
  if (ret < 0) {
    MCSetError(error_, ret, kInitLocation);
    return ret;
  }
  context_ = std::move(context);
  if (options) *options = opts.Release();
  return 0;
}

int MCDeCoderBase::SendPacket(AVPacket* packet) {
  if (!context_) return AVERROR(EINVAL);
  const AVMediaType type = context_->codec_type;
  const bool endOfInput = !packet || !packet->buf || packet->size == 0;
  const bool av = type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
  if (endOfInput) {
    draining_ = true;
    // Drops a packet still waiting; the null packet then switches the codec to draining, and the
    // frames it still holds come out of ReceiveFrame until AVERROR_EOF.
    if (av) {
      pendingUnsent_ = false;
      av_packet_unref(pending_.get());
      if (packet) av_packet_unref(packet);
      return avcodec_send_packet(context_.get(), nullptr);
    }
  }
  av_packet_unref(pending_.get());
  pendingUnsent_ = false;
  if (packet) av_packet_move_ref(pending_.get(), packet);
  // Subtitles have no send step in the codec: the packet stays in pending_ until ReceiveSubtitle
  // decodes it.
  if (!av) return 0;
  if (abort_.load()) return AVERROR_EXIT;
  const int ret = avcodec_send_packet(context_.get(), pending_.get());
  // The codec wants its output read first: the packet waits, and ReceiveFrame
  // sends it once a receive has made room. Retrying here could never succeed.
  if (ret == AVERROR(EAGAIN)) pendingUnsent_ = true;
  return ret;
}

int MCDeCoderBase::ReceiveFrame(AVFrame* frame, ff::Subtitle* subtitle) {
  if (!context_) return AVERROR(EINVAL);
  int ret = AVERROR(EAGAIN);
  switch (context_->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      ret = avcodec_receive_frame(context_.get(), frame);
      if (ret == AVERROR(EAGAIN) && pendingUnsent_) {
        pendingUnsent_ = false;
        if (avcodec_send_packet(context_.get(), pending_.get()) == AVERROR(EAGAIN)) pendingUnsent_ = true;
        ret = avcodec_receive_frame(context_.get(), frame);
      }
      if (ret == 0) {
        // Video times stay in the packet time base. FFmpeg's best estimate wins, then the packet's
        // dts; with neither, the frame keeps its pts.
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
          frame->pts = frame->best_effort_timestamp;
        else if (frame->pkt_dts != AV_NOPTS_VALUE)
          frame->pts = frame->pkt_dts;
      }
      break;
    case AVMEDIA_TYPE_AUDIO:
      ret = ReceiveAudio(frame);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      ret = ReceiveSubtitle(subtitle);
      break;
    default:
      break;
  }
  // A drained codec refuses further packets until it is flushed.
  if (ret == AVERROR_EOF) Flush();
  return ret;
}

int MCDeCoderBase::ReceiveAudio(AVFrame* frame) {
  int ret = avcodec_receive_frame(context_.get(), frame);
  if (ret == AVERROR(EAGAIN) && pendingUnsent_) {
    pendingUnsent_ = false;
    if (avcodec_send_packet(context_.get(), pending_.get()) == AVERROR(EAGAIN)) pendingUnsent_ = true;
    ret = avcodec_receive_frame(context_.get(), frame);
  }
  if (ret != 0) return ret;
  if (frame->sample_rate < 1) return 0;
  const AVRational tb{1, frame->sample_rate};
  if (frame->pts != AV_NOPTS_VALUE) {
    // Audio time is recounted in samples: pts 1000 at 1/1000 and 44100 Hz becomes 44100, and after
    // 1024 samples the next frame is expected at 45124.
    frame->pts = av_rescale_q(frame->pts, packetTimeBase_, tb);
  } else if (nextAudioPts_ != AV_NOPTS_VALUE && nextPtsTimeBase_.num > 0) {
    // Without a pts the frame starts where the previous one ended; the stored time base keeps this
    // right when the sample rate has changed in between.
    frame->pts = av_rescale_q(nextAudioPts_, nextPtsTimeBase_, tb);
  } else if (nextAudioPts_ == 0) {
    frame->pts = 0;  // the first frame without pts
  }
  if (frame->pts != AV_NOPTS_VALUE) {
    nextAudioPts_ = frame->pts + frame->nb_samples;
    nextPtsTimeBase_ = tb;
    frame->best_effort_timestamp = frame->pts;
  }
  return 0;
}

int MCDeCoderBase::ReceiveSubtitle(ff::Subtitle* subtitle) {
  if (draining_) {
    // After the end of input no later subtitle can supply an end time, so the held one goes out as
    // it is.
    if (held_.Empty()) return AVERROR_EOF;
    subtitle->Reset(held_.Take());
    return 0;
  }
  if (!pending_->data || pending_->size == 0) return AVERROR_EOF;
  ff::Subtitle decoded;
  int got = 0;
  if (avcodec_decode_subtitle2(context_.get(), decoded.Get(), &got, pending_.get()) < 0)
    return AVERROR(EAGAIN);
  if (!got || HasEmptyBitmap(*decoded.Get())) {
    av_packet_unref(pending_.get());
    return AVERROR(EAGAIN);
  }
  if (decoded->pts == AV_NOPTS_VALUE && pending_->pts != AV_NOPTS_VALUE)
    decoded->pts = av_rescale_q(pending_->pts, packetTimeBase_, AV_TIME_BASE_Q);
  av_packet_unref(pending_.get());
  if (held_.Empty()) {
    held_ = std::move(decoded);
    if (held_->pts == AV_NOPTS_VALUE) held_->pts = 0;
    return AVERROR_EOF;  // read more input: the first subtitle waits for the next
  }
  // An open end is closed at the start of the next subtitle: starts of 1000000 and 3500000
  // microseconds give 2500 ms.
  if (held_->end_display_time == UINT32_MAX)
    held_->end_display_time = static_cast<uint32_t>(
        av_rescale_q(decoded->pts - held_->pts, AVRational{1, 1000000}, AVRational{1, 1000}));
  *subtitle = std::move(held_);
  held_ = std::move(decoded);
  if (held_->pts == AV_NOPTS_VALUE) held_->pts = 0;
  return 0;
}

void MCDeCoderBase::Flush() {
  draining_ = false;
  pendingUnsent_ = false;
  if (context_) avcodec_flush_buffers(context_.get());
}

// Among these methods only SendPacket looks at the flag, and only for audio and video packets that
// carry data.
void MCDeCoderBase::SetAbort() { abort_.exchange(true); }
void MCDeCoderBase::ClearAbort() { abort_.exchange(false); }
