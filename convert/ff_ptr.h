/*
 * Each alias is a unique_ptr with a stateless deleter, so the object is released on every path out
 * of a scope. FFmpeg's free functions take a pointer to a pointer and null it; here that is the
 * deleter's own parameter.
 */
#pragma once
// Owning pointers for FFmpeg objects, freed with FFmpeg's own functions.
#include <memory>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

struct MCInputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct MCPacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct MCFrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
// av_dict_set may allocate or free the dictionary itself, so call release() before it and reset()
// with the result.
struct MCDictFree {
  void operator()(AVDictionary* dict) const { av_dict_free(&dict); }
};

using MCInputPtr = std::unique_ptr<AVFormatContext, MCInputCloser>;
using MCPacketPtr = std::unique_ptr<AVPacket, MCPacketFree>;
using MCFramePtr = std::unique_ptr<AVFrame, MCFrameFree>;
using MCDictPtr = std::unique_ptr<AVDictionary, MCDictFree>;
