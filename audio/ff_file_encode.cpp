#include "audio/ff_file_encode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/arg_output.h"
#include "audio/ff_mp4_rewrite.h"
#include "audio/format_catalog.h"
#include "foundation/app_paths.h"
#include "foundation/file_util.h"
#include "foundation/text_codec.h"
#include "platform/ffmpeg/encoder_caps.h"
#include "platform/os/debug_output.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// FFmpeg's lambda per quality unit (FF_QP2LAMBDA): libvorbis reads the level
// back as global_quality / 118 / 10.
constexpr int kQualityScale = 118;
// Frames handed to encoders that take any size (the PCM ones).
constexpr int kPcmFrameSize = 1024;
// Room beyond the fragmented file's size that its rewrite needs (the index).
constexpr uint64_t kRewriteSpare = 4 << 20;

void Log(const std::string& what, int code) {
  OutputDebugStringA(("CqFFFileEncode: " + what + ": " + ff::ErrorText(code) + "\n").c_str());
}

bool IsOneOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// NaN and infinities become silence; everything is held within full scale.
void SanitizeFloatSamples(AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  auto clean = [](float* p, int n) {
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(p[i])) p[i] = 0.0f;
      else if (p[i] < -1.0f) p[i] = -1.0f;
      else if (p[i] > 1.0f) p[i] = 1.0f;
    }
  };
  if (frame->format == AV_SAMPLE_FMT_FLT) {
    clean(reinterpret_cast<float*>(frame->extended_data[0]), frame->nb_samples * channels);
  } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
    for (int c = 0; c < channels; ++c)
      clean(reinterpret_cast<float*>(frame->extended_data[c]), frame->nb_samples);
  }
}

}  // namespace

void SetEncoderArgs(CqFFFileEncode& encoder, const CArgOutput& settings) {
  encoder.sampleRate = settings.sampleRate;
  encoder.channels = settings.channels;
  const bool level = settings.formatId == FILE_TYPE_OGG || settings.formatId == FILE_TYPE_FLAC;
  const double value = level ? settings.quality : settings.quality * 1000;
  // Truncated; held to what the member holds (a cast out of range is undefined).
  encoder.bitRate =
      std::isfinite(value) ? static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0)) : 0;

  encoder.tags.clear();
  encoder.tags[L"ARTIST"] = settings.id3Artist;
  encoder.tags[L"GENRE"] = settings.id3Genre;
  encoder.tags[L"TITLE"] = settings.id3Title;
  encoder.tags[L"ALBUM"] = settings.id3Album;
  if (settings.formatId == FILE_TYPE_MP3) encoder.tags[L"TYER"] = settings.id3Year;
  if (settings.formatId == FILE_TYPE_WMA) encoder.tags[L"WM/YEAR"] = settings.id3Year;
  else encoder.tags[L"DATE"] = settings.id3Year;
}

int PickSupportedValue(const std::vector<int>& supported, int wish) {
  if (supported.empty()) return wish;
  for (int v : supported)
    if (v >= wish) return v;
  return supported.back();
}

CqFFFileEncode::~CqFFFileEncode() { EndSession(); }

void CqFFFileEncode::EndSession() {
  m_codec.reset();
  m_packet.reset();
  m_stream = nullptr;
  m_encoderOptions.Reset();
  CloseOutput();
}

int CqFFFileEncode::WriteFailure(int otherwise) const {
  return m_io.WriteError() != 0 ? AVERROR(m_io.WriteError()) : otherwise;
}

