/*
 * Writes one output file through FFmpeg's muxing library. The calls must come in order:
 * InitOutputFmt creates the context, AddStream adds each stream, WriteHead opens the file, and
 * only then do WritePacket and WriteTrailer work. Called too early, they record AVERROR(EINVAL)
 * and return it. AddStream also bends sample rate, channels and time base to what certain
 * containers accept and hands the result back, so that the encoder can be set up to match. After a
 * failure, DiscardOutput closes the file and removes it if WriteHead had opened it.
 */
#include "convert/muxer.h"

#include <cstring>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/ffmpeg/encoder_caps.h"

namespace {

constexpr const char* kInitLocation = "MCMuxerBase::InitOutputFmt";
constexpr const char* kAddLocation = "MCMuxerBase::AddStream";
constexpr const char* kWriteLocation = "MCMuxerBase::WritePacket";
constexpr const char* kHeadLocation = "MCMuxerBase::WriteHead";
constexpr const char* kTrailerLocation = "MCMuxerBase::WriteTrailer";

bool Is(const AVFormatContext* c, const char* name) {
  return c && c->oformat && c->oformat->name && std::strcmp(c->oformat->name, name) == 0;
}

}  // namespace

bool MCOutputTakesTags(const std::string& outputPath, const std::string& container) {
  const AVOutputFormat* f =
      av_guess_format(container.empty() ? nullptr : container.c_str(), outputPath.c_str(), nullptr);
  // When no output format matches, the answer is that tags are not kept.
  if (!f || !f->name) return false;
  for (const char* raw : {"ac3", "eac3", "mp2", "amr", "adx", "g722", "gsm"})
    if (std::strcmp(f->name, raw) == 0) return false;
  return true;
}

MCMuxerBase::~MCMuxerBase() = default;

// The file is closed before it is removed, and a removal error is ignored. Clearing createdFile_
// keeps a second call from deleting a file that something else has since put at the same path.
void MCMuxerBase::DiscardOutput() {
  if (!context_) return;
  ff::CloseOutputFile(context_.get());
  if (createdFile_) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(path_), ec);
    createdFile_ = false;
  }
}

int MCMuxerBase::InitOutputFmt(const char* path, const char* formatName) {
  if (!path) {
    MCSetError(error_, AVERROR(EINVAL), kInitLocation);
    return AVERROR(EINVAL);
  }
  AVFormatContext* context = nullptr;
  int ret = avformat_alloc_output_context2(&context, nullptr, formatName, path);
  if (ret >= 0 && !context) ret = AVERROR(EINVAL);
  if (ret < 0) {
    MCSetError(error_, ret, kInitLocation);
    return ret;
  }
  // The context is replaced only on success, so a failed call leaves an earlier context and path
  // as they were.
  context_.reset(context);
  path_ = path;
  return 0;
}

