/*
 * Opens an FFmpeg encoder from codec parameters and turns frames and subtitles into packets; the
 * stream copy variant only builds a context that describes the stream. An encoder context is
 * filled by PrepareContext, fitted to what the codec supports by SetupCodecContext, and stored in
 * context_ once it has opened. After that, each SendFrame should be followed by EnCodeFrame until
 * it returns AVERROR(EAGAIN), because SendFrame releases the frame whatever the result. Audio and
 * video pass through FFmpeg's queue, while a subtitle is held and encoded inside EnCodeFrame. The
 * last accepted pts is remembered to keep times rising.
 */
#include "convert/encoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "convert/hw_encoder_options.h"
#include "platform/ffmpeg/encoder_caps.h"

namespace {

constexpr const char* kInitLocation = "MCEnCoderBase::InitEnCoder";
constexpr const char* kSendLocation = "MCEnCoderBase::SendFrame";
constexpr const char* kEncodeLocation = "MCEnCoderBase::EnCodeFrame";
constexpr const char* kCopyLocation = "MCEnCoderStreamCopy::InitEnCoder";
constexpr int kSubtitleBufferSize = 1048576;

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

void ReduceFrameRate(AVCodecContext* c) {
  int num = 0, den = 0;
  // Both parts are limited to 65535, the largest time base denominator MPEG-4 can store;
  // 90000/3003 becomes 30000/1001.
  av_reduce(&num, &den, c->framerate.num, c->framerate.den, 65535);
  c->framerate = AVRational{num, den};
  // The division is in whole numbers: 30000/1001 counts as 29 and stays, while 24000/1001 counts
  // as 23 and is raised to 24/1, as is 15/1.
  if (den > 0 && num / den < 24) c->framerate = AVRational{24, 1};
  if (c->framerate.num > 0) c->time_base = av_inv_q(c->framerate);
}

// FFmpeg 5 still keeps the old channel fields beside ch_layout and lets them
// win when the context is opened; they must follow every layout change.
void SyncOldChannelFields(AVCodecContext* c) {
#if FF_API_OLD_CHANNEL_LAYOUT
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  c->channels = c->ch_layout.nb_channels;
  // The mask is valid only for native order; for a custom order the same union holds a pointer.
  c->channel_layout = c->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? c->ch_layout.u.mask : 0;
#pragma GCC diagnostic pop
#else
  (void)c;
#endif
}

void SetupAudio(AVCodecContext* c) {
  const AVCodec* codec = c->codec;
  if (c->sample_rate < 1) c->sample_rate = 44100;
  // The three lists that follow work alike: a value the codec names is kept, and otherwise its
  // first entry is taken. Each list ends with a zero or NONE entry, and a null list means the
  // codec states no limit.
  if (codec->ch_layouts) {
    bool found = false;
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
      if (av_channel_layout_compare(l, &c->ch_layout) == 0) found = true;
    if (!found) {
      av_channel_layout_uninit(&c->ch_layout);
      if (codec->ch_layouts[0].nb_channels) av_channel_layout_copy(&c->ch_layout, &codec->ch_layouts[0]);
    }
  }
  if (codec->sample_fmts) {
    bool found = false;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == c->sample_fmt) found = true;
    if (!found) c->sample_fmt = codec->sample_fmts[0];
  }
  if (codec->supported_samplerates) {
    bool found = false;
    for (const int* r = codec->supported_samplerates; *r; ++r)
      if (*r == c->sample_rate) found = true;
    if (!found) c->sample_rate = codec->supported_samplerates[0];
  }
  const std::vector<int> rates = GetSupportedSampleRates(codec);
  if (!rates.empty()) {
    // Takes the first rate that is not below the wanted one, or the last entry if there is none.
    // With 32000, 44100 and 48000 in the list, 22050 becomes 32000 and 96000 becomes 48000.
    int chosen = rates.back();
    for (int r : rates)
      if (r >= c->sample_rate) { chosen = r; break; }
    c->sample_rate = chosen;
  }
  const std::vector<int> counts = GetSupportedChannels(codec);
  int channels = c->ch_layout.nb_channels;
  if (!counts.empty()) {
    // The same rounding for channels: with 1, 2 and 6 allowed, 4 becomes 6 and so does 8.
    int chosen = counts.back();
    for (int n : counts)
      if (n >= channels) { chosen = n; break; }
    channels = chosen;
  }
  if (channels < 1) channels = 1;
  // Only the channel count is carried over; the layout becomes FFmpeg's default for that count,
  // even if the earlier one had matched.
  av_channel_layout_uninit(&c->ch_layout);
  av_channel_layout_default(&c->ch_layout, channels);
  if (codec->id == AV_CODEC_ID_AMR_NB) {
    // AMR-NB is narrow-band mono only; a stereo input is mixed down.
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = 8000;
    av_channel_layout_uninit(&c->ch_layout);
    c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  }
  // Size of one second of raw samples, used as a ceiling for the bit rate. Mono 16-bit sound at
  // 8000 Hz is 16000 bytes, so at most 128000 bit/s. A negative result means the size is unknown
  // and leaves the rate alone.
  const int perSecond = av_samples_get_buffer_size(nullptr, c->ch_layout.nb_channels, c->sample_rate,
                                                    c->sample_fmt, 1);
  if (perSecond > 0 && c->bit_rate / 8 > perSecond) c->bit_rate = int64_t(perSecond) * 8;
  // One tick per sample, so this has to wait until the sample rate is final.
  c->time_base = AVRational{1, c->sample_rate};
  SyncOldChannelFields(c);
}

