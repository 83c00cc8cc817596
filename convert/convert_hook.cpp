#include "convert/convert_hook.h"

#include <chrono>
#include <thread>

#include "audio/encoder_caps.h"
#include "convert/convert_context.h"
#include "convert/mc_text_util.h"

namespace {

int64_t InputDuration(const MCStateMachine* m) {
  const AVFormatContext* ic = m->demuxer ? m->demuxer->FormatContext() : nullptr;
  return ic ? ic->duration : AV_NOPTS_VALUE;
}

}  // namespace

bool ConvertHook::DurationKnown(const MCStateMachine* m, int64_t* duration) const {
  *duration = InputDuration(m);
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
      AVRational f = av_d2q(m->job.frameRateFactor, 1000);
      if (f.num == 0 || f.den == 0) f = AVRational{1, 1};
      slotTimeBase_ = av_div_q(slotTimeBase_, f);
    }
  }
  int64_t duration = 0;
  if (prev == kStateDeMux && --readCountdown_ < 0) {
    readCountdown_ = m->job.progressInterval;
    if (context_) {
      const bool known = DurationKnown(m, &duration);
      if (known) context_->ReportReadProgress(m->readTime, duration, name_);
      else context_->ReportReadProgress(m->bytesRead, m->fileSize, name_);
      const int k = m->currentKind;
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
    if (slot <= lastSlot_) {
      av_frame_unref(m->frame);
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
        if (m->packet->dts != AV_NOPTS_VALUE)
          context_->ReportWriteProgress(
              av_rescale_q(m->packet->dts, m->encoders[k]->Context()->time_base, AV_TIME_BASE_Q),
              duration, name_);
      } else {
        context_->ReportWriteProgress(m->bytesRead, m->fileSize, name_);
      }
    }
  }
  if (context_ && !context_->running.load()) m->Stop();
  return 0;
}

UpEndHook::UpEndHook(MCConvertContext* context) : context_(context) {}