// Starts from the codecs FFmpeg names for the format, then replaces some of them by extension. The
// comparison is with the format's whole extension list, so "ts,m2t,m2ts,mts" matches only as that
// exact string. Without a context all ids stay 0.
MCDefaultCodecs MCMuxerBase::GetDefaultCodecs() const {
  MCDefaultCodecs ids;
  if (!context_ || !context_->oformat) return ids;
  const AVOutputFormat* f = context_->oformat;
  ids.video = f->video_codec;
  ids.audio = f->audio_codec;
  if (f->subtitle_codec != AV_CODEC_ID_NONE) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(f->subtitle_codec);
    // A format names a single subtitle codec; its descriptor decides whether it fills the text or
    // the bitmap slot.
    if (d && (d->props & AV_CODEC_PROP_TEXT_SUB)) ids.textSubtitle = f->subtitle_codec;
    else ids.bitmapSubtitle = f->subtitle_codec;
  }
  const std::string ext = f->extensions ? f->extensions : "";
  if (ext == "avi" || ext == "flv" || ext == "wtv" || ext == "ts,m2t,m2ts,mts") ids.video = AV_CODEC_ID_H264;
  else if (ext == "rm,ra") ids.video = AV_CODEC_ID_RV20;
  else if (ext == "webm" || ext == "ogv") ids.video = AV_CODEC_ID_VP8;
  else if (ext == "asf,wmv,wma") ids.video = AV_CODEC_ID_MPEG4;
  if (ext == "mkv") ids.audio = AV_CODEC_ID_AAC;
  else if (ext == "webm") ids.audio = AV_CODEC_ID_VORBIS;
  if (ext == "mp4") {
    ids.textSubtitle = AV_CODEC_ID_MOV_TEXT;
    ids.bitmapSubtitle = AV_CODEC_ID_DVD_SUBTITLE;
  } else if (ext == "mkv") {
    ids.textSubtitle = AV_CODEC_ID_ASS;
    ids.bitmapSubtitle = AV_CODEC_ID_DVD_SUBTITLE;
  } else if (ext == "mov" || ext == "3gp") {
    // Only the text slot is set here and for webm; the bitmap slot keeps what the format itself
    // gave.
    ids.textSubtitle = AV_CODEC_ID_MOV_TEXT;
  } else if (ext == "webm") {
    ids.textSubtitle = AV_CODEC_ID_WEBVTT;
  }
  return ids;
}

int MCMuxerBase::AddStream(AVCodecParameters* parameters, AVRational* timeBase) {
  if (!context_ || !parameters || !timeBase) {
    MCSetError(error_, AVERROR(EINVAL), kAddLocation);
    return AVERROR(EINVAL);
  }
  AVStream* stream = avformat_new_stream(context_.get(), nullptr);
  if (!stream) {
    MCSetError(error_, AVERROR(ENOMEM), kAddLocation);
    return AVERROR(ENOMEM);
  }
  // The copy below would bring in the input container's codec tag, which may mean nothing in this
  // container. The new stream's own tag is put back afterwards, so the muxer can choose a fitting
  // one.
  const uint32_t tag = stream->codecpar->codec_tag;
  int ret = avcodec_parameters_copy(stream->codecpar, parameters);
  if (ret < 0) {
    MCSetError(error_, ret, kAddLocation);
    return ret;
  }
  stream->codecpar->codec_tag = tag;
  AVRational tb = *timeBase;
  AVCodecParameters* p = stream->codecpar;
  if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (Is(context_.get(), "mxf")) {
      // Only two time bases are used for MXF. The division is in whole numbers: 1001/30000 gives
      // 29 and so 1/30, while 1/50 gives 50 and so 1/60.
      tb = (tb.num > 0 && tb.den / tb.num <= 30) ? AVRational{1, 30} : AVRational{1, 60};
    } else if (SupportsAttachedPic(context_.get())) {
      stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    } else if (Is(context_.get(), "gif") && tb.num > 0 && tb.den > 0) {
      const double rate = double(tb.den) / tb.num;
      // GIF frame delays count hundredths of a second, so a rate above 100 is held to 1/100: 1/120
      // becomes 1/100, and 1/25 stays.
      tb = rate > 100 ? AVRational{1, 100} : av_make_q(tb.num, tb.den);
    }
  } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (Is(context_.get(), "flv") || Is(context_.get(), "swf")) {
      // Any other rate becomes 44100, so 48000 input must be resampled; the caller learns this
      // from the updated parameters.
      if (p->sample_rate != 11025 && p->sample_rate != 22050 && p->sample_rate != 44100)
        p->sample_rate = 44100;
      if (p->ch_layout.nb_channels > 2) {
        // The old layout is released first, because av_channel_layout_default overwrites it
        // without freeing a custom channel map.
        av_channel_layout_uninit(&p->ch_layout);
        av_channel_layout_default(&p->ch_layout, 2);
      }
    } else if (Is(context_.get(), "mxf")) {
      p->sample_rate = 48000;
    } else if (Is(context_.get(), "wtv")) {
      if (p->sample_rate < 44100) p->sample_rate = 44100;
    } else if (Is(context_.get(), "amv")) {
      p->sample_rate = 22050;
      av_channel_layout_uninit(&p->ch_layout);
      p->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    }
  }
  if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
    // The old channel fields of FFmpeg 5 must agree with the layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    p->channels = p->ch_layout.nb_channels;
    // The mask in the union is valid only for native order; other orders get 0.
    p->channel_layout = p->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? p->ch_layout.u.mask : 0;
