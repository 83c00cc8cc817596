// Stream set-up of the state machine: which input streams are carried, which
// are copied and which re-encoded, how subtitles are routed, and the
// converters and effect list.
#include <climits>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include "convert/image_convert_base.h"
#include "convert/mc_text_util.h"
#include "convert/output_params.h"
#include "convert/state_machine.h"
#include "platform/effects/effect_arg_ptr.h"
#include "platform/ffmpeg/encoder_caps.h"

namespace {

bool KindEnabled(const MCConvertParams& job, int kind) {
  switch (kind) {
    case AVMEDIA_TYPE_VIDEO: return job.enableVideo;
    case AVMEDIA_TYPE_AUDIO: return job.enableAudio;
    case AVMEDIA_TYPE_SUBTITLE: return job.enableSubtitle;
    default: return false;
  }
}

// True when the picture stays as it is. A copied stream does not pass the image converter, so one
// setting off its neutral value forces re-encoding. A cropX of -1 stands for no crop, and a
// subtitle source to burn in counts as a change.
bool NeutralVideo(const MCExtendedSettings& ext) {
  const MCAudioVideoSettings& s = ext.settings;
  return s.speed == 1.0 && s.contrast == 1.0 && s.brightness == 0.0 && s.saturation == 1.0 &&
         s.colorBalance[0] == 0 && s.colorBalance[1] == 0 && s.colorBalance[2] == 0 &&
         !s.extraVideoSwitch && s.cropX == -1 && s.rotation == 0 && s.subtitleFile.empty() &&
         ext.burnSubtitleSource.empty() && s.filterSnippet.Text().empty();
}

// Some demuxers (WAV, WMA, AU, AIFF) leave the layout unspecified; it then
// stands for any layout of the same channel count, so that such files are
// copied rather than re-encoded.
bool SameLayout(const AVChannelLayout& a, const AVChannelLayout& b) {
  if (a.nb_channels != b.nb_channels) return false;
  if (a.order == AV_CHANNEL_ORDER_UNSPEC || b.order == AV_CHANNEL_ORDER_UNSPEC) return true;
  return av_channel_layout_compare(&a, &b) == 0;
}

// The size of a picture `width` x `height` shown turned by `degrees`; false
// when no picture can be that size (FFmpeg's own limit for an image).
bool TurnedSize(double width, double height, int degrees, int* turnedWidth, int* turnedHeight) {
  // The box around the turned picture: 1920x1080 at 90 degrees gives 1080x1920, and 100x100 at 45
  // degrees gives 141.4, cut to 141.
  const double a = degrees * M_PI / 180.0;
  const double h = std::fabs(std::cos(a) * height) + std::fabs(std::sin(a) * width);
  const double w = std::fabs(std::sin(a) * height) + std::fabs(std::cos(a) * width);
  // The negated test makes NaN fail as well. It comes before the casts, since a double outside the
  // integer range has no defined conversion. On failure the outputs stay untouched and SetupKind
  // uses the coded size.
  if (!(w >= 1 && h >= 1 && w <= INT_MAX && h <= INT_MAX)) return false;
  if (av_image_check_size(static_cast<unsigned>(w), static_cast<unsigned>(h), 0, nullptr) < 0) return false;
  *turnedWidth = static_cast<int>(w);
  *turnedHeight = static_cast<int>(h);
  return true;
}

// A stream is copied only when the compared properties stay the same and no setting has to be
// applied; subtitles are not copied. For video the output time base must be the inverse of the
// frame rate, 1/25 for 25/1, and a rate of 0 is ruled out before inverting.
bool DecideCopy(const MCConvertParams& job, const MCExtendedSettings& ext, const AVStream* in,
                const AVCodecParameters* out, AVRational outTimeBase, AVRational rate) {
  if (!job.allowStreamCopy || !out) return false;
  const AVCodecParameters* p = in->codecpar;
  if (out->codec_type == AVMEDIA_TYPE_VIDEO)
    return out->codec_id == p->codec_id && out->width == p->width && out->height == p->height &&
           rate.num > 0 && av_cmp_q(outTimeBase, av_inv_q(rate)) == 0 && NeutralVideo(ext);
  // A speed or effect list is applied by the audio converter, which a copied
  // stream does not have: such audio is re-encoded so that it follows the video.
  if (out->codec_type == AVMEDIA_TYPE_AUDIO)
    return out->codec_id == p->codec_id && out->sample_rate == p->sample_rate &&
           SameLayout(out->ch_layout, p->ch_layout) && ext.settings.mixFile.empty() &&
           ext.settings.volume == 1.0 && ext.settings.speed == 1.0 && ext.settings.effects.empty();
  return false;
}

// Stream parameters for a copied stream: the input's, in the chosen time
// base, without the codec tag of the input's container.
int CopyStreamParameters(int kind, const AVCodecParameters* in, AVRational timeBase, AVStream* out) {
  ff::CodecContextPtr scratch(avcodec_alloc_context3(nullptr));
  if (!scratch) return AVERROR(ENOMEM);
  const int ret = avcodec_parameters_to_context(scratch.get(), in);
  if (ret < 0) return ret;
  scratch->time_base = timeBase;
  // These frame sizes are cleared to 0, meaning unknown, so that the output does not claim a fixed
  // one. MP3 with another value keeps it.
  if (kind == AVMEDIA_TYPE_AUDIO &&
      ((in->codec_id == AV_CODEC_ID_MP3 &&
        (scratch->frame_size == 1 || scratch->frame_size == 576 || scratch->frame_size == 1152)) ||
       in->codec_id == AV_CODEC_ID_AC3))
    scratch->frame_size = 0;
  const int copied = avcodec_parameters_from_context(out->codecpar, scratch.get());
  // Cleared after the copy above, which brings the input's tag along. With 0 the muxer can pick
  // one that suits its own container.
  out->codecpar->codec_tag = 0;
  return copied;
}

}  // namespace