void SetupVideo(AVCodecContext* c, AVDictionary** options) {
  const AVCodec* codec = c->codec;
  int picture = av_image_get_buffer_size(c->pix_fmt, c->width, c->height, 32);
  // An unknown size would make the division below fail; 1 leads to the upper limit of 250 instead.
  if (picture <= 0) picture = 1;
  // Keeps the raw pictures between two key frames within 2^30 bytes, so large pictures get key
  // frames more often. In YUV 4:2:0, 3840x2160 takes 12441600 bytes and gives 86, while 1920x1080
  // gives 345 and is cut to 250.
  c->gop_size = 1073741824 / picture;
  if (c->gop_size > 250) c->gop_size = 250;
  if (c->gop_size < 1) c->gop_size = 60;
  // Treats one tick of the time base as one frame: 1/25 becomes 25 frames per second.
  c->framerate = av_inv_q(c->time_base);
  // Twelve bits per pixel for each second: 1280x720 gives 11059200 bit/s. The 64-bit product
  // avoids overflow on large pictures.
  if (c->bit_rate == 0) c->bit_rate = int64_t(c->width) * c->height * 12;
  const AVDictionaryEntry* crfEntry = av_dict_get(*options, "crf", nullptr, 0);
  const bool hasCrf = crfEntry != nullptr;
  // Read now because later changes to the dictionary can invalidate the entry.
  const int crf = hasCrf ? std::atoi(crfEntry->value) : 0;
  bool crfUsed = false;
  switch (codec->id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
      ReduceFrameRate(c);
      c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
      // The peak equals the target rate, and the buffer holds one second of it.
      c->rc_max_rate = c->bit_rate;
      c->rc_min_rate = 0;
      c->rc_buffer_size = static_cast<int>(c->bit_rate);
      c->max_b_frames = 0;
      c->has_b_frames = 0;
      c->mb_decision = 2;
      av_dict_set(options, "sc_threshold", "1000000000", 0);  // the context field is gone in FFmpeg 5
      [[fallthrough]];
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_FLV1:
      if (hasCrf) {
        // These codecs work with a quantiser range instead of crf: crf 23 gives 8 to 21, and crf
        // 17 gives 2 to 15.
        c->qmin = crf - 15;
        c->qmax = crf - 2;
        crfUsed = true;
      }
      break;
    case AV_CODEC_ID_MPEG4:
      if (hasCrf) {
        // The range is narrower at the bottom than for MPEG-2: crf 23 gives 11 to 21.
        c->qmin = crf - 12;
        c->qmax = crf - 2;
        crfUsed = true;
      }
      ReduceFrameRate(c);
      break;
    case AV_CODEC_ID_H264:
      c->max_b_frames = 2;
      c->has_b_frames = 1;
      c->qcompress = 0.5f;
      break;
    case AV_CODEC_ID_THEORA:
      if (hasCrf) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // Maps crf 51 to 0 onto quality 0 to 10, in FFmpeg's units of 118 per step: crf 23 gives
        // 28 * 118 / 5.1, cut to 647.
        c->global_quality = static_cast<int>((51 - crf) * 118 / 5.1);
        crfUsed = true;
      }
      break;
    case AV_CODEC_ID_GIF:
      if (const AVDictionaryEntry* e = av_dict_get(*options, "pal8select", nullptr, 0)) {
        // The value is read before the entry is removed, since removal frees it.
        const bool pal8 = e->value[0] == '1';
        av_dict_set(options, "pal8select", nullptr, 0);
        if (pal8) c->pix_fmt = AV_PIX_FMT_PAL8;
      }
      break;
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
      // Removed before the open, so the VP8 or VP9 encoder keeps its own default tuning.
      av_dict_set(options, "tune", nullptr, 0);
      break;
    default:
      break;
  }
  static const AVPixelFormat kMjpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                         AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE};
  // For mjpeg the full-range formats replace the codec's own list, so plain YUV420P is not found
  // there and becomes YUVJ420P.
  const AVPixelFormat* formats = std::strcmp(codec->name, "mjpeg") == 0 ? kMjpeg : codec->pix_fmts;
  if (formats) {
    bool found = false;
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
      if (*f == c->pix_fmt) found = true;
    // Frames sent later must have the format settled here, which may differ from the one in the
    // stream parameters.
    if (!found) c->pix_fmt = formats[0];
  }
  // Comes after the switch because some codecs change the rate there; the time base then follows
  // the final rate.
  c->framerate = GetNearestFrameRate(codec, c->framerate);
  if (c->framerate.num > 0) c->time_base = av_inv_q(c->framerate);
  // Once crf has been turned into quantiser or quality settings it is taken out; for other codecs
  // it stays for the encoder to read.
  if (crfUsed) av_dict_set(options, "crf", nullptr, 0);
}

}  // namespace

