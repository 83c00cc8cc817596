/*
 * Converts a media file in small steps: the handlers work on the state machine's shared packet,
 * frame and current kind, and choose the state to run next. From demuxing, a packet is either
 * copied straight to the muxer or passes through decoder, converter and encoder. These three are
 * pulled until they report EAGAIN, which sends control back towards the demuxer for input.
 * previousState tells a handler whether new input has arrived or more output is being fetched. At
 * the end of input the flush step drains the kinds one after another, then writes the trailer.
 */
#include "convert/states.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kDiscontThreshold = 10000000;         // 10 s
constexpr int64_t kNonDiscontThreshold = 108000000000;  // 30 h
constexpr int64_t kPtsSlack = 100000;                   // 0.1 s

bool IsAv(int kind) { return kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO; }

// The unset marker must pass through unchanged, as plain rescaling would turn it into an ordinary
// time.
int64_t ToMicro(int64_t t, AVRational tb) {
  return t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(t, tb, AV_TIME_BASE_Q);
}

}  // namespace

// ---- init ----

int StateInit::StateHandle(MCStateMachine* m) {
  // A muxer or demuxer put in beforehand (a test's) is used as it is.
  if (!m->muxer) m->muxer = std::make_unique<MCMuxerBase>();
  if (!m->demuxer) m->demuxer = std::make_unique<MCDeMuxerBase>(nullptr);
  MCExtendedSettings ext;
  ext.settings = m->job.avSettings;
  int ret = m->SetupStreams(ext);
  // The order matters: the AMV sizes must be in the stream before the header is written, and the
  // copied-video filter in SetupConverters takes the output time base as it stands after the
  // header. SetupStreams also leaves values in ext for SetupConverters.
  if (ret >= 0) {
    m->SetupAmvAudio();
    ret = m->muxer->WriteHead(nullptr);
    if (ret >= 0) ret = m->SetupConverters(ext);
  }
  m->frame.reset(av_frame_alloc());
  if (!m->frame) {
    MCSetError(m->error, AVERROR(ENOMEM), "StateInit::StateHandle");
    next = kStateError;
    return AVERROR(ENOMEM);
  }
  next = ret < 0 ? kStateError : kStateDeMux;
  return ret;
}

// ---- demux ----

StateDeMux::StateDeMux() {
  std::fill(std::begin(lastPts), std::end(lastPts), 0);
  std::fill(std::begin(lastDts), std::end(lastDts), 0);
  std::fill(std::begin(nextDts), std::end(nextDts), 0);
}

