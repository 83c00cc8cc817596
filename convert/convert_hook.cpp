/*
 * Both hooks steer the state machine by rewriting its previousState and currentState before a step
 * runs. ConvertHook uses this to drop video frames that fall into an occupied time slot. UpEndHook
 * uses it to loop: seek back, decode a segment onto the stacks, pop it in reverse, and go on with
 * the segment before it. Both report progress through the context and turn its cleared running
 * flag into a Stop on the machine.
 */
#include "convert/convert_hook.h"

#include <chrono>
#include <thread>

#include "convert/convert_context.h"
#include "convert/mc_text_util.h"
#include "platform/ffmpeg/encoder_caps.h"

namespace {

int64_t InputDuration(const MCStateMachine* m) {
  const AVFormatContext* ic = m->demuxer ? m->demuxer->FormatContext() : nullptr;
  return ic ? ic->duration : AV_NOPTS_VALUE;
}

}  // namespace

bool ConvertHook::DurationKnown(const MCStateMachine* m, int64_t* duration) const {
  *duration = InputDuration(m);
  // A duration of 0 counts as unknown too, because it would be the total of a progress ratio;
  // callers then fall back to byte counts.
  return *duration != AV_NOPTS_VALUE && *duration != 0;
}

int ConvertHook::StatePrepare(MCStateMachine* m) {
  const int prev = m->previousState;
  const int nextState = m->currentState;
  if (prev == kStateInit) {
    name_ = MCUtf8ToWide(m->inputPath);
    const AVStream* vin = m->inStreams[AVMEDIA_TYPE_VIDEO];
    if (vin && m->demuxer && m->demuxer->FormatContext()) {
      const AVRational rate = SanitizeFrameRate(
          vin, av_guess_frame_rate(m->demuxer->FormatContext(), const_cast<AVStream*>(vin), nullptr));
      if (rate.num > 0 && rate.den > 0) slotTimeBase_ = av_inv_q(rate);
      // Dividing by the factor stretches or shrinks the slot: 30 frames a second give 1/30 s, and
      // a factor of 0.5 makes that 1/15 s, so about every second frame is dropped. A zero factor
      // is replaced by 1.
      AVRational f = av_d2q(m->job.frameRateFactor, 1000);
      if (f.num == 0 || f.den == 0) f = AVRational{1, 1};
      slotTimeBase_ = av_div_q(slotTimeBase_, f);
    }
  }
  int64_t duration = 0;
  // Only steps that come from kStateDeMux use up the countdown. With an interval of 10 the first
  // one reports, then every eleventh.
  if (prev == kStateDeMux && --readCountdown_ < 0) {
    readCountdown_ = m->job.progressInterval;
    if (context_) {
      const bool known = DurationKnown(m, &duration);
      if (known) context_->ReportReadProgress(m->readTime, duration, name_);
      else context_->ReportReadProgress(m->bytesRead, m->fileSize, name_);
      const int k = m->currentKind;
      // A packet going straight from demuxing to muxing skips the encoder, so the write report
      // further down does not see it. Its dts is read in the output stream's time base.
      if (nextState == kStateMux && k >= 0 && m->outStreams[k]) {
        if (known && m->packet->dts != AV_NOPTS_VALUE)
          context_->ReportWriteProgress(
              av_rescale_q(m->packet->dts, m->outStreams[k]->time_base, AV_TIME_BASE_Q), duration, name_);
        else if (!known)
          context_->ReportWriteProgress(m->bytesRead, m->fileSize, name_);
      }
    }
  }
  if (prev == kStateDeCode && nextState == kStateConvert && m->currentKind == AVMEDIA_TYPE_VIDEO &&
      m->frame && m->frame->pts != AV_NOPTS_VALUE && m->inStreams[AVMEDIA_TYPE_VIDEO]) {
    const int64_t slot =
        av_rescale_q(m->frame->pts, m->inStreams[AVMEDIA_TYPE_VIDEO]->time_base, slotTimeBase_);
    // With slots of 1/25 s, frames at 0.040 s and 0.050 s both round to slot 1, so the second is
    // released and the machine is sent back to decode as if the frame had been converted.
    // lastSlot_ starts at -1 to let slot 0 through.
    if (slot <= lastSlot_) {
      av_frame_unref(m->frame.get());
      m->previousState = kStateConvert;
      m->currentState = kStateDeCode;
    } else {
      lastSlot_ = slot;
    }
  }
  if (prev == kStateEnCode && nextState == kStateMux && --writeCountdown_ < 0) {
    writeCountdown_ = m->job.progressInterval;
    const int k = m->currentKind;
    if (context_ && k >= 0 && m->encoders[k] && m->encoders[k]->Context()) {
      if (DurationKnown(m, &duration)) {
        // Unlike the copied packet above, this one is read in the encoder's time base.
        if (m->packet->dts != AV_NOPTS_VALUE)
          context_->ReportWriteProgress(
              av_rescale_q(m->packet->dts, m->encoders[k]->Context()->time_base, AV_TIME_BASE_Q),
              duration, name_);
      } else {
        context_->ReportWriteProgress(m->bytesRead, m->fileSize, name_);
      }
    }
  }
  // Comes after the state rewrites above, so none of them can follow the Stop.
  if (context_ && !context_->running.load()) m->Stop();
  return 0;
}

