/*
 * Decodes a file's audio through FFmpeg's libraries into interleaved float samples, and separately
 * measures its length with the ffmpeg program. The data passes from the demuxer through the
 * decoder to a converter that changes only the sample format, so rate and channels stay as
 * decoded. Failures in the library path are returned as error text, next to whatever was gathered
 * before them.
 */
#include "tests/support/media_decode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "platform/ffmpeg/ff_ptr.h"

namespace testsupport {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Error(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

void AddTags(std::map<std::string, std::string>& tags, const AVDictionary* dict) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) tags[Lower(e->key)] = e->value;
}

}  // namespace

std::string DecodedAudio::Tag(const std::string& key) const {
  auto it = tags.find(Lower(key));
  return it == tags.end() ? std::string() : it->second;
}

bool DecodedAudio::HasTag(const std::string& key) const { return tags.count(Lower(key)) > 0; }

DecodedAudio DecodeAudioFile(const std::filesystem::path& path) {
  DecodedAudio out;
  AVFormatContext* raw = nullptr;
  int ret = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (ret < 0) {
    out.error = Error("open", ret);
    return out;
  }
  ff::InputPtr input(raw);
  if ((ret = avformat_find_stream_info(input.get(), nullptr)) < 0) {
    out.error = Error("stream info", ret);
    return out;
  }
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) {
    out.error = Error("no audio stream", index < 0 ? index : AVERROR_DECODER_NOT_FOUND);
    return out;
  }
  AVStream* stream = input->streams[index];
  out.container = input->iformat->name;
  out.codec = avcodec_get_name(stream->codecpar->codec_id);
  // The duration counts in units of AV_TIME_BASE, a millionth of a second: 2500000 gives 2.5.
  if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
    out.containerDuration = input->duration / static_cast<double>(AV_TIME_BASE);
  AddTags(out.tags, input->metadata);
  // Added second, so a stream tag replaces a file tag of the same name.
  AddTags(out.tags, stream->metadata);

  ff::CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || (ret = avcodec_parameters_to_context(codec.get(), stream->codecpar)) < 0 ||
      (ret = avcodec_open2(codec.get(), decoder, nullptr)) < 0) {
    out.error = Error("decoder", ret);
    return out;
  }
  out.rate = codec->sample_rate;
  out.channels = codec->ch_layout.nb_channels;

  AVChannelLayout layout{};  // av_channel_layout_copy frees what the target held
  // Some streams tell only how many channels they have; the converter gets the usual layout for
  // that count, such as stereo for 2.
  if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&layout, out.channels);
  else
    av_channel_layout_copy(&layout, &codec->ch_layout);
  SwrContext* swrRaw = nullptr;
  // Layout and rate are the same on both sides, so no resampling takes place.
  ret = swr_alloc_set_opts2(&swrRaw, &layout, AV_SAMPLE_FMT_FLT, out.rate, &layout,
                            codec->sample_fmt, out.rate, 0, nullptr);
  av_channel_layout_uninit(&layout);
  ff::SwrPtr swr(swrRaw);
  if (ret < 0 || (ret = swr_init(swr.get())) < 0) {
    out.error = Error("resampler", ret);
    return out;
  }

  ff::PacketPtr packet(av_packet_alloc());
  ff::FramePtr frame(av_frame_alloc());
  // Takes every frame the decoder has ready. Needing more input and having reached the end are
  // both the normal way out, reported as 0.
  auto drain = [&]() -> int {
    for (;;) {
      int r = avcodec_receive_frame(codec.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      const size_t at = out.samples.size();
      // Makes room for the whole frame, then trims to what was converted: 1024 stereo frames add
      // 2048 floats.
      out.samples.resize(at + static_cast<size_t>(frame->nb_samples) * out.channels);
      uint8_t* dst = reinterpret_cast<uint8_t*>(out.samples.data() + at);
      r = swr_convert(swr.get(), &dst, frame->nb_samples,
                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      if (r < 0) return r;
      out.samples.resize(at + static_cast<size_t>(r) * out.channels);
      av_frame_unref(frame.get());
    }
  };
  while ((ret = av_read_frame(input.get(), packet.get())) >= 0) {
    if (packet->stream_index == index) {
      ret = avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
      // A packet refused as invalid data does not end the decoding, so a damaged spot need not
      // cost the audio after it.
      if (ret < 0 && ret != AVERROR_INVALIDDATA) {
        out.error = Error("decode", ret);
        return out;
      }
      if ((ret = drain()) < 0) {
        out.error = Error("decode", ret);
        return out;
      }
    } else {
      av_packet_unref(packet.get());
    }
  }
  // The null packet tells the decoder that the input has ended, so it releases the frames it held
  // back; without it the tail could be missing.
  avcodec_send_packet(codec.get(), nullptr);
  if ((ret = drain()) < 0) out.error = Error("decode", ret);
  return out;
}

double FfmpegDecodedSeconds(const std::filesystem::path& path) {
  std::string quoted;
  // Inside single quotes the shell takes everything literally but the quote itself, which is
  // closed, escaped and reopened: it's becomes it'\''s.
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command = "ffmpeg -v quiet -i '" + quoted + "' -f f32le -ac 1 -ar 48000 - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  size_t bytes = 0;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes += n;
  pclose(pipe);
  // The output is mono with 4 bytes a sample at 48000 a second, so 384000 bytes are 2 seconds.
  return static_cast<double>(bytes) / 4.0 / 48000;
}

}  // namespace testsupport