// Cleans float samples in place before encoding: NaN and infinity become silence, and 1.7 becomes
// 1.0. The frame must already be in the encoder's format, since that decides how its bytes are
// read; integer and double formats are left untouched.
void SanitizeFloatSamples(AVFrame* frame, AVSampleFormat encoderFormat) {
  if (!frame || !frame->extended_data) return;
  auto clean = [](float* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      const float v = p[i];
      if (!std::isfinite(v)) p[i] = 0.0f;
      else if (v < -1.0f) p[i] = -1.0f;
      else if (v > 1.0f) p[i] = 1.0f;
    }
  };
  const int channels = frame->ch_layout.nb_channels;
  // Interleaved sound has one plane for all channels: 1024 stereo samples are 2048 floats.
  if (encoderFormat == AV_SAMPLE_FMT_FLT && frame->extended_data[0]) {
    clean(reinterpret_cast<float*>(frame->extended_data[0]), int64_t(frame->nb_samples) * channels);
  } else if (encoderFormat == AV_SAMPLE_FMT_FLTP) {
    // Planar sound has one plane per channel. extended_data also reaches the channels beyond the
    // eight that fit in data.
    for (int ch = 0; ch < channels; ++ch)
      if (frame->extended_data[ch])
        clean(reinterpret_cast<float*>(frame->extended_data[ch]), frame->nb_samples);
  }
}

MCEnCoderBase::MCEnCoderBase() = default;

MCEnCoderBase::~MCEnCoderBase() = default;

void MCEnCoderBase::KeepOptionsCopy(const AVDictionary* options) { optionsCopy_.CopyFrom(options); }