// Opens both ends, picks the streams, routes the subtitles and then adds the kinds. ext is also an
// output, as SetupConverters reads the burn-in source and rotation left in it. When opening fails,
// only the code is returned and StateError looks for the text in the components.
int MCStateMachine::SetupStreams(MCExtendedSettings& ext) {
  int ret = demuxer->InitDeMuxer(inputPath.c_str(), nullptr);
  if (ret < 0) return ret;
  fileSize = MCGetFileSize(MCUtf8ToWide(inputPath));
  ret = muxer->InitOutputFmt(outputPath.c_str(), job.container.empty() ? nullptr : job.container.c_str());
  if (ret < 0) return ret;
  MCDefaultCodecs ids = muxer->GetDefaultCodecs();
  AVFormatContext* ic = demuxer->FormatContext();

  // A negative index asks for the best stream, and the choice is written back to the job. An index
  // still out of range below leaves inStreams null, so the kind is skipped.
  if (job.streamIndex[AVMEDIA_TYPE_VIDEO] < 0) job.streamIndex[AVMEDIA_TYPE_VIDEO] = demuxer->BestVideo();
  if (job.streamIndex[AVMEDIA_TYPE_AUDIO] < 0) job.streamIndex[AVMEDIA_TYPE_AUDIO] = demuxer->BestAudio();
  if (job.streamIndex[AVMEDIA_TYPE_SUBTITLE] < 0)
    job.streamIndex[AVMEDIA_TYPE_SUBTITLE] = demuxer->BestSubtitle();
  if (job.noSubtitleOutput) ids.textSubtitle = ids.bitmapSubtitle = 0;
  for (int k : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
    const int index = job.streamIndex[k];
    inStreams[k] = index >= 0 && index < int(ic->nb_streams) ? ic->streams[index] : nullptr;
  }

  AVStream* subIn = inStreams[AVMEDIA_TYPE_SUBTITLE];
  if (subIn && job.enableSubtitle) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(subIn->codecpar->codec_id);
    int wanted = 0;
    if (d && (d->props & AV_CODEC_PROP_TEXT_SUB)) {
      ids.bitmapSubtitle = 0;
      wanted = ids.textSubtitle;
    } else {
      // The pass table reads only textSubtitle, so the bitmap codec is moved there.
      ids.textSubtitle = ids.bitmapSubtitle;
      wanted = ids.bitmapSubtitle;
    }
    // A turned or cropped picture, or an output without a fitting codec, gets its subtitles drawn
    // into the video. This must precede the passes, because a burn-in source makes NeutralVideo
    // false and so prevents a video copy.
    if (ext.settings.rotation != 0 || ext.settings.cropX != -1 || wanted == 0) {
      ids.textSubtitle = ids.bitmapSubtitle = 0;
      ext.burnSubtitleSource = inputPath;
    }
  }
  if (ic->start_time != AV_NOPTS_VALUE) startTime = ic->start_time;

  // Position and kind differ: subtitles are at position 2 but have media type 3. codecIds is
  // indexed by position, the stream arrays by kind.
  const struct {
    int kind;
    int defaultId;
  } passes[3] = {{AVMEDIA_TYPE_VIDEO, ids.video},
                 {AVMEDIA_TYPE_AUDIO, ids.audio},
                 {AVMEDIA_TYPE_SUBTITLE, ids.textSubtitle}};
  for (int pos = 0; pos < 3; ++pos) {
    ret = SetupKind(ext, passes[pos].kind, pos, passes[pos].defaultId);
    if (ret < 0) return ret;
    // A stream the muxer refuses is not a failure: the output carries the
    // kinds added before it, and no later kind is tried (for the tag task the
    // output then differs from its input, which it checks before replacing).
    if (ret == kStreamRefused) break;
  }

  AVStream* vin = inStreams[AVMEDIA_TYPE_VIDEO];
  AVStream* vout = outStreams[AVMEDIA_TYPE_VIDEO];
  // Re-encoded video has its rotation handed to the image converter; a copy needs the display
  // matrix, or it would be shown unturned.
  if (streamCopy[AVMEDIA_TYPE_VIDEO] && vin && vout) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(vin, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size > 0) {
      if (uint8_t* dst = av_stream_new_side_data(vout, AV_PKT_DATA_DISPLAYMATRIX, size))
        std::memcpy(dst, matrix, size);
    }
  }
  ret = CopyOutputMetadata(job, *demuxer, *muxer);
  if (ret < 0) MCSetError(error, ret, "MCStateMachine::SetupStreams");
  return ret;
}