int CqFFFileEncode::Encode(const std::wstring& path, const EncodeFillFn& fill) {
  EndSession();
  m_kept = false;
  m_keptMs = 0;
  if (!fill) return -1;
  const int opened = OpenOutput(path);
  if (opened != 0) return opened;

  // Until the first frame, a failure leaves nothing behind.
  if (const int setUp = SetUp(); setUp < 0) {
    const int result = WriteFailure(setUp);
    if (m_io.WriteError() != 0) m_cause = SystemErrorCause(m_io.WriteError(), m_path);
    EndSession();
    DiscardOutput();
    return result;
  }

  ff::FramePtr frame = AllocAudioFrame(m_codec->sample_fmt, m_codec->ch_layout.nb_channels,
                                       m_codec->sample_rate, m_codec->frame_size);
  if (!frame) {
    Log("no frame", AVERROR(ENOMEM));
    EndSession();
    DiscardOutput();
    return -1;
  }

  int result = 0;
  for (;;) {
    // The encoder may still hold a reference to the last frame's buffer.
    frame->nb_samples = m_codec->frame_size;
    int ret = av_frame_make_writable(frame.get());
    if (ret < 0) {
      Log("frame not writable", ret);
      result = -1;
      break;
    }
    const int answer = fill(m_stream, m_codec.get(), frame.get());
    if (answer == ENCODE_FILL_FRAME) {
      // The buffer holds one encoder frame; an empty frame has nothing to send.
      if (frame->nb_samples < 1) continue;
      frame->nb_samples = std::min(frame->nb_samples, m_codec->frame_size);
      if (EncodeFrame(frame.get()) < 0 || FlushIfDue() < 0) {
        result = WriteFailure(-1);
        break;
      }
    } else if (answer == ENCODE_FILL_IDLE) {
      if (FlushIfDue() < 0) {
        result = WriteFailure(-1);
        break;
      }
    } else if (answer == ENCODE_FILL_FINISH) {
      if (Flush() < 0) result = WriteFailure(-1);
      break;
    } else if (answer == ENCODE_FILL_ABORT) {
      frame.reset();
      EndSession();
      DiscardOutput();
      return -1;
    }
  }
  return Finish(result);
}

int CqFFFileEncode::Finish(int result) {
  // Finish the container on every end that keeps the file, so what was written
  // stays playable. After a failed write nothing more reaches the file: it
  // keeps its last whole state, with the sizes of what it holds.
  const int ret = av_write_trailer(m_output.get());
  if (ret < 0 && m_io.WriteError() == 0) {
    Log("trailer not written", ret);
    result = -1;
  }
  if (m_io.WriteError() == 0 && m_io.Flush({m_packetsWritten, m_endWritten}) < 0)
    Log("trailer not written", AVERROR(m_io.WriteError()));
  if (m_io.WriteError() != 0) {
    result = AVERROR(m_io.WriteError());
    m_cause = SystemErrorCause(m_io.WriteError(), m_path);
    m_sizeFields.Update(m_io, m_io.WholeEnd());
    if (m_io.Kept().packets == 0) {
      // Not one sample reached the disk: no file rather than an empty one.
      EndSession();
      DiscardOutput();
      return result;
    }
  }

  if (m_fragmentedMp4) {
    const std::string utf8 = Utf16ToUtf8(m_path);
    const std::optional<uint64_t> room = GetDiskFreeSpaceOfPath(GetDirOfPath(m_path));
    std::wstring why;
    // The copy needs room for a second file; without it the fragmented file,
    // which plays just as well, stays.
    if (room && *room < static_cast<uint64_t>(m_io.WholeEnd()) + kRewriteSpare) {
      Log("no room to rewrite the fragments; kept as they are", AVERROR(ENOSPC));
    } else if (const int rewritten = RewriteFragmentedMp4(utf8, m_output->oformat, m_stream,
                                                          m_output->metadata, m_lastPacketDuration,
                                                          m_write, why);
               rewritten < 0) {
      OutputDebugStringW((L"CqFFFileEncode: fragments kept as they are: " + why + L"\n").c_str());
    }
  }
  // After a failed write the file holds what its last whole state gave it.
  const int64_t end = m_io.WriteError() != 0 ? m_io.Kept().end : m_endWritten;
  m_keptMs = m_stream ? av_rescale_q(std::max<int64_t>(end, 0), m_stream->time_base, AVRational{1, 1000}) : 0;
  EndSession();
  m_kept = true;
  return result;
}