// Builds a context that is filled but not yet opened. `codec` may be null, as for a stream copy
// without an encoder, and `out` is set only on success.
int MCEnCoderBase::PrepareContext(const AVCodec* codec, const AVCodecParameters* parameters,
                                  AVRational timeBase, const AVCodecContext* decoder,
                                  ff::CodecContextPtr* out) {
  ff::CodecContextPtr c(avcodec_alloc_context3(codec));
  if (!c) return AVERROR(ENOMEM);
  const int ret = avcodec_parameters_to_context(c.get(), parameters);
  if (ret < 0) return ret;
  c->time_base = timeBase;
  if (timeBase.num > 0 && timeBase.den > 0) c->framerate = av_inv_q(timeBase);
  if (decoder) {
    c->chroma_sample_location = decoder->chroma_sample_location;
    if (c->codec_type == AVMEDIA_TYPE_SUBTITLE && decoder->subtitle_header &&
        decoder->subtitle_header_size > 0) {
      // The context frees its header with itself.
      c->subtitle_header = static_cast<uint8_t*>(av_mallocz(decoder->subtitle_header_size + 1));
      if (!c->subtitle_header) return AVERROR(ENOMEM);
      // The extra zeroed byte allocated above keeps the header terminated, while the stored size
      // leaves it out.
      std::memcpy(c->subtitle_header, decoder->subtitle_header, decoder->subtitle_header_size);
      c->subtitle_header_size = decoder->subtitle_header_size;
    }
  }
  *out = std::move(c);
  return 0;
}

void MCEnCoderBase::SetupCodecContext(AVCodecContext* context, AVDictionary** options) {
  switch (context->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      SetupAudio(context);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      // A DVB subtitle takes two packets, one to show it and one to clear it at its end.
      subtitlePassCount_ = context->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
      break;
    case AVMEDIA_TYPE_VIDEO:
      SetupVideo(context, options);
      break;
    default:
      break;
  }
}

int MCEnCoderBase::InitEnCoder(const AVCodecParameters* parameters, int timeBaseNum,
                               int timeBaseDen, AVDictionary** options,
                               const AVCodecContext* decoder) {
  ff::Dictionary own;
  AVDictionary** opts = options ? options : own.Address();
  int ret = 0;
  ff::CodecContextPtr c;
  const AVCodec* codec = parameters ? avcodec_find_encoder(parameters->codec_id) : nullptr;
  // libxvid is preferred for MPEG-4 when the FFmpeg build includes it; otherwise the encoder found
  // by id stays.
  if (codec && codec->id == AV_CODEC_ID_MPEG4) {
    if (const AVCodec* xvid = avcodec_find_encoder_by_name("libxvid")) codec = xvid;
  }
  if (!codec) {
    ret = AVERROR_ENCODER_NOT_FOUND;
  } else if (codec->type == AVMEDIA_TYPE_SUBTITLE && !subtitleBuffer_ &&
             !(subtitleBuffer_ = ff::BufferPtr(static_cast<uint8_t*>(av_malloc(kSubtitleBufferSize))))) {
    ret = AVERROR(ENOMEM);
  } else if ((ret = PrepareContext(codec, parameters, AVRational{timeBaseNum, timeBaseDen}, decoder,
                                   &c)) >= 0) {
    if (codec->type == AVMEDIA_TYPE_SUBTITLE) subtitleBufferSize_ = kSubtitleBufferSize;
    SetupCodecContext(c.get(), opts);
    // Copied before the open, which removes the entries the codec accepts.
    KeepOptionsCopy(*opts);
    ret = avcodec_open2(c.get(), codec, opts);
  }
  if (ret < 0) {
    MCSetError(error_, ret, kInitLocation);
    return ret;
  }
  context_ = std::move(c);
  return 0;
}

void MCEnCoderHw::SetupHwCodecContext(AVCodecContext* context, AVDictionary** options) {
  // The general setup goes first, so that the lines below can override it; for QSV they undo the
  // two B-frames that H.264 gets there.
  SetupCodecContext(context, options);
  TranslateHwEncoderOptions(context, options);
  if (EndsWith(context->codec->name, "qsv")) {
    context->has_b_frames = 0;
    context->max_b_frames = 0;
  }
}