namespace {

// A segment starts this far before the previous one (or the input's end), so
// the frame at the boundary is not decoded twice.
constexpr int64_t kSegmentOverlap = 100;  // microseconds
// Seeking lands on a key frame before the target; this lead makes sure the
// segment's first frame is decoded.
constexpr int64_t kSeekLead = 5 * AV_TIME_BASE;
// With the delay below, a seek that keeps failing blocks the calling thread for about one second.
constexpr int kSeekAttempts = 10;
constexpr auto kSeekRetryDelay = std::chrono::milliseconds(100);
// Decoded pictures are counted at three bytes a pixel.
constexpr int64_t kBytesPerPixel = 3;

}  // namespace

UpEndHook::UpEndHook(MCConvertContext* context) : context_(context) {}

// The order of the stages matters, since each sees the states the earlier ones wrote.
// DrainDecoders can complete the segment, HandOutSegment then runs in the same call, and if the
// stacks are empty its change to kStateDeMux lets StartSegment follow at once.
int UpEndHook::StatePrepare(MCStateMachine* m) {
  if (m->currentState == kStateInit) {
    // Backwards play decodes everything: no stream copy, no timestamp repair.
    m->job.allowStreamCopy = 0;
    m->job.fixTimestamps = 0;
  }
  if (m->previousState == kStateDeCode && m->currentState == kStateConvert && m->currentKind >= 0)
    StackDecodedFrame(m);
  if (m->currentState == kStateFlush && !finished_) DrainDecoders(m);
  if (m->currentState == kStateDeCode && doneKinds_ == kMCKinds && !finished_) HandOutSegment(m);
  if (m->previousState == kStateInit && m->currentState == kStateDeMux && !StartSegment(m)) return 0;
  ReportProgress(m);
  if (context_ && !context_->running.load()) m->Stop();
  return 0;
}

