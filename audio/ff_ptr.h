#pragma once
// Owning pointers for FFmpeg objects, each freed with FFmpeg's own function.
// The one set for the recorder, the conversion engine and their tests.
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace ff {

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct CodecParametersDeleter {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct AudioFifoDeleter {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct DictionaryDeleter {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
// A context that opened no file (made with avformat_alloc_context or
// avformat_alloc_output_context2).
struct FormatContextDeleter {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
// An input opened with avformat_open_input.
struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context: the file it opened (when its format has one) is closed,
// then the context is freed. Also right for a context that opened no file; a
// caller's own I/O context stays the caller's.
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (!c) return;
    if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE) && !(c->flags & AVFMT_FLAG_CUSTOM_IO))
      avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using DictPtr = std::unique_ptr<AVDictionary, DictionaryDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

// An AVDictionary that frees itself; FFmpeg calls take Address().
class Dictionary {
 public:
  Dictionary() = default;
  ~Dictionary() { av_dict_free(&dict_); }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // Answers av_dict_set's result (0 or a negative FFmpeg error).
  int Set(const char* key, const std::string& value, int flags = 0) {
    return av_dict_set(&dict_, key, value.c_str(), flags);
  }
  const char* Get(const char* key) const {
    const AVDictionaryEntry* e = av_dict_get(dict_, key, nullptr, 0);
    return e ? e->value : nullptr;
  }
  AVDictionary* Get() const { return dict_; }
  AVDictionary** Address() { return &dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

}  // namespace ff