int MCEnCoderHw::InitEnCoder(const AVCodecParameters* parameters, int timeBaseNum, int timeBaseDen,
                             AVDictionary** options, const AVCodecContext* decoder) {
  // Other media types, and codecs without a hardware encoder, get an empty list and take the base
  // class path.
  const std::vector<std::string> names =
      parameters && parameters->codec_type == AVMEDIA_TYPE_VIDEO
          ? GetHwEncoderNames(parameters->codec_id)
          : std::vector<std::string>{};
  if (names.empty())
    return MCEnCoderBase::InitEnCoder(parameters, timeBaseNum, timeBaseDen, options, decoder);
  ff::Dictionary own;
  AVDictionary** opts = options ? options : own.Address();
  ff::Dictionary start;
  start.CopyFrom(*opts);  // every candidate starts from the same options
  // The caller's options, set back to the start for each attempt.
  auto restart = [&] {
    const ff::Dictionary previous(std::exchange(*opts, nullptr));
    av_dict_copy(opts, start.Get(), 0);
  };
  for (const std::string& name : names) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) continue;
    ff::CodecContextPtr c;
    if (PrepareContext(codec, parameters, AVRational{timeBaseNum, timeBaseDen}, decoder, &c) < 0)
      continue;
    // -1 means the pixel format is unset, and the setup needs a real one to compute picture sizes.
    if (parameters->format == -1) c->pix_fmt = AV_PIX_FMT_YUV420P;
    restart();
    // Taken before the setup alters the options, whereas the base class copies them after its
    // setup.
    KeepOptionsCopy(*opts);
    SetupHwCodecContext(c.get(), opts);
    // The first encoder that opens wins. A failed candidate is not recorded in error_; its context
    // is freed and the next name is tried.
    if (avcodec_open2(c.get(), codec, opts) >= 0) {
      context_ = std::move(c);
      return 0;
    }
  }
  // The last attempt may have changed or used up options, so the software encoder also starts from
  // the original set.
  restart();
  return MCEnCoderBase::InitEnCoder(parameters, timeBaseNum, timeBaseDen, opts, decoder);
}

int MCEnCoderStreamCopy::InitEnCoder(const AVCodecParameters* parameters, int timeBaseNum,
                                     int timeBaseDen, AVDictionary** options,
                                     const AVCodecContext* decoder) {
  ff::Dictionary own;
  AVDictionary** opts = options ? options : own.Address();
  // A null codec is allowed here, since a stream can be copied without an encoder for it.
  // SetupCodecContext is not called, so its limits and defaults do not alter the copied
  // parameters.
  const AVCodec* codec = parameters ? avcodec_find_encoder(parameters->codec_id) : nullptr;
  ff::CodecContextPtr c;
  int ret = parameters ? PrepareContext(codec, parameters, AVRational{timeBaseNum, timeBaseDen},
                                        decoder, &c)
                       : AVERROR(EINVAL);
  // The context only describes the copied stream; it is opened only when an
  // encoder exists, as opening a generic context has nothing to do.
  if (ret >= 0 && codec) ret = avcodec_open2(c.get(), codec, opts);
  if (ret < 0) {
    MCSetError(error_, ret, kCopyLocation);
    return ret;
  }
  context_ = std::move(c);
  return 0;
}