// Returns 0 both when the kind was added and when it was passed over; outStreams[k] tells them
// apart. kStreamRefused means the muxer took no stream, and other negative values end the set-up.
int MCStateMachine::SetupKind(MCExtendedSettings& ext, int k, int pos, int defaultId) {
  AVStream* st = inStreams[k];
  if (!st || defaultId == 0 || !KindEnabled(job, k)) return 0;
  AVFormatContext* ic = demuxer->FormatContext();
  AVCodecParameters* inPar = st->codecpar;
  const AVRational guessed = av_guess_frame_rate(ic, st, nullptr);
  // Below one frame per second, as with 1/2 or 0/1, timestamp repair is switched off for the whole
  // job, audio included.
  if (k == AVMEDIA_TYPE_VIDEO && guessed.num < guessed.den) job.fixTimestamps = 0;
  // A stream that cannot be decoded is passed over rather than failing the job. The trial is
  // spared when copying is allowed and the codec is already the requested one.
  if (!(job.allowStreamCopy && int(inPar->codec_id) == job.codecIds[pos])) {
    MCDeCoderBase trial;
    if (trial.InitDeCoder(inPar, st->time_base, nullptr) < 0) return 0;
  }
  if (k == AVMEDIA_TYPE_VIDEO) {
    if (inPar->width == 0 || inPar->height == 0) return 0;
    ext.inputRotation = static_cast<int>(GetStreamRotation(st));
    // If either side is missing, both come from the shape as displayed: 720x576 with 16:15 pixels
    // has a ratio of 4:3, so the width becomes 768. Turned by 90 degrees that is 576x768.
    if (job.width < 1 || job.height < 1) {
      AVRational sar = inPar->sample_aspect_ratio;
      // As FFmpeg's decoders do, an aspect ratio no picture of this size can
      // be shown at (a damaged cover's 1073741825:1) is left out.
      if (sar.num <= 0 || sar.den <= 0 || av_image_check_sar(inPar->width, inPar->height, sar) < 0)
        sar = AVRational{1, 1};
      const AVRational dar = av_mul_q(sar, AVRational{inPar->width, inPar->height});
      const int64_t w = dar.den ? int64_t(inPar->height) * dar.num / dar.den : inPar->width;
      if (!TurnedSize(static_cast<double>(w), inPar->height, ext.inputRotation + ext.settings.rotation,
                      &job.width, &job.height)) {
        job.width = inPar->width;
        job.height = inPar->height;
      }
    }
  }
  MCOutputCodecParameters o;
  int ret = BuildOutputCodecParameters(job, defaultId, st, &o);
  if (ret < 0) {
    MCSetError(error, ret, "MCStateMachine::SetupStreams");
    return ret;
  }
  const AVRational rate = SanitizeFrameRate(st, guessed);
  AVRational tb = o.timeBase;
  const int index = muxer->AddStream(o.parameters.get(), &tb);
  if (index < 0) return kStreamRefused;
  AVStream* out = muxer->Context()->streams[index];
  streamCopy[k] = DecideCopy(job, ext, st, o.parameters.get(), tb, rate);
  outStreams[k] = out;
  const bool globalHeader = muxer->Context()->oformat->flags & AVFMT_GLOBALHEADER;
  // Without global headers, H.264 and HEVC carry their parameter sets in the stream itself. Even a
  // copy then gets a decoder and a copying encoder, whose context supplies the stream parameters;
  // SetupConverters adds the filter.
  const bool annexB = !globalHeader && (o.parameters->codec_id == AV_CODEC_ID_H264 ||
                                        o.parameters->codec_id == AV_CODEC_ID_HEVC);
  if (!streamCopy[k] || annexB) {
    decoders[k] = std::make_unique<MCDeCoderBase>();
    ret = decoders[k]->InitDeCoder(inPar, st->time_base, nullptr);
    if (ret < 0) return ret;
    if (k == AVMEDIA_TYPE_VIDEO) decoders[k]->Context()->framerate = rate;
    if (streamCopy[k]) encoders[k] = std::make_unique<MCEnCoderStreamCopy>();
    else if (job.useHwEncoder) encoders[k] = std::make_unique<MCEnCoderHw>();
    else encoders[k] = std::make_unique<MCEnCoderBase>();
    // Appending keeps flags that are already set. This must precede InitEnCoder, which is given
    // the options.
    if (globalHeader) o.options.Set("flags", "+global_header", AV_DICT_APPEND);
    ret = encoders[k]->InitEnCoder(o.parameters.get(), tb.num, tb.den, o.options.Address(),
                                   decoders[k]->Context());
    if (ret < 0) return ret;
    CopyCodecContextToStream(out, encoders[k]->Context());
  } else if ((ret = CopyStreamParameters(k, inPar, tb, out)) < 0) {
    MCSetError(error, ret, "MCStateMachine::SetupStreams");
    return ret;
  }
  // The earliest carried stream sets the zero point: with 1400000 for container and video and
  // 1380000 for audio, the offset puts audio at 0 and video at 20000. An unknown start counts as 0
  // and pulls a positive startTime down to it.
  const int64_t streamStart =
      st->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
  if (streamStart < startTime) startTime = streamStart;
  return 0;
}