int UpEndHook::StatePrepare(MCStateMachine* m) {
  if (m->currentState == kStateInit) {
    m->job.allowStreamCopy = 0;
    m->job.fixTimestamps = 0;
  }
  // 2: a frame of kind k was just decoded.
  if (m->previousState == kStateDeCode && m->currentState == kStateConvert && m->currentKind >= 0) {
    const int k = m->currentKind;
    int64_t t = AV_NOPTS_VALUE;
    if (m->frame->pts != AV_NOPTS_VALUE) {
      if (k == AVMEDIA_TYPE_AUDIO && m->decoders[k] && m->decoders[k]->Context() &&
          m->decoders[k]->Context()->sample_rate > 0)
        t = av_rescale_q(m->frame->pts, AVRational{1, m->decoders[k]->Context()->sample_rate},
                         AV_TIME_BASE_Q);
      else if (m->inStreams[k])
        t = av_rescale_q(m->frame->pts, m->inStreams[k]->time_base, AV_TIME_BASE_Q);
    }
    if (t != AV_NOPTS_VALUE && t >= segEnd_) {
      if (!reachedEnd_[k]) {
        reachedEnd_[k] = true;
        ++doneKinds_;
      }
    } else if (k == AVMEDIA_TYPE_AUDIO) {
      if (!skipFirstAudio_) audioStack_.Push(m->frame);
      skipFirstAudio_ = false;
    } else {
      videoStack_.Push(m->frame);
    }
    m->previousState = kStateConvert;
    m->currentState = kStateDeCode;
    av_frame_unref(m->frame);
    if (t != AV_NOPTS_VALUE && t < segStart_) {
      segStart_ = t;
      int64_t bytes = 0;
      const MCDeCoderBase* vdec = m->decoders[AVMEDIA_TYPE_VIDEO].get();
      const MCDeCoderBase* adec = m->decoders[AVMEDIA_TYPE_AUDIO].get();
      if (vdec && vdec->Context() && m->inStreams[AVMEDIA_TYPE_VIDEO]) {
        const AVRational rate = av_guess_frame_rate(m->demuxer->FormatContext(),
                                                    m->inStreams[AVMEDIA_TYPE_VIDEO], nullptr);
        const int64_t frames = rate.den > 0 ? av_rescale(segEnd_ - segStart_, rate.num, int64_t(rate.den) * 1000000) : 0;
        bytes = frames * vdec->Context()->width * vdec->Context()->height * 3;
      } else if (adec && adec->Context()) {
        const AVCodecContext* c = adec->Context();
        const int64_t samples = av_rescale(segEnd_ - t, c->sample_rate, 1000000);
        bytes = samples * av_get_bytes_per_sample(c->sample_fmt) * c->ch_layout.nb_channels;
      }
      if (bytes > kMaxSegmentBytes) {
        MCSetError(m->error, AVERROR(ENOMEM), "UpEndHook::StatePrepare");
        m->previousState = kStateError;
        m->currentState = kStateEnd;
      }
    }
  }
  // 3: end of input inside a segment: drain the decoders one by one.
  if (m->currentState == kStateFlush && !finished_) {
    if (m->previousState == kStateDeMux || m->previousState == kStateDeCode) {
      m->currentKind = -1;
      for (++drainKind_; drainKind_ <= AVMEDIA_TYPE_DATA; ++drainKind_) {
        if (!m->encoders[drainKind_] || !m->decoders[drainKind_] || !m->inStreams[drainKind_]) continue;
        m->currentKind = drainKind_;
        av_packet_unref(m->packet);
        m->packet->stream_index = m->inStreams[drainKind_]->index;
        break;
      }
      m->previousState = kStateFlush;
      m->currentState = kStateDeCode;
      if (m->currentKind == -1) doneKinds_ = kMCKinds;
    }
  }
  // 4: the segment is complete: hand out its frames, newest first.
  if (m->currentState == kStateDeCode && doneKinds_ == kMCKinds && !finished_) {
    if (audioStack_.Pop(m->frame) == 0) {
      m->currentKind = AVMEDIA_TYPE_AUDIO;
      m->previousState = kStateDeCode;
      m->currentState = kStateConvert;
    } else if (videoStack_.Pop(m->frame) == 0) {
      m->currentKind = AVMEDIA_TYPE_VIDEO;
      m->previousState = kStateDeCode;
      m->currentState = kStateConvert;
    } else if (segEnd_ <= m->startTime) {
      finished_ = true;
      m->previousState = kStateDeMux;
      m->currentState = kStateFlush;
    } else {
      m->previousState = kStateInit;
      m->currentState = kStateDeMux;
    }
  }
  // 5: a segment starts.
  if (m->previousState == kStateInit && m->currentState == kStateDeMux) {
    int64_t end = 0;
    if (segStart_ == INT64_MAX) {
      const int64_t duration = InputDuration(m);
      // Backwards play needs the input's length.
      if (duration == AV_NOPTS_VALUE || duration <= 0) {
        MCSetError(m->error, AVERROR(EINVAL), "UpEndHook::StatePrepare");
        m->previousState = kStateError;
        m->currentState = kStateEnd;
        return 0;
      }
      end = duration - 100;
    } else {
      end = segStart_ - 100;
    }
    segEnd_ = segStart_ = end;
    drainKind_ = -1;
    doneKinds_ = 0;
    for (int k = 0; k < kMCKinds; ++k) {
      reachedEnd_[k] = false;
      if (m->decoders[k]) m->decoders[k]->Flush();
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
    for (int attempt = 0; attempt < 10 && !sought; ++attempt) {
      skipFirstAudio_ = segEnd_ > 0;
      if (m->demuxer->SeekStream(-1, segEnd_ - 5000000, false) >= 0) sought = true;
      else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!sought) {
      m->previousState = kStateInit;
      m->currentState = kStateError;
    }
  }
  // 6: progress.
  if (m->previousState == kStateError && m->currentState == kStateInit) {
    name_ = MCUtf8ToWide(m->inputPath);
  } else if (m->currentState == kStateEnCode && m->previousState == kStateConvert && m->currentKind >= 0 &&
             m->encoders[m->currentKind] && m->encoders[m->currentKind]->Context()) {
    const int64_t t =
        av_rescale_q(m->frame->pts, m->encoders[m->currentKind]->Context()->time_base, AV_TIME_BASE_Q);
    if (context_ && --writeCountdown_ < 1) {
      writeCountdown_ = m->job.progressInterval;
      context_->ReportWriteProgress(static_cast<int64_t>(t * m->job.avSettings.speed), InputDuration(m),
                                    name_);
    }
  }
  if (context_ && !context_->running.load()) m->Stop();
  return 0;
}