#pragma GCC diagnostic pop
  }
  // This is only a request: avformat_write_header may choose another time base, so packets must be
  // rescaled to the one the stream has after the header.
  stream->time_base = tb;
  *timeBase = tb;
  // Hands the adjusted rate, layout and codec tag back to the caller.
  ret = avcodec_parameters_copy(parameters, stream->codecpar);
  if (ret < 0) {
    MCSetError(error_, ret, kAddLocation);
    return ret;
  }
  return stream->index;
}

int MCMuxerBase::WriteHead(AVDictionary* optionsIn) {
  // Taken over before the first check, so the early return consumes the options too.
  ff::Dictionary options(optionsIn);
  if (!context_) {
    MCSetError(error_, AVERROR(EINVAL), kHeadLocation);
    return AVERROR(EINVAL);
  }
  // ID3v2.3 for MP3 as players read it best; ADTS and AIFF carry their tags
  // only as ID3v2, which FFmpeg writes when asked.
  if (Is(context_.get(), "mp3")) options.Set("id3v2_version", "3");
  if (Is(context_.get(), "adts") || Is(context_.get(), "aiff")) options.Set("write_id3v2", "1");
  int ret = 0;
  // Formats with AVFMT_NOFILE do their own input and output and need no file opened here.
  if (!(context_->oformat->flags & AVFMT_NOFILE)) {
    ret = avio_open(&context_->pb, path_.c_str(), AVIO_FLAG_WRITE);
    // Set before the header is written, so a file whose header fails is still removed by
    // DiscardOutput. If the open itself fails it stays false, and a file already at that path is
    // left alone.
    if (ret >= 0) createdFile_ = true;
  }
  if (ret >= 0) ret = avformat_write_header(context_.get(), options.Address());
  // Success may be a positive value, so only negative codes count as failure.
  if (ret < 0) {
    MCSetError(error_, ret, kHeadLocation);
    return ret;
  }
  headerWritten_ = true;
  return 0;
}

int MCMuxerBase::WritePacket(AVPacket* packet) {
  // A null packet passes this check; FFmpeg takes it as a request to flush its interleaving queue.
  if (packet && packet->size > kMaxPacketBytes) {
    MCSetError(error_, AVERROR(ENOSPC), kWriteLocation);
    return AVERROR(ENOSPC);
  }
  if (!context_ || !headerWritten_) {
    MCSetError(error_, AVERROR(EINVAL), kWriteLocation);
    return AVERROR(EINVAL);
  }
  // FFmpeg takes over the packet's reference and leaves the packet blank, even on failure. A
  // packet refused by the checks above still belongs to the caller.
  const int ret = av_interleaved_write_frame(context_.get(), packet);
  if (ret != 0) MCSetError(error_, ret, kWriteLocation);
  return ret;
}

int MCMuxerBase::WriteTrailer() {
  if (!context_ || !headerWritten_) {
    MCSetError(error_, AVERROR(EINVAL), kTrailerLocation);
    return AVERROR(EINVAL);
  }
  // Also writes out the packets still waiting in the interleaving queue.
  const int ret = av_write_trailer(context_.get());
  if (ret != 0) {
    MCSetError(error_, ret, kTrailerLocation);
    return ret;
  }
  trailerWritten_ = true;
  return 0;
}