// Makes each AMV audio packet span one video frame. At 22050 Hz and a time base of 1/16, d is
// 62500 and s is 1378; rounded up to even, halved and with 8 added, the block is 697 bytes. It has
// to run before the header is written.
int MCStateMachine::SetupAmvAudio() {
  AVFormatContext* oc = muxer ? muxer->Context() : nullptr;
  AVStream* a = outStreams[AVMEDIA_TYPE_AUDIO];
  AVStream* v = outStreams[AVMEDIA_TYPE_VIDEO];
  if (!oc || std::strcmp(oc->oformat->name, "amv") != 0 || !a || !v) return 0;
  const int64_t d = av_rescale_q(1, v->time_base, AVRational{1, 1000000});
  const int s = static_cast<int>(av_rescale(a->codecpar->sample_rate, d, 1000000));
  a->codecpar->block_align = ((s + 1) & ~1) / 2 + 8;
  a->codecpar->frame_size = s;
  if (encoders[AVMEDIA_TYPE_AUDIO] && encoders[AVMEDIA_TYPE_AUDIO]->Context()) {
    encoders[AVMEDIA_TYPE_AUDIO]->Context()->block_align = a->codecpar->block_align;
    encoders[AVMEDIA_TYPE_AUDIO]->Context()->frame_size = s;
  }
  return 0;
}

void MCStateMachine::BuildEffectList(const MCExtendedSettings& ext, MCAudioConvertArgs* args) {
  const MCAudioVideoSettings& s = ext.settings;
  args->mixFile = s.mixFile;
  args->speed = s.speed;
  args->mixStart = s.mixStart;
  args->mixEnd = s.mixEnd;
  args->volume = s.volume;
  args->mixVolume = s.mixVolume;
  args->effects = s.effects;
  auto append = [args](int type, auto&& fill) {
    const EffectArgPtr temp = MakeEffectArg();
    fill(temp.get());
    args->effects.Append(type, temp.get());
  };
  // A speed effect already in the list wins, or the speed would be applied twice.
  if (s.speed != 1.0 && !args->effects.HasType(AE_EFFECT_SPEED))
    append(AE_EFFECT_SPEED, [&](IAEArg* a) { a->SetFloat(QAE::kArgSpeedRatio, float(s.speed)); });
  if (s.volume != 1.0)
    append(AE_EFFECT_VOLUME, [&](IAEArg* a) { a->SetFloat(QAE::kArgVolumeRatio, float(s.volume)); });
  if (!s.mixFile.empty())
    append(AE_EFFECT_BGMIX, [&](IAEArg* a) {
      a->SetBool(QAE::kArgMixRepeat, true);
      a->SetString(QAE::kArgMixFileName, s.mixFile.c_str());
      a->SetInt64(QAE::kArgMixStart, s.mixStart);
      a->SetInt64(QAE::kArgMixNmb, s.mixEnd - s.mixStart);
      // The mixed-in volume is given in percent, 0.5 becoming 50, against a fixed 100 for the
      // source.
      a->SetInt(QAE::kArgMixVolumeDst, static_cast<int>(s.mixVolume * 100));
      a->SetInt(QAE::kArgMixVolumeSrc, 100);
    });
}