int CqFFFileEncode::FlushIfDue() {
  const auto now = std::chrono::steady_clock::now();
  // Where the file is whole only at flushes, a burst of frames after a stall
  // is flushed by its size too: a full disk then takes at most that much.
  const bool bigEnough = !m_passThrough && m_bytesSinceFlush >= kFlushBytes;
  if (now - m_lastFlush < kFlushInterval && !bigEnough) return 0;
  m_lastFlush = now;
  m_bytesSinceFlush = 0;
  // Pages and fragments are closed where a packet ends, so the file ends
  // whole. The MP4 muxer writes its first index only once it has packets
  // (it holds the encoder's delay), and then needs a second call for the
  // first fragment.
  if (m_flushMuxer && m_packetsWritten > 0) {
    for (int calls = m_fragmentedMp4 && !m_moovWritten ? 2 : 1; calls > 0; --calls) {
      const int ret = av_write_frame(m_output.get(), nullptr);
      if (ret < 0) return ret;
    }
    m_moovWritten = true;
  }
  const int ret = m_io.Flush({m_packetsWritten, m_endWritten});
  if (ret < 0) return ret;
  m_sizeFields.Update(m_io, m_io.WholeEnd());
  return 0;
}

// The steps of a file's set-up, each answering 0 or its error; Encode stops
// at the first failure.
int CqFFFileEncode::SetUp() {
  const AVCodec* encoder = nullptr;
  if (const int found = FindEncoder(&encoder); found < 0) return found;
  StreamParams params;
  if (const int chosen = ChooseParams(&params); chosen < 0) return chosen;
  if (const int added = AddStream(params); added < 0) return added;
  if (const int opened = OpenEncoder(encoder, m_encoderOptions.Address()); opened < 0) return opened;
  if (const int copied = CopyEncoderToStream(); copied < 0) return copied;
  if (const int tagged = SetTags(); tagged < 0) return tagged;
  if (const int written = WriteHeader(); written < 0) return written;
  return StartWriting();
}

int CqFFFileEncode::FindEncoder(const AVCodec** encoder) {
  const AVOutputFormat* muxer = m_output->oformat;
  const AVCodecID codecId = muxer->audio_codec;
  *encoder = codecId == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(codecId);
  if (*encoder) return 0;
  Log(std::string("no audio encoder for the container ") + muxer->name, AVERROR_ENCODER_NOT_FOUND);
  m_cause = Utf8ToUnicodeStr(std::string(avcodec_get_name(codecId)) + " (" + muxer->name + ")");
  return AVERROR_ENCODER_NOT_FOUND;
}

int CqFFFileEncode::ChooseParams(StreamParams* params) {
  const AVOutputFormat* muxer = m_output->oformat;
  const AVCodecID codecId = muxer->audio_codec;
  // The parameters asked for, brought into the codec's limits.
  int64_t bits = bitRate;
  int rate = sampleRate;
  int chans = channels;
  if (codecId == AV_CODEC_ID_VORBIS) {
    // A level outside Vorbis' range (a bit rate left over from another
    // format) would make the encoder refuse to open.
    const int level = std::clamp(bitRate, 0, 10);
    m_encoderOptions.Set("global_quality", std::to_string(level * kQualityScale));
    m_encoderOptions.Set("flags", "+qscale", AV_DICT_APPEND);
    bits = 0;
  } else if (codecId == AV_CODEC_ID_FLAC) {
    m_encoderOptions.Set("compression_level", std::to_string(std::clamp(bitRate, 0, 12)));
    bits = 0;
  }
  ClampAudioParams(codecId, bits, rate, chans);
  if (rate < 1 || chans < 1) {
    Log("no sample rate or channel count", AVERROR(EINVAL));
    return -1;
  }

  // Fixes for containers that take only some rates.
  const char* name = muxer->name;
  // With fewer frames than the probes of these demuxers count, a file is
  // taken for no known format.
  m_leastFrames = IsOneOf(name, {"ac3", "eac3", "mp2", "mp3"}) ? 7 : IsOneOf(name, {"adts"}) ? 3 : 1;
  if (IsOneOf(name, {"flv", "swf"})) {
    if (rate != 11025 && rate != 22050 && rate != 44100) rate = 44100;
    if (chans > 2) chans = 2;
  } else if (IsOneOf(name, {"mxf"})) {
    rate = 48000;
  } else if (IsOneOf(name, {"wtv"})) {
    if (rate < 44100) rate = 44100;
  } else if (muxer->video_codec == AV_CODEC_ID_MPEG1VIDEO) {
    rate = 48000;
    bits = 128000;
  }
  *params = {bits, rate, chans};
  return 0;
}