int64_t UpEndHook::FrameTime(const MCStateMachine* m, int kind) {
  if (m->frame->pts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  const MCDeCoderBase* decoder = m->decoders[kind].get();
  // Audio pts count samples at the decoder's rate.
  if (kind == AVMEDIA_TYPE_AUDIO && decoder && decoder->Context() && decoder->Context()->sample_rate > 0)
    return av_rescale_q(m->frame->pts, AVRational{1, decoder->Context()->sample_rate}, AV_TIME_BASE_Q);
  if (m->inStreams[kind]) return av_rescale_q(m->frame->pts, m->inStreams[kind]->time_base, AV_TIME_BASE_Q);
  return AV_NOPTS_VALUE;
}

// Frames before segEnd_ are stacked, as are those without a timestamp; a frame at or past it is
// dropped and marks its kind as complete. reachedEnd_ makes each kind count once in doneKinds_,
// which triggers the hand-out when it equals kMCKinds.
void UpEndHook::StackDecodedFrame(MCStateMachine* m) {
  const int k = m->currentKind;
  const int64_t t = FrameTime(m, k);
  if (t != AV_NOPTS_VALUE && t >= segEnd_) {
    // Past the segment: this kind has all of it.
    if (!reachedEnd_[k]) {
      reachedEnd_[k] = true;
      ++doneKinds_;
    }
  } else if (k == AVMEDIA_TYPE_AUDIO) {
    if (!skipFirstAudio_) audioStack_.Push(m->frame.get());
    skipFirstAudio_ = false;
  } else {
    videoStack_.Push(m->frame.get());
  }
  // The frame stays on the stack; decoding goes on.
  m->previousState = kStateConvert;
  m->currentState = kStateDeCode;
  av_frame_unref(m->frame.get());
  if (t != AV_NOPTS_VALUE && t < segStart_) {
    // The earliest time seen becomes the end of the next segment in StartSegment.
    segStart_ = t;
    // For 1920x1080 video a frame counts 6220800 bytes, so 172 frames fit under the limit, nearly
    // 7 seconds at 25 frames a second. Going over it ends the run with ENOMEM.
    if (SegmentBytes(m, t) > kMaxSegmentBytes) {
      MCSetError(m->error, AVERROR(ENOMEM), "UpEndHook::StatePrepare");
      m->previousState = kStateError;
      m->currentState = kStateEnd;
    }
  }
}

// An estimate from the time span, not a sum over the stacks. With a video decoder only the
// pictures are counted; audio is measured only without one, where 10 seconds of 16-bit stereo at
// 48000 Hz make 1920000 bytes.
int64_t UpEndHook::SegmentBytes(const MCStateMachine* m, int64_t frameTime) const {
  const MCDeCoderBase* vdec = m->decoders[AVMEDIA_TYPE_VIDEO].get();
  const MCDeCoderBase* adec = m->decoders[AVMEDIA_TYPE_AUDIO].get();
  if (vdec && vdec->Context() && m->inStreams[AVMEDIA_TYPE_VIDEO]) {
    const AVRational rate =
        av_guess_frame_rate(m->demuxer->FormatContext(), m->inStreams[AVMEDIA_TYPE_VIDEO], nullptr);
    const int64_t frames =
        rate.den > 0 ? av_rescale(segEnd_ - segStart_, rate.num, int64_t(rate.den) * AV_TIME_BASE) : 0;
    return frames * vdec->Context()->width * vdec->Context()->height * kBytesPerPixel;
  }
  if (adec && adec->Context()) {
    const AVCodecContext* c = adec->Context();
    const int64_t samples = av_rescale(segEnd_ - frameTime, c->sample_rate, AV_TIME_BASE);
    return samples * av_get_bytes_per_sample(c->sample_fmt) * c->ch_layout.nb_channels;
  }
  return 0;
}

void UpEndHook::DrainDecoders(MCStateMachine* m) {
  // The end of the input inside a segment: the decoders give up what they
  // hold, one kind after the other.
  if (m->previousState != kStateDeMux && m->previousState != kStateDeCode) return;
  m->currentKind = -1;
  // drainKind_ keeps its place between calls: with video and audio, successive calls pick 0, then
  // 1, then nothing.
  for (++drainKind_; drainKind_ <= AVMEDIA_TYPE_DATA; ++drainKind_) {
    if (!m->encoders[drainKind_] || !m->decoders[drainKind_] || !m->inStreams[drainKind_]) continue;
    m->currentKind = drainKind_;
    // An empty packet is FFmpeg's signal to drain; only the stream index is set, to tell which
    // stream it belongs to.
    av_packet_unref(m->packet.get());
    m->packet->stream_index = m->inStreams[drainKind_]->index;
    break;
  }
  m->previousState = kStateFlush;
  m->currentState = kStateDeCode;
  // No kind is left to drain, so the segment counts as complete and HandOutSegment acts in this
  // same step.
  if (m->currentKind == -1) doneKinds_ = kMCKinds;
}

// Gives out one frame a step, all of the segment's audio before its first picture. Each is
// presented as freshly decoded, so the machine converts it next.
void UpEndHook::HandOutSegment(MCStateMachine* m) {
  // The segment is complete: its frames go out newest first, then the next
  // segment (the one before it) starts, or the run ends at the start time.
  if (audioStack_.Pop(m->frame.get()) == 0) {
    m->currentKind = AVMEDIA_TYPE_AUDIO;
    m->previousState = kStateDeCode;
    m->currentState = kStateConvert;
  } else if (videoStack_.Pop(m->frame.get()) == 0) {
    m->currentKind = AVMEDIA_TYPE_VIDEO;
    m->previousState = kStateDeCode;
    m->currentState = kStateConvert;
  } else if (segEnd_ <= m->startTime) {
    // Switches off the drain and hand-out stages, which would otherwise turn the flush set here
    // back into decoding.
    finished_ = true;
    m->previousState = kStateDeMux;
    m->currentState = kStateFlush;
  } else {
    m->previousState = kStateInit;
    m->currentState = kStateDeMux;
  }
}

// The first segment ends at the input's end, each later one just before the earliest time of the
// segment already played. For 20 s of input the end is 19999900 and the seek goes to 14999900; if
// the earliest frame there is at 14000000, the next segment ends at 13999900.
bool UpEndHook::StartSegment(MCStateMachine* m) {
  int64_t end = 0;
  if (segStart_ == INT64_MAX) {
    const int64_t duration = InputDuration(m);
    // Backwards play needs the input's length.
    if (duration == AV_NOPTS_VALUE || duration <= 0) {
      MCSetError(m->error, AVERROR(EINVAL), "UpEndHook::StatePrepare");
      m->previousState = kStateError;
      m->currentState = kStateEnd;
      return false;
    }
    end = duration - kSegmentOverlap;
  } else {
    end = segStart_ - kSegmentOverlap;
  }
  // Both start at the end; segStart_ moves down as frames are decoded.
  segEnd_ = segStart_ = end;
  drainKind_ = -1;
  doneKinds_ = 0;
  for (int k = 0; k < kMCKinds; ++k) {
    reachedEnd_[k] = false;
    // The seek below breaks the packet sequence, so the decoders are flushed before they get
    // packets from the new position.
    if (m->decoders[k]) m->decoders[k]->Flush();
    // A kind without an output stream is done from the start; otherwise doneKinds_ could not reach
    // kMCKinds.
    if (!m->outStreams[k]) {
      reachedEnd_[k] = true;
      ++doneKinds_;
    }
  }
  if (m->imageConverter)
    m->imageConverter->Init(m->decoders[AVMEDIA_TYPE_VIDEO] ? m->decoders[AVMEDIA_TYPE_VIDEO]->Context() : nullptr,
                            m->encoders[AVMEDIA_TYPE_VIDEO] ? m->encoders[AVMEDIA_TYPE_VIDEO]->Context() : nullptr,
                            -1);
  bool sought = false;
  for (int attempt = 0; attempt < kSeekAttempts && !sought; ++attempt) {
    skipFirstAudio_ = segEnd_ > 0;
    if (m->demuxer->SeekStream(-1, segEnd_ - kSeekLead, false) >= 0) sought = true;
    else std::this_thread::sleep_for(kSeekRetryDelay);
  }
  if (!sought) {
    m->previousState = kStateInit;
    m->currentState = kStateError;
  }
  return true;
}

// Picks up the progress name on the step from kStateError to kStateInit, and later reports only on
// steps from converting to encoding.
void UpEndHook::ReportProgress(MCStateMachine* m) {
  if (m->previousState == kStateError && m->currentState == kStateInit) {
    name_ = MCUtf8ToWide(m->inputPath);
    return;
  }
  const int k = m->currentKind;
  if (m->currentState != kStateEnCode || m->previousState != kStateConvert || k < 0 || !m->encoders[k] ||
      !m->encoders[k]->Context())
    return;
  const int64_t t = av_rescale_q(m->frame->pts, m->encoders[k]->Context()->time_base, AV_TIME_BASE_Q);
  if (context_ && --writeCountdown_ < 1) {
    writeCountdown_ = m->job.progressInterval;
    // The encoder's time is multiplied by the speed to match the input's duration: at speed 2, 5 s
    // of output stand for 10 s of input.
    context_->ReportWriteProgress(static_cast<int64_t>(t * m->job.avSettings.speed), InputDuration(m), name_);
  }
}