// Changes the packet in place, in the input stream's time base, but compares in microseconds.
// nextDts[k] is the DTS expected for this kind; tsOffset is shared, so a jump seen in one kind
// moves the others too.
void StateDeMux::RepairTimestamps(MCStateMachine* m, int k, AVPacket* pkt, bool discont) {
  const AVStream* st = m->inStreams[k];
  const AVRational tb = st->time_base;
  // The first packet fixes the offset, after SetupKind has lowered startTime to the earliest
  // stream. A start of 1400000 us at 1/90000 gives -126000 ticks, so a PTS of 126000 becomes 0.
  if (!tsOffsetSet) {
    tsOffset = -m->startTime;
    tsOffsetSet = true;
  }
  const int64_t offset = av_rescale_q(tsOffset, AV_TIME_BASE_Q, tb);
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;

  // Takes delta off this packet and off the shared offset, so later packets arrive already
  // corrected. With 5000000 expected and 65000000 read, both drop by 60000000 us. The DTS is known
  // to be set at each call.
  auto shift = [&](int64_t delta) {
    tsOffset -= delta;
    const int64_t d = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
    pkt->dts -= d;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= d;
  };
  const int64_t d = pkt->dts == AV_NOPTS_VALUE
                        ? AV_NOPTS_VALUE
                        : av_rescale_q_rnd(pkt->dts, tb, AV_TIME_BASE_Q,
                                           AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  if (IsAv(k) && d != AV_NOPTS_VALUE) {
    if (nextDts[k] == AV_NOPTS_VALUE && discont && m->readTime != AV_NOPTS_VALUE) {
      const int64_t delta = d - m->readTime;
      if (delta < -kDiscontThreshold || delta > kDiscontThreshold) shift(delta);
    } else if (nextDts[k] != AV_NOPTS_VALUE) {
      const int64_t delta = d - nextDts[k];
      if (!discont) {
        // Only the wild value is dropped here: the DTS is then replaced by the prediction further
        // down, while the PTS stays unset.
        if (delta < -kNonDiscontThreshold || delta > kNonDiscontThreshold) pkt->dts = AV_NOPTS_VALUE;
        if (pkt->pts != AV_NOPTS_VALUE) {
          const int64_t p = ToMicro(pkt->pts, tb) - nextDts[k];
          if (p < -kNonDiscontThreshold || p > kNonDiscontThreshold) pkt->pts = AV_NOPTS_VALUE;
        }
      } else if (!(delta >= -kDiscontThreshold && delta <= kDiscontThreshold &&
                   std::max(lastPts[k], lastDts[k]) <= d + kPtsSlack)) {
        shift(delta);
      }
    }
  }
  if (pkt->dts == AV_NOPTS_VALUE && nextDts[k] != AV_NOPTS_VALUE)
    pkt->dts = av_rescale_q(nextDts[k], AV_TIME_BASE_Q, tb);
  else
    nextDts[k] = ToMicro(pkt->dts, tb);
  // Predicts the next DTS: 400 ticks of 1/1000 with a duration of 40 give 440000 us. Without a
  // duration there is no prediction, and the next packet is compared with readTime if the format
  // may jump.
  if (IsAv(k)) {
    if (pkt->duration > 0 && nextDts[k] != AV_NOPTS_VALUE)
      nextDts[k] += av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q);
    else
      nextDts[k] = AV_NOPTS_VALUE;
  }
}

