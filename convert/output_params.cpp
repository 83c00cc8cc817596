/*
 * Turns a job and an input stream into the codec parameters, encoder options and time base of an
 * output stream, and carries tags across. BuildOutputCodecParameters picks the codec and hands
 * over to the video or audio part; subtitles need only size and time base. In each part the job's
 * explicit settings win over values taken from the input, and its free-form options are applied
 * last, replacing earlier entries with the same key. CopyOutputMetadata works on the muxer's
 * context, so it needs the output streams to exist already, and it changes the job's tag record.
 */
#include "convert/output_params.h"

#include <cstring>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "convert/demuxer.h"
#include "convert/mc_text_util.h"
#include "convert/muxer.h"
#include "platform/ffmpeg/encoder_caps.h"

namespace {

// ISO/IEC 11172-3 (MPEG-1) and 13818-3 (low sampling frequencies), kbit/s.
constexpr int kMp2Mpeg1[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kMp3Mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Used for both MP2 and MP3 at the low sample rates. Like the tables above it must stay in
// ascending order, since SmallestAtLeast takes the first fit.
constexpr int kLowRate[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Rounds up to a listed rate: 352 gives 384 from the MP2 table. Anything beyond the table gives
// its last entry, so 352 gives 320 from the MP3 table.
template <size_t N>
int SmallestAtLeast(const int (&table)[N], int64_t kbps) {
  for (int v : table)
    if (v >= kbps) return v;
  return table[N - 1];
}

// Codecs outside this list get no "crf" option, whatever quality the job asks for.
bool TakesCrf(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MPEG1VIDEO: case AV_CODEC_ID_MPEG2VIDEO: case AV_CODEC_ID_H263:
    case AV_CODEC_ID_RV20: case AV_CODEC_ID_MPEG4: case AV_CODEC_ID_FLV1: case AV_CODEC_ID_H264:
    case AV_CODEC_ID_THEORA: case AV_CODEC_ID_VP8: case AV_CODEC_ID_VP9: case AV_CODEC_ID_HEVC:
      return true;
    default:
      return false;
  }
}

void BuildVideo(const MCConvertParams& job, const AVStream* input, AVCodecParameters* p,
                AVDictionary** options, AVRational* timeBase) {
  const AVCodecParameters* in = input->codecpar;
  p->width = job.width > 0 ? job.width : in->width;
  p->height = job.height > 0 ? job.height : in->height;
  // YUV 4:2:0 shares one chroma sample between two columns and two rows, so odd sizes are rounded
  // down: 1279 becomes 1278. GIF keeps its exact size.
  if (p->codec_id != AV_CODEC_ID_GIF) {
    p->width &= ~1;
    p->height &= ~1;
  }
  p->chroma_location = in->chroma_location;
  p->format = AV_PIX_FMT_YUV420P;
  if (job.videoBitRate > 0) p->bit_rate = job.videoBitRate;
  const AVRational r = av_guess_frame_rate(nullptr, const_cast<AVStream*>(input), nullptr);
  const AVRational s = input->r_frame_rate;
  const bool rBelow = av_cmp_q(r, AVRational{1, 1}) < 0, sBelow = av_cmp_q(s, AVRational{1, 1}) < 0;
  const bool rAbove = av_cmp_q(r, AVRational{1, 1}) > 0, sAbove = av_cmp_q(s, AVRational{1, 1}) > 0;
  // When both rates lie on the same side of 1, r is taken as frames per second and inverted:
  // 30000/1001 gives a time base of 1001/30000. Otherwise r is used as it is. The lines below
  // override this in turn, so the last one that applies wins.
  AVRational tb = (rBelow && sBelow) || (rAbove && sAbove) ? av_inv_q(r) : r;
  // More than 240 frames per second is not believed, and 1/30 is used instead.
  if (r.den > 0 && double(r.num) / r.den > 240) tb = AVRational{1, 30};
  // Catches an unknown rate: 0/1 inverts to 1/0, whose zero denominator leads to 1/25.
  if (tb.num <= 0 || tb.den <= 0) tb = AVRational{1, 25};
  if (input->disposition & AV_DISPOSITION_ATTACHED_PIC) tb = AVRational{1, 25};
  // The job gives a rate and the time base is its inverse, so 30 and 1 become 1/30.
  if (job.frameRateNum != 0 && job.frameRateDen != 0) tb = AVRational{job.frameRateDen, job.frameRateNum};
  *timeBase = tb;
  // Quality 1 gives 17, 2 gives 23 and any higher value 29; a lower crf means better quality. At 0
  // no option is set.
  if (job.videoQuality > 0 && TakesCrf(p->codec_id))
    av_dict_set(options, "crf", job.videoQuality == 1 ? "17" : job.videoQuality == 2 ? "23" : "29", 0);
  if (p->codec_id == AV_CODEC_ID_GIF && job.avSettings.gifPal8Select)
    av_dict_set(options, "pal8select", "1", 0);
  for (const auto& [k, v] : job.videoOptions) av_dict_set(options, k.c_str(), v.c_str(), 0);
}

}  // namespace

int BuildAudioCodecParameters(const MCConvertParams& job, const AVStream* input,
                              AVCodecParameters* p, AVDictionary** options, AVRational* timeBase) {
  const AVCodecParameters* in = input->codecpar;
  p->format = in->format;
  int rate = job.sampleRate > 0 ? job.sampleRate : in->sample_rate;
  int64_t bitRate = 0;
  if (job.audioBitRate > 0) {
    // The job counts in kbit/s and may carry a fraction: 128.5 becomes 128500.
    bitRate = static_cast<int64_t>(job.audioBitRate * 1000);
  } else {
    if (rate < 8000) rate = 8000;
    // The default bit rate grows with the sample rate in whole steps of 2000 Hz: 44100 gives 22 *
    // 16000 = 352000. From that, Vorbis takes a third, 117333, and Opus half, 176000.
    const int64_t v = int64_t(rate / 2000) * 16000;
    const AVCodecID id = p->codec_id;
    if (id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3) {
      const bool mpeg1 = rate == 44100 || rate == 48000 || rate == 32000;
      const bool low = rate == 22050 || rate == 24000 || rate == 16000;
      // Rates outside both groups become 44100, but v still comes from the old rate: 11025 gives 5
      // * 16000 = 80000, so the stream gets 44100 Hz at 80 kbit/s.
      if (!mpeg1 && !low) rate = 44100;
      const int kbps = low ? SmallestAtLeast(kLowRate, v / 1000)
                           : id == AV_CODEC_ID_MP2 ? SmallestAtLeast(kMp2Mpeg1, v / 1000)
                                                   : SmallestAtLeast(kMp3Mpeg1, v / 1000);
      bitRate = int64_t(kbps) * 1000;
    } else if (id == AV_CODEC_ID_VORBIS) {
      bitRate = v / 3;
    } else if (id == AV_CODEC_ID_OPUS) {
      bitRate = v / 2;
    } else {
      bitRate = v;
    }
  }
  int channels = job.channels > 0 ? job.channels : in->ch_layout.nb_channels;
  if (job.audioBitRate > 0) ClampAudioParams(p->codec_id, bitRate, rate, channels);
  // Keeps the default layout below from being asked for zero channels.
  if (channels < 1) channels = 1;
  p->sample_rate = rate;
  p->bit_rate = bitRate;
  av_channel_layout_uninit(&p->ch_layout);
  av_channel_layout_default(&p->ch_layout, channels);
  if (p->codec_id == AV_CODEC_ID_FLAC && job.flacCompression != 0) {
    av_dict_set(options, "compression_level", std::to_string(job.flacCompression).c_str(), 0);
  } else if (p->codec_id == AV_CODEC_ID_VORBIS && job.vorbisQuality != 0) {
    // A quality of 5 is passed as 590. The encoder heeds global_quality only with the qscale flag,
    // which is appended so that flags already in the dictionary remain.
    av_dict_set(options, "global_quality", std::to_string(job.vorbisQuality * 118).c_str(), 0);
    av_dict_set(options, "flags", "+qscale", AV_DICT_APPEND);
  }
  *timeBase = AVRational{1, rate};
  for (const auto& [k, v] : job.audioOptions) av_dict_set(options, k.c_str(), v.c_str(), 0);
  return 0;
}

int BuildOutputCodecParameters(const MCConvertParams& job, int defaultCodecId,
                               const AVStream* input, MCOutputCodecParameters* out) {
  if (!input || !out) return AVERROR(EINVAL);
  const AVMediaType type = input->codecpar->codec_type;
  // Job codec ids are indexed by media type; a type outside 0 to 3, such as unknown (-1), falls
  // through to the default id.
  int id = (type >= 0 && type < 4) ? job.codecIds[type] : 0;
  if (id == 0) id = defaultCodecId;
  const AVCodec* codec = avcodec_find_encoder(AVCodecID(id));
  // A codec that FFmpeg can only decode is accepted when it equals the input's, as a stream copied
  // without encoding needs no encoder.
  if (!codec && id == input->codecpar->codec_id) codec = avcodec_find_decoder(AVCodecID(id));
  // Also refuses an id of another kind, such as an audio codec for a video stream.
  if (!codec || codec->type != type) return AVERROR(EINVAL);
  ff::CodecParametersPtr parameters(avcodec_parameters_alloc());
  if (!parameters) return AVERROR(ENOMEM);
  AVCodecParameters* p = parameters.get();
  p->codec_id = AVCodecID(id);
  p->codec_type = codec->type;
  ff::Dictionary options;
  AVRational tb{0, 1};
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      BuildVideo(job, input, p, options.Address(), &tb);
      break;
    case AVMEDIA_TYPE_AUDIO:
      BuildAudioCodecParameters(job, input, p, options.Address(), &tb);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      p->width = input->codecpar->width;
      p->height = input->codecpar->height;
      tb = input->time_base;
      break;
    default:
      break;
  }
  // `out` is filled only here, so on every failure above it is left untouched.
  out->parameters = std::move(parameters);
  out->options = std::move(options);
  out->timeBase = tb;
  return 0;
}