int MCStateMachine::SetupConverters(MCExtendedSettings& ext) {
  MCAudioConvertArgs audioArgs;
  BuildEffectList(ext, &audioArgs);
  AVFormatContext* oc = muxer->Context();
  const bool globalHeader = oc->oformat->flags & AVFMT_GLOBALHEADER;
  if (AVStream* vout = outStreams[AVMEDIA_TYPE_VIDEO]) {
    const AVStream* subIn = inStreams[AVMEDIA_TYPE_SUBTITLE];
    // Catches subtitles left without an output stream, for instance when the muxer refused them.
    // It matters only for re-encoded video, since a copy has no image converter to draw them.
    if (subIn && !outStreams[AVMEDIA_TYPE_SUBTITLE] && job.enableSubtitle &&
        avcodec_find_decoder(subIn->codecpar->codec_id))
      ext.burnSubtitleSource = inputPath;
    if (!streamCopy[AVMEDIA_TYPE_VIDEO]) {
      AVCodecContext* enc = encoders[AVMEDIA_TYPE_VIDEO]->Context();
      ext.gifPalette = enc->codec_id == AV_CODEC_ID_GIF && enc->pix_fmt == AV_PIX_FMT_PAL8;
      auto converter = std::make_unique<MCImageConvertBase>(MCImageConvertArgsFrom(
          ext.settings, ext.inputRotation, ext.gifPalette != 0, ext.burnSubtitleSource));
      const int ret = converter->Init(decoders[AVMEDIA_TYPE_VIDEO]->Context(), enc, -1);
      // Stored before the result is checked, because SetFailed is given a pointer into the
      // converter, which StateError reads later.
      imageConverter = std::move(converter);
      if (ret != 0) {
        SetFailed(&imageConverter->Error());
        return ret;
      }
    } else if (!globalHeader) {
      // Copied H.264 or HEVC may be length-prefixed where the output expects start codes. StateMux
      // decides from the packets whether the filter is used.
      const AVStream* vin = inStreams[AVMEDIA_TYPE_VIDEO];
      const char* name = vin->codecpar->codec_id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                         : vin->codecpar->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                                       : nullptr;
      if (name) {
        const AVBitStreamFilter* f = av_bsf_get_by_name(name);
        AVBSFContext* bsf = nullptr;
        int ret = f ? av_bsf_alloc(f, &bsf) : AVERROR_BSF_NOT_FOUND;
        // When allocation fails bsf is null, and the ret checks below keep it from being used.
        bitstreamFilters[AVMEDIA_TYPE_VIDEO].reset(bsf);
        if (ret >= 0) ret = avcodec_parameters_copy(bsf->par_in, vin->codecpar);
        if (ret >= 0) ret = avcodec_parameters_copy(bsf->par_out, vout->codecpar);
        if (ret >= 0) {
          // Set before av_bsf_init, which reads the input side. StateDeMux has already rescaled
          // the packets to this time base.
          bsf->time_base_in = vout->time_base;
          bsf->time_base_out = vout->time_base;
          ret = av_bsf_init(bsf);
        }
        if (ret < 0) {
          MCSetError(error, ret, "MCStateMachine::SetupConverters");
          return ret;
        }
      }
    }
  }
  if (outStreams[AVMEDIA_TYPE_AUDIO] && !streamCopy[AVMEDIA_TYPE_AUDIO]) {
    auto converter = std::make_unique<MCAudioConvertBase>(audioArgs);
    const int ret = converter->Init(decoders[AVMEDIA_TYPE_AUDIO]->Context(),
                                    encoders[AVMEDIA_TYPE_AUDIO]->Context(), -1);
    if (job.fillAudioGaps) converter->SetFillGaps(true);
    // Kept even when Init failed, so that StateError can find the text in its error record.
    audioConverter = std::move(converter);
    if (ret != 0) return ret;
  }
  return 0;
}