int StateDeMux::StateHandle(MCStateMachine* m) {
  AVStream* vout = m->outStreams[AVMEDIA_TYPE_VIDEO];
  if (attachedPicMode == -1)
    attachedPicMode = vout && (vout->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0;
  av_packet_unref(m->packet.get());
  next = kStateDeMux;
  const int ret = m->demuxer->GetStreamPacket(m->packet.get());
  if (ret == AVERROR_EOF) {
    next = kStateFlush;
    return ret;
  }
  if (ret < 0) {
    // A read error is retried, but one that persists ends the run instead
    // of spinning here until it is cancelled.
    if (++readErrors >= kMaxReadErrors) {
      MCSetError(m->error, ret, "StateDeMux::StateHandle");
      next = kStateError;
    }
    return ret;
  }
  readErrors = 0;
  m->bytesRead += m->packet->size;
  int k = -1;
  for (int i = 0; i < kMCKinds; ++i)
    if (m->inStreams[i] && m->inStreams[i]->index == m->packet->stream_index) {
      k = i;
      break;
    }
  if (k < 0) return 0;
  AVStream* in = m->inStreams[k];
  AVStream* out = m->outStreams[k];
  // A cover picture is skipped here, as StateFlush feeds it to the decoder after the end of input.
  if (out && !(in->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    next = kStateDeCode;
    if (m->job.fixTimestamps) {
      const AVFormatContext* ic = m->demuxer->FormatContext();
      RepairTimestamps(m, k, m->packet.get(), ic->iformat && (ic->iformat->flags & AVFMT_TS_DISCONT));
    }
    if (m->packet->pts != AV_NOPTS_VALUE) lastPts[k] = ToMicro(m->packet->pts, in->time_base);
    if (m->packet->dts != AV_NOPTS_VALUE) {
      lastDts[k] = ToMicro(m->packet->dts, in->time_base);
      m->readTime = lastDts[k];
    }
    if (m->streamCopy[k]) {
      // Copied packets reach StateMux already in the output time base, so it must not rescale them
      // again.
      av_packet_rescale_ts(m->packet.get(), in->time_base, out->time_base);
      next = kStateMux;
    }
    if (attachedPicMode == 1 && k == AVMEDIA_TYPE_VIDEO && out->attached_pic.data) next = kStateDeMux;
  }
  m->currentKind = k;
  return 0;
}

// ---- decode ----

int StateDeCode::StateHandle(MCStateMachine* m) {
  const int k = m->currentKind;
  MCDeCoderBase* decoder = k >= 0 ? m->decoders[k].get() : nullptr;
  if (!decoder) {
    next = kStateDeMux;
    return AVERROR(EAGAIN);
  }
  // When control comes back from a later stage, the packet has been sent already and only further
  // frames are pulled.
  if (m->previousState == kStateDeMux || m->previousState == kStateFlush) {
    // At the end of input the packet is either empty (the decoder drains) or
    // a cover picture, which is all that stream has: drain right after it.
    const bool cover = m->previousState == kStateFlush && m->packet->size > 0;
    decoder->SendPacket(m->packet.get());
    if (cover) decoder->SendPacket(nullptr);
  }
  const int ret = decoder->ReceiveFrame(m->frame.get(), &m->subtitle);
  // EOF appears while draining: audio and video go on to drain their converter and encoder.
  // Subtitles return to the demuxer, whose end of input makes StateFlush move to the next kind.
  // Other errors lead to the next packet.
  if (ret == 0) next = kStateConvert;
  else if (ret == AVERROR_EOF) next = k == AVMEDIA_TYPE_SUBTITLE ? kStateDeMux : kStateFlush;
  else next = kStateDeMux;
  return ret;
}

// ---- convert ----

int StateConvert::StateHandle(MCStateMachine* m) {
  const int k = m->currentKind;
  next = kStateDeCode;
  if (k != AVMEDIA_TYPE_VIDEO && k != AVMEDIA_TYPE_AUDIO) {
    next = kStateEnCode;
    return 0;
  }
  int ret = 0;
  // Only a fresh frame from the decoder is sent. Coming from StateEnCode or StateFlush, the
  // converter is just asked for what it holds.
  if (m->previousState == kStateDeCode) {
    if (k == AVMEDIA_TYPE_VIDEO) {
      if (!m->imageConverter) ret = AVERROR(ENOSYS);
      else if (m->frame->pts == AV_NOPTS_VALUE) {
        av_frame_unref(m->frame.get());
        ret = AVERROR(EAGAIN);
      } else {
        ret = m->imageConverter->SendFrameConvert(m->frame.get());
      }
    } else {
      ret = m->audioConverter ? m->AudioConverter()->SendFrameConvert(m->frame.get()) : AVERROR(ENOSYS);
    }
    // A frame the converter refuses is skipped instead of ending the run; EINVAL from
    // GetFrameConvert below is still fatal.
    if (ret == AVERROR(EINVAL)) ret = AVERROR(EAGAIN);
  }
  if (ret == 0) {
    if (k == AVMEDIA_TYPE_VIDEO)
      ret = m->imageConverter ? m->imageConverter->GetFrameConvert(m->frame.get()) : AVERROR(ENOSYS);
    else
      ret = m->audioConverter ? m->AudioConverter()->GetFrameConvert(m->frame.get()) : AVERROR(ENOSYS);
  }
  if (ret < 0) {
    if (ret == AVERROR_EOF) {
      next = kStateFlush;
    } else if (ret == AVERROR(EAGAIN)) {
      next = kStateDeCode;
    } else {
      next = kStateError;
      if (k == AVMEDIA_TYPE_VIDEO && m->imageConverter) m->SetFailed(&m->imageConverter->Error());
      else if (k == AVMEDIA_TYPE_AUDIO && m->audioConverter) m->SetFailed(&m->audioConverter->Error());
      if (!m->failed || m->failed->code == 0) MCSetError(m->error, ret, "StateConvert::StateHandle");
    }
    return ret;
  }
  if (k == AVMEDIA_TYPE_AUDIO && m->encoders[k] && m->encoders[k]->Context()) {
    const AVCodecContext* enc = m->encoders[k]->Context();
    // The converter's audio PTS counts samples: at 48000 Hz with an encoder time base of 1/1000,
    // 48000 becomes 1000.
    m->frame->pts = av_rescale_q(m->frame->pts, AVRational{1, enc->sample_rate}, enc->time_base);
  }
  next = kStateEnCode;
  return 0;
}

// ---- encode ----

int StateEnCode::StateHandle(MCStateMachine* m) {
  const int k = m->currentKind;
  MCEnCoderBase* encoder = k >= 0 ? m->encoders[k].get() : nullptr;
  if (!encoder) {
    next = kStateError;
    MCSetError(m->error, AVERROR(EINVAL), "StateEnCode::StateHandle");
    return AVERROR(EINVAL);
  }
  int ret = 0;
  if (m->previousState == kStateConvert)
    ret = encoder->SendFrame(m->frame.get(), k == AVMEDIA_TYPE_SUBTITLE ? &m->subtitle : nullptr);
  if (ret == 0) ret = encoder->EnCodeFrame(m->packet.get());
  // One frame may give several packets, so StateMux returns here until EAGAIN. The converter is
  // asked next, as it may hold more frames; subtitles go back to the decoder. EOF ends the drain
  // of this kind.
  if (ret == 0) next = kStateMux;
  else if (ret == AVERROR(EAGAIN)) next = k == AVMEDIA_TYPE_SUBTITLE ? kStateDeCode : kStateConvert;
  else if (ret == AVERROR_EOF) next = kStateFlush;
  else {
    next = kStateError;
    m->SetFailed(&encoder->Error());
  }
  return ret;
}

// ---- mux ----

int StateMux::StateHandle(MCStateMachine* m) {
  const int k = m->currentKind;
  AVStream* out = k >= 0 ? m->outStreams[k] : nullptr;
  AVPacket* pkt = m->packet.get();
  int ret = 0;
  if (!out) {
    ret = AVERROR(EINVAL);
  } else {
    pkt->stream_index = out->index;
    AVBSFContext* bsf = m->bitstreamFilters[k].get();
    if (bsf && pkt->size > 4) {
      if (!m->bsfActive[k]) {
        const uint8_t* d = pkt->data;
        // A packet that begins with a start code needs no filter. Three bytes are ambiguous: 00 00
        // 01 2C may also be a length of 300, so they count only when the extradata does not begin
        // with 1, as it does for length-prefixed streams. Once switched on, the filter stays on.
        const bool startCode4 = d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1;
        const bool startCode3 = d[0] == 0 && d[1] == 0 && d[2] == 1;
        const AVCodecParameters* op = out->codecpar;
        const bool extraNotAvcc = op->extradata_size == 0 || !op->extradata || op->extradata[0] != 1;
        if (!(startCode4 || (startCode3 && extraNotAvcc))) m->bsfActive[k] = true;
      }
      if (m->bsfActive[k]) {
        ret = av_bsf_send_packet(bsf, pkt);
        if (ret >= 0) ret = av_bsf_receive_packet(bsf, pkt);
        if (ret >= 0) pkt->stream_index = out->index;
      }
    }
    if (ret >= 0) {
      if (!m->streamCopy[k] && m->encoders[k] && m->encoders[k]->Context())
        av_packet_rescale_ts(pkt, m->encoders[k]->Context()->time_base, out->time_base);
      // The stored picture also tells StateDeMux and StateFlush that the cover is done. It is
      // referenced before the muxer gets the packet, while the data is surely still there.
      if (k == AVMEDIA_TYPE_VIDEO && (out->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
          !out->attached_pic.data)
        av_packet_ref(&out->attached_pic, pkt);
      ret = m->muxer->WritePacket(pkt);
      if (ret != 0) m->SetFailed(&m->muxer->Error());
    }
  }
  // A copied packet that cannot be filtered or written is passed over unless the job is strict. A
  // full disk still ends the run.
  if (ret != 0 && !m->job.strictCopyErrors && k >= 0 && m->streamCopy[k] && ret != AVERROR(ENOSPC))
    ret = 0;
  if (ret == 0) {
    // Forgets the error noted for a tolerated packet, or StateError could report it for a later,
    // unrelated failure.
    m->SetFailed(nullptr);
    if (m->streamCopy[k]) ++m->packetsCopied;
    else ++m->packetsEncoded;
    next = m->streamCopy[k] ? kStateDeMux : kStateEnCode;
    return 0;
  }
  MCSetError(m->error, ret, "StateMux::StateHandle");
  next = kStateError;
  return ret;
}

// ---- flush ----

int StateFlush::StateHandle(MCStateMachine* m) {
  int prev = m->previousState;
  int ret = 0;
  // Entering from these two states moves on to the next kind, and flushKind keeps its place
  // between visits. A video with a converter comes here from the demuxer, the decoder, the
  // converter and the encoder in turn; the last visit starts the next kind.
  if (prev == kStateDeMux || prev == kStateEnCode) {
    m->currentKind = -1;
    // Subtitles are drained too: the decoder holds the last one back until
    // the end of input, and it would be lost otherwise.
    for (++flushKind; flushKind <= AVMEDIA_TYPE_SUBTITLE; ++flushKind) {
      if (!m->outStreams[flushKind] || m->streamCopy[flushKind]) continue;
      const int k = flushKind;
      m->currentKind = k;
      av_packet_unref(m->packet.get());
      AVStream* in = m->inStreams[k];
      if (!in) {
        prev = kStateDeCode;  // nothing to decode: its encoder is drained next
      } else {
        // prev keeps its value on this path, so no branch below applies and the decoder runs next.
        m->packet->stream_index = in->index;
        next = kStateDeCode;
        AVStream* out = m->outStreams[k];
        if (k == AVMEDIA_TYPE_VIDEO && (in->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            !out->attached_pic.data && in->attached_pic.data) {
          // StateDeMux passed over this picture, so it is decoded now. It needs a time, because
          // StateConvert drops video frames without one.
          av_packet_ref(m->packet.get(), &in->attached_pic);
          m->packet->pts = m->packet->dts = 0;
        }
      }
      break;
    }
  }
  if (m->currentKind != -1) {
    const int k = m->currentKind;
    // The converters hold frames back (filter delays, the held picture of
    // the constant frame rate): they are drained before the encoder.
    const bool converted = (k == AVMEDIA_TYPE_AUDIO && m->audioConverter) ||
                           (k == AVMEDIA_TYPE_VIDEO && m->imageConverter);
    if (k == AVMEDIA_TYPE_AUDIO && prev == kStateDeCode && m->audioConverter) {
      m->AudioConverter()->Flush();
      next = kStateConvert;
    } else if (k == AVMEDIA_TYPE_VIDEO && prev == kStateDeCode && m->imageConverter) {
      ret = m->imageConverter->SendFrameConvert(nullptr);
      next = kStateConvert;
      if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN))
        m->SetFailed(&m->imageConverter->Error());
    } else if ((converted && prev == kStateConvert) || (!converted && prev == kStateDeCode)) {
      ret = m->encoders[k] ? m->encoders[k]->SendFrame(nullptr, nullptr) : AVERROR(EINVAL);
      next = kStateEnCode;
      if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN) && m->encoders[k])
        m->SetFailed(&m->encoders[k]->Error());
    }
  } else {
    ret = m->muxer->WriteTrailer();
    next = kStateEnd;
    if (ret < 0) m->SetFailed(&m->muxer->Error());
  }
  // EOF and EAGAIN are ordinary answers while draining; other errors override the state chosen
  // above.
  if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) next = kStateError;
  return ret;
}

// ---- error ----

int StateError::StateHandle(MCStateMachine* m) {
  // The component that failed the step explains the failure; an earlier,
  // retried read error must not mask it.
  if (m->failed && m->failed->code != 0) {
    m->error = *m->failed;
    return 0;
  }
  if (m->error.code != 0) return 0;
  // With no code recorded, the first component that has an error text explains the failure.
  auto take = [m](const MCErrorRecord& r) {
    if (r.text.empty()) return false;
    m->error = r;
    return true;
  };
  if (m->demuxer && take(m->demuxer->Error())) return 0;
  for (auto& d : m->decoders)
    if (d && take(d->Error())) return 0;
  for (auto& e : m->encoders)
    if (e && take(e->Error())) return 0;
  if (m->muxer && take(m->muxer->Error())) return 0;
  if (m->imageConverter && take(m->imageConverter->Error())) return 0;
  if (m->audioConverter && take(m->audioConverter->Error())) return 0;
  // Never end a failed run with code 0.
  MCSetError(m->error, AVERROR_UNKNOWN, "StateError::StateHandle");
  return 0;
}