int CopyOutputMetadata(MCConvertParams& job, const MCDeMuxerBase& demuxer, MCMuxerBase& muxer) {
  const AVFormatContext* ic = demuxer.FormatContext();
  AVFormatContext* oc = muxer.Context();
  if (!ic || !oc) return AVERROR(EINVAL);
  const bool oggInput = ic->iformat && std::strcmp(ic->iformat->name, "ogg") == 0;
  const int bestAudio = demuxer.BestAudio();
  const AVStream* inAudio =
      bestAudio >= 0 && bestAudio < int(ic->nb_streams) ? ic->streams[bestAudio] : nullptr;
  // FFmpeg reports an Ogg file's comments on the stream and not on the container, so the best
  // audio stream serves as the source.
  const AVDictionary* source = oggInput && inAudio ? inAudio->metadata : ic->metadata;
  job.tags.MergeDictionary(source, false);
  // The input's format names decide the year key; the output's container
  // takes the year under its own key (the record keeps the format names
  // the caller gave, from the probe of the same file).
  const ff::DictPtr tags = job.tags.ToDictionary(UsesUtf8Tags(MCUtf8ToWide(muxer.Path())));
  AVStream* outAudio = nullptr;
  // Only the first audio stream of the output receives stream tags.
  for (unsigned i = 0; i < oc->nb_streams; ++i)
    if (oc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      outAudio = oc->streams[i];
      break;
    }
  int ret = av_dict_copy(&oc->metadata, tags.get(), 0);
  if (oggInput && outAudio) ret = av_dict_copy(&outAudio->metadata, tags.get(), 0);
  // Runs after the job's tags are in place and does not overwrite, so the input stream's tags only
  // fill in missing keys.
  if (outAudio && inAudio) ret = av_dict_copy(&outAudio->metadata, inAudio->metadata, AV_DICT_DONT_OVERWRITE);
  // A tag the record clears does not come back with the stream's own tags.
  for (const auto& [key, value] : job.tags.tags)
    if (value.empty() && outAudio) av_dict_set(&outAudio->metadata, MCWideToUtf8(key).c_str(), nullptr, 0);
  return ret;
}