int CqFFFileEncode::AddStream(const StreamParams& params) {
  m_stream = avformat_new_stream(m_output.get(), nullptr);
  if (!m_stream) {
    Log("no stream", AVERROR(ENOMEM));
    return -1;
  }
  AVCodecParameters* par = m_stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = m_output->oformat->audio_codec;
  par->format = AV_SAMPLE_FMT_FLT;
  par->sample_rate = params.sampleRate;
  par->bit_rate = params.bitRate;
  av_channel_layout_uninit(&par->ch_layout);
  av_channel_layout_default(&par->ch_layout, params.channels);
  m_stream->time_base = AVRational{1, params.sampleRate};
  return 0;
}

int CqFFFileEncode::CopyEncoderToStream() {
  AVCodecParameters* par = m_stream->codecpar;
  const uint32_t tag = par->codec_tag;
  const int ret = avcodec_parameters_from_context(par, m_codec.get());
  if (ret < 0) {
    Log("stream parameters", ret);
    return -1;
  }
  par->codec_tag = tag;
  m_stream->time_base = m_codec->time_base;
  return 0;
}

int CqFFFileEncode::SetTags() {
  for (const auto& [key, value] : tags) {
    if (value.empty()) continue;  // an empty field is no frame ("(255)" for an empty genre)
    const int ret = av_dict_set(&m_output->metadata, Utf16ToUtf8(key).c_str(), Utf16ToUtf8(value).c_str(), 0);
    if (ret < 0) {
      Log("metadata", ret);
      return -1;
    }
  }
  return 0;
}

int CqFFFileEncode::WriteHeader() {
  const AVOutputFormat* muxer = m_output->oformat;
  const char* name = muxer->name;
  ff::Dictionary headerOptions;
  if (IsOneOf(name, {"aiff", "adts"})) headerOptions.Set("write_id3v2", "1");
  headerOptions.Set("id3v2_version", "3");
  m_fragmentedMp4 = IsMp4Muxer(muxer);
  if (m_fragmentedMp4) AddFragmentedMp4Options(headerOptions);
  m_flushMuxer = m_fragmentedMp4 || IsOneOf(name, {"ogg"});
  m_passThrough = IsOneOf(name, {"wav", "aiff", "au", "mp3", "mp2", "ac3", "eac3", "adts", "flac", "amr"});
  int ret = avformat_write_header(m_output.get(), headerOptions.Address());
  if (ret < 0) {
    Log("header not written", ret);
    return -1;
  }
  // The header goes out at once: a disk that is full refuses the file here.
  if ((ret = m_io.Flush()) < 0) {
    Log("header not written", ret);
    return -1;
  }
  return 0;
}

int CqFFFileEncode::StartWriting() {
  m_packetsWritten = 0;
  m_endWritten = 0;
  m_bytesSinceFlush = 0;
  m_sizeFields.Find(m_output->oformat->name, m_io);
  m_lastFlush = std::chrono::steady_clock::now();
  m_lastPacketDuration = 0;
  m_trailingFrame = m_codec->codec_id == AV_CODEC_ID_WMAV1 || m_codec->codec_id == AV_CODEC_ID_WMAV2;
  m_framesSent = false;
  m_nextPts = 0;
  m_moovWritten = false;

  m_packet.reset(av_packet_alloc());
  if (!m_packet) {
    Log("no packet", AVERROR(ENOMEM));
    return -1;
  }
  return 0;
}

