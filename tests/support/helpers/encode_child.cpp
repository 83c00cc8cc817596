// Encodes a 1 kHz tone into a file of the given format at a few times real
// time until it is killed: the tests end it with SIGKILL to get files cut
// off the way a crash leaves them, without a sound server.
// Prints "writing" on a line of its own once audio has reached the file.
// With "header" it prints "header" once the file holds the format's header
// and then gives no audio, so that a kill leaves the header alone.
//   encode_child FORMAT PATH [header]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "audio/arg_output.h"
#include "audio/ff_file_encode.h"
#include "audio/format_catalog.h"
#include "foundation/text_codec.h"

extern "C" {
#include <libavutil/frame.h>
}

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "header")) return 2;
  const bool headerOnly = argc == 4;
  CArgOutput args;
  args.formatId = GetFileTypeByExt(Utf8ToUnicodeStr(argv[1])).id;
  const CFileTypeInfo type = GetFileTypeById(args.formatId);
  if (type.audioOutputs.empty()) return 2;
  const CAudioFormatEntry& entry = type.audioOutputs.front();
  args.quality = entry.options.at(entry.defaultIndex).value;
  CqFFFileEncode encoder;
  SetEncoderArgs(encoder, args);

  constexpr int kSpeed = 4;  // times real time
  const auto start = std::chrono::steady_clock::now();
  int64_t written = 0;
  bool told = false;
  const int result = encoder.Encode(Utf8ToUnicodeStr(argv[2]), [&](AVStream*, AVCodecContext* ctx, AVFrame* frame) {
    if (headerOnly) {  // the header is on disk before the first frame is asked for
      std::printf("header\n");
      std::fflush(stdout);
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const double seconds = static_cast<double>(written) / ctx->sample_rate;
    std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds / kSpeed));
    if (!told && seconds > 1.0) {
      told = true;
      std::printf("writing\n");
      std::fflush(stdout);
    }
    // Any sample format: the tone is written as the format's own samples.
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    for (int i = 0; i < frame->nb_samples; ++i) {
      const double v = 0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(written + i) / ctx->sample_rate);
      for (int c = 0; c < channels; ++c) {
        const int at = planar ? i : i * channels + c;
        uint8_t* plane = frame->extended_data[planar ? c : 0];
        switch (frame->format) {
          case AV_SAMPLE_FMT_S16: case AV_SAMPLE_FMT_S16P:
            reinterpret_cast<int16_t*>(plane)[at] = static_cast<int16_t>(v * 32767); break;
          case AV_SAMPLE_FMT_S32: case AV_SAMPLE_FMT_S32P:
            reinterpret_cast<int32_t*>(plane)[at] = static_cast<int32_t>(v * 2147483647.0); break;
          case AV_SAMPLE_FMT_FLT: case AV_SAMPLE_FMT_FLTP:
            reinterpret_cast<float*>(plane)[at] = static_cast<float>(v); break;
          case AV_SAMPLE_FMT_DBL: case AV_SAMPLE_FMT_DBLP:
            reinterpret_cast<double*>(plane)[at] = v; break;
          default: return ENCODE_FILL_ABORT;
        }
      }
    }
    frame->pts = written;
    written += frame->nb_samples;
    return ENCODE_FILL_FRAME;
  });
  return result == 0 ? 0 : 1;
}
