#pragma once
// Small shared pieces of the FFmpeg layer: owning pointers with FFmpeg's own
// free functions, error texts, text conversion for FFmpeg's UTF-8 arguments,
// sample buffers and frames, and the mapping of our sample formats.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct AudioFifoDeleter {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct DictionaryDeleter {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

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

// FFmpeg's text for an error code (av_strerror).
std::string ErrorText(int code);

}  // namespace ff

// Wide text to UTF-8 for FFmpeg's arguments (paths, tags).
std::string Utf16ToUtf8(const std::wstring& text);

// Eight plane pointers, null except the first `channels`, each with room for
// channels * samples * bytes-per-sample zeroed bytes, so the same buffer serves
// the packed layout (all in plane 0) and the planar one. Owns its memory.
class CqSampleBuffer {
 public:
  CqSampleBuffer() = default;
  CqSampleBuffer(AVSampleFormat format, int channels, int samples);

  uint8_t** Planes() { return planes_.data(); }
  const uint8_t* const* Planes() const { return planes_.data(); }
  // Samples per channel the buffer has room for.
  int Capacity() const { return capacity_; }
  bool Empty() const { return planes_[0] == nullptr; }

 private:
  std::array<uint8_t*, 8> planes_{};
  std::vector<std::vector<uint8_t>> storage_;
  int capacity_ = 0;
};

CqSampleBuffer AllocSampleBuffer(AVSampleFormat format, int channels, int samples);

// A silent frame of `samples` samples with the default layout for `channels`
// and pts 0; null when any step fails.
ff::FramePtr AllocAudioFrame(AVSampleFormat format, int channels, int rate, int samples);

// CqSmplFmt (0 U8, 1 S16, 2 S32, 3 S64, 4 FLT, 5 DBL) to FFmpeg's packed
// formats; AV_SAMPLE_FMT_NONE for any other value.
AVSampleFormat ToAVSampleFormat(int smplFmt);