int CqFFFileEncode::OpenEncoder(const AVCodec* encoder, AVDictionary** options) {
  ff::CodecContextPtr ctx(avcodec_alloc_context3(encoder));
  if (!ctx) {
    Log("no encoder context", AVERROR(ENOMEM));
    return -1;
  }
  int ret = avcodec_parameters_to_context(ctx.get(), m_stream->codecpar);
  if (ret < 0) {
    Log("encoder parameters", ret);
    return -1;
  }

  const int rate = PickSupportedValue(GetSupportedSampleRates(encoder), ctx->sample_rate);
  const int chans = PickSupportedValue(GetSupportedChannels(encoder), ctx->ch_layout.nb_channels);
  ctx->sample_rate = rate;
  av_channel_layout_uninit(&ctx->ch_layout);
  av_channel_layout_default(&ctx->ch_layout, chans);

  if (const AVSampleFormat* fmts = encoder->sample_fmts) {
    bool listed = false;
    for (const AVSampleFormat* f = fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == ctx->sample_fmt) listed = true;
    if (!listed) ctx->sample_fmt = fmts[0];
  }
  if (encoder->id == AV_CODEC_ID_AMR_NB) {
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    ctx->sample_rate = 8000;
  }
  ctx->time_base = AVRational{1, ctx->sample_rate};
  if (m_output->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  ret = avcodec_open2(ctx.get(), encoder, options);
  if (ret < 0) {
    Log(std::string("encoder ") + encoder->name + " not opened", ret);
    m_cause = Utf8ToUnicodeStr(std::string(encoder->name) + ": " + ff::ErrorText(ret));
    return AVERROR_EXTERNAL;
  }
  if (ctx->frame_size == 0) ctx->frame_size = kPcmFrameSize;
  m_codec = std::move(ctx);
  return 0;
}

int CqFFFileEncode::EncodeFrame(AVFrame* frame) {
  SanitizeFloatSamples(frame);
  if (m_trailingFrame && frame->nb_samples < m_codec->frame_size) {
    // Padded here rather than by the codec, so that the frame of silence
    // that follows is not refused as coming after the last one.
    av_samples_set_silence(frame->extended_data, frame->nb_samples, m_codec->frame_size - frame->nb_samples,
                           frame->ch_layout.nb_channels, static_cast<AVSampleFormat>(frame->format));
    frame->nb_samples = m_codec->frame_size;
  }
  if (frame->pts != AV_NOPTS_VALUE) m_nextPts = frame->pts + frame->nb_samples;
  m_framesSent = true;
  int ret;
  // A full encoder answers EAGAIN until its packets are taken.
  for (int tries = 0; (ret = avcodec_send_frame(m_codec.get(), frame)) == AVERROR(EAGAIN) && tries < 8;
       ++tries) {
    if ((ret = ReceivePackets()) < 0) return ret;
  }
  if (ret < 0) {
    Log("frame not encoded", ret);
    return ret;
  }
  return ReceivePackets();
}

int CqFFFileEncode::ReceivePackets() {
  for (;;) {
    int ret = avcodec_receive_packet(m_codec.get(), m_packet.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
    if (ret < 0) {
      Log("no packet from the encoder", ret);
      return ret;
    }
    av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
    m_packet->stream_index = m_stream->index;
    m_packet->pos = -1;
    m_lastPacketDuration = m_packet->duration;
    if (m_packet->pts != AV_NOPTS_VALUE) m_endWritten = std::max(m_endWritten, m_packet->pts + m_packet->duration);
    ++m_packetsWritten;
    m_bytesSinceFlush += m_packet->size;
    ret = av_interleaved_write_frame(m_output.get(), m_packet.get());
    if (ret < 0) {
      Log("packet not written", ret);
      av_packet_unref(m_packet.get());
      return ret;
    }
    // The muxer wrote the packet whole: should the disk fill up before the
    // next flush, the file keeps it.
    if (m_passThrough && (ret = m_io.MarkWhole({m_packetsWritten, m_endWritten})) < 0) return ret;
  }
}

int CqFFFileEncode::Flush() {
  if (m_trailingFrame && m_framesSent) {
    // The WMA decoder gives out a frame only with the one after it: a frame
    // of silence carries the last one out.
    ff::FramePtr silence = AllocAudioFrame(m_codec->sample_fmt, m_codec->ch_layout.nb_channels,
                                           m_codec->sample_rate, m_codec->frame_size);
    if (silence) {
      silence->pts = m_nextPts;
      if (const int sent = EncodeFrame(silence.get()); sent < 0) return sent;
    }
  }
  int ret = avcodec_send_frame(m_codec.get(), nullptr);
  if (ret < 0 && ret != AVERROR_EOF) {
    Log("encoder not drained", ret);
    return ret;
  }
  return ReceivePackets();
}