// Takes over what it is given: the frame is released on each path, and a subtitle is moved out
// once accepted. A null frame, or one without data, starts the draining of an audio or video
// encoder.
int MCEnCoderBase::SendFrame(AVFrame* frame, ff::Subtitle* subtitle) {
  heldSubtitle_.Reset();
  hasHeldSubtitle_ = false;
  if (!context_) {
    if (frame) av_frame_unref(frame);
    return AVERROR(EINVAL);
  }
  const bool frameHasData = frame && frame->buf[0];
  // A frame must be later than the last accepted one: after pts 5, another 5 or a 4 is dropped.
  // AVERROR(EAGAIN) then tells the caller to carry on with the next.
  if (frameHasData && (frame->pts == AV_NOPTS_VALUE ||
                       (lastPts_ != AV_NOPTS_VALUE && frame->pts <= lastPts_))) {
    av_frame_unref(frame);
    return AVERROR(EAGAIN);
  }
  const AVSubtitle* sub = subtitle ? subtitle->Get() : nullptr;
  // Subtitles follow the same rule, but one without rectangles skips the check.
  if (sub && sub->num_rects > 0 &&
      (sub->pts == AV_NOPTS_VALUE || (lastPts_ != AV_NOPTS_VALUE && sub->pts <= lastPts_))) {
    if (frame) av_frame_unref(frame);
    return AVERROR(EAGAIN);
  }
  subtitlePass_ = 0;
  int ret = 0;
  if (context_->codec_type == AVMEDIA_TYPE_SUBTITLE) {
    if (subtitle) {
      // Nothing is encoded yet; EnCodeFrame works from this held copy, once per pass.
      heldSubtitle_ = std::move(*subtitle);
      hasHeldSubtitle_ = true;
      lastPts_ = heldSubtitle_->pts;
    }
  } else {
    AVFrame* send = frameHasData ? frame : nullptr;
    if (send) {
      // Clears the picture type left by the decoder, which would otherwise force the encoder's
      // choice, for example a key frame at each source key frame.
      send->pict_type = AV_PICTURE_TYPE_NONE;
      lastPts_ = send->pts;
      SanitizeFloatSamples(send, context_->sample_fmt);
    }
    ret = avcodec_send_frame(context_.get(), send);
  }
  if (frame) av_frame_unref(frame);
  if (ret != 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) MCSetError(error_, ret, kSendLocation);
  return ret;
}

int MCEnCoderBase::EnCodeFrame(AVPacket* packet) {
  av_packet_unref(packet);
  if (!context_) return AVERROR(EINVAL);
  const AVMediaType type = context_->codec_type;
  if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
    const int ret = avcodec_receive_packet(context_.get(), packet);
    if (ret != 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
      MCSetError(error_, ret, kEncodeLocation);
    return ret;
  }
  // Reached again after the last pass, this asks for the next subtitle.
  if (type != AVMEDIA_TYPE_SUBTITLE || subtitlePass_ >= subtitlePassCount_ ||
      !hasHeldSubtitle_ || !subtitleBuffer_)
    return AVERROR(EAGAIN);
  AVSubtitle& s = *heldSubtitle_.Get();
  // Done once, as the second pass uses the same subtitle. The start delay moves into the pts: pts
  // 2000000 with display from 500 to 3000 ms becomes pts 2500000 with an end of 2500 ms. An end
  // still open after that becomes 500 ms.
  if (subtitlePass_ == 0) {
    s.pts += int64_t(s.start_display_time) * 1000;
    s.end_display_time -= s.start_display_time;
    s.start_display_time = 0;
    if (s.end_display_time == UINT32_MAX) s.end_display_time = 500;
  }
  const unsigned rects = s.num_rects;
  // The second pass encodes an empty subtitle, which clears the screen.
  if (subtitlePass_ == 1) s.num_rects = 0;
  const int size = avcodec_encode_subtitle(context_.get(), subtitleBuffer_.get(), subtitleBufferSize_, &s);
  // Restored so that releasing the subtitle later frees its rectangles.
  s.num_rects = rects;
  if (size < 0) return AVERROR(EAGAIN);
  // The packet refers into the encoder's buffer, which outlives it.
  packet->data = subtitleBuffer_.get();
  // The next subtitle pass overwrites this buffer, so the packet has to be written or copied
  // before then.
  packet->size = size;
  packet->pts = av_rescale_q(s.pts, AV_TIME_BASE_Q, context_->time_base);
  packet->duration = av_rescale_q(s.end_display_time, AVRational{1, 1000}, context_->time_base);
  if (context_->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
    // The start is 0 by now, so the first packet keeps its pts and the second moves to the end:
    // with the numbers above and a 1/1000 time base, 2500 and 5000.
    const uint32_t t = subtitlePass_ == 0 ? s.start_display_time : s.end_display_time;
    packet->pts += av_rescale_q(t, AVRational{1, 1000}, context_->time_base);
  }
  // Subtitles are not reordered, so both times are equal.
  packet->dts = packet->pts;
  ++subtitlePass_;
  return 0;
}
