#pragma once
// Owning pointers for FFmpeg objects, each freed with FFmpeg's own function.
// The one set for the effect library, the recorder, the conversion engine and
// their tests: code outside this header frees no FFmpeg object by hand.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

struct AVFilterGraph;
struct AVFilterInOut;

namespace ff {

// Deleters that call FFmpeg's own free function: one that takes the object's
// address and clears it (av_frame_free), or one that takes the object.
template <class T, void (*Free)(T**)>
struct FreeByAddress {
  void operator()(T* p) const { Free(&p); }
};
template <class T, void (*Free)(T*)>
struct FreeByPointer {
  void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T**)>
using PtrFreedByAddress = std::unique_ptr<T, FreeByAddress<T, Free>>;

using FramePtr = PtrFreedByAddress<AVFrame, av_frame_free>;
using PacketPtr = PtrFreedByAddress<AVPacket, av_packet_free>;
using CodecContextPtr = PtrFreedByAddress<AVCodecContext, avcodec_free_context>;
using CodecParametersPtr = PtrFreedByAddress<AVCodecParameters, avcodec_parameters_free>;
using BitstreamFilterPtr = PtrFreedByAddress<AVBSFContext, av_bsf_free>;
using SwrPtr = PtrFreedByAddress<SwrContext, swr_free>;
using DictPtr = PtrFreedByAddress<AVDictionary, av_dict_free>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, FreeByPointer<AVAudioFifo, av_audio_fifo_free>>;

// Memory from av_malloc.
using BufferPtr = std::unique_ptr<uint8_t, FreeByPointer<void, av_free>>;

// A context that opened no file (made with avformat_alloc_context or
// avformat_alloc_output_context2).
using FormatContextPtr =
    std::unique_ptr<AVFormatContext, FreeByPointer<AVFormatContext, avformat_free_context>>;
// An input opened with avformat_open_input.
using InputPtr = PtrFreedByAddress<AVFormatContext, avformat_close_input>;

// Closes the file an output context opened with avio_open (when its format
// has one); the context itself stays. A caller's own I/O context stays the
// caller's.
inline void CloseOutputFile(AVFormatContext* c) {
  if (c && c->oformat && !(c->oformat->flags & AVFMT_NOFILE) && !(c->flags & AVFMT_FLAG_CUSTOM_IO))
    avio_closep(&c->pb);
}
// An output context: its file is closed (CloseOutputFile), then the context
// is freed. Also right for a context that opened no file.
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    CloseOutputFile(c);
    avformat_free_context(c);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

// An I/O context of our own (avio_alloc_context) with the buffer it was
// given, which it may have replaced by one of its own.
struct IoContextCloser {
  void operator()(AVIOContext* c) const {
    av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextCloser>;

// Objects of a library opened at run time (libavfilter): the free function
// comes from its function table, handed in with the object.
template <class T>
struct TableDeleter {
  void (*free)(T**) = nullptr;
  void operator()(T* p) const {
    if (free) free(&p);
  }
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, TableDeleter<AVFilterGraph>>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, TableDeleter<AVFilterInOut>>;

// An AVDictionary that frees itself; FFmpeg calls take Address().
class Dictionary {
 public:
  Dictionary() = default;
  // Takes over `dict` (null: empty).
  explicit Dictionary(AVDictionary* dict) : dict_(dict) {}
  ~Dictionary() { av_dict_free(&dict_); }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  Dictionary(Dictionary&& other) noexcept : dict_(std::exchange(other.dict_, nullptr)) {}
  Dictionary& operator=(Dictionary&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.dict_, nullptr));
    return *this;
  }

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
  // Frees what it holds and takes over `dict`.
  void Reset(AVDictionary* dict = nullptr) {
    av_dict_free(&dict_);
    dict_ = dict;
  }
  // Hands the dictionary over to a caller who frees it (or to FFmpeg).
  AVDictionary* Release() { return std::exchange(dict_, nullptr); }
  // Replaces the contents by a copy of `source`; 0 or a negative code.
  int CopyFrom(const AVDictionary* source) {
    Reset();
    return av_dict_copy(&dict_, source, 0);
  }

 private:
  AVDictionary* dict_ = nullptr;
};

// A decoded subtitle that frees its rectangles when it is replaced or goes.
// Empty() tells apart "nothing held" from a subtitle (an empty one has no
// time stamp).
class Subtitle {
 public:
  Subtitle() { Clear(&value_); }
  ~Subtitle() { avsubtitle_free(&value_); }
  Subtitle(const Subtitle&) = delete;
  Subtitle& operator=(const Subtitle&) = delete;
  Subtitle(Subtitle&& other) noexcept : value_(other.Take()) {}
  Subtitle& operator=(Subtitle&& other) noexcept {
    if (this != &other) Reset(other.Take());
    return *this;
  }

  AVSubtitle* Get() { return &value_; }
  const AVSubtitle* Get() const { return &value_; }
  AVSubtitle* operator->() { return &value_; }
  const AVSubtitle* operator->() const { return &value_; }
  bool Empty() const { return value_.pts == AV_NOPTS_VALUE && value_.num_rects == 0; }

  // Frees what it holds and takes over `taken` (whose rectangles are now
  // this holder's).
  void Reset(const AVSubtitle& taken) {
    avsubtitle_free(&value_);
    value_ = taken;
  }
  void Reset() {
    avsubtitle_free(&value_);
    Clear(&value_);
  }
  // Hands the subtitle and its rectangles over; the holder is empty after.
  AVSubtitle Take() {
    const AVSubtitle out = value_;
    Clear(&value_);
    return out;
  }

 private:
  static void Clear(AVSubtitle* s) {
    std::memset(s, 0, sizeof(*s));
    s->pts = AV_NOPTS_VALUE;
  }

  AVSubtitle value_;
};

}  // namespace ff
