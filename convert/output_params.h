#pragma once
// What each output stream is written with: codec parameters, encoder options
// and the encoder time base, from the job and the input stream; and the tags
// that go into the output.
#include "convert/convert_params.h"
#include "platform/ffmpeg/ff_ptr.h"

class MCDeMuxerBase;
class MCMuxerBase;

struct MCOutputCodecParameters {
  ff::CodecParametersPtr parameters;
  ff::Dictionary options;
  AVRational timeBase{0, 1};
};

// 0, or AVERROR(EINVAL) when no codec of the stream's kind fits, or ENOMEM.
int BuildOutputCodecParameters(const MCConvertParams& job, int defaultCodecId,
                               const AVStream* input, MCOutputCodecParameters* out);
// The audio part; `parameters` already carries the codec id and type.
int BuildAudioCodecParameters(const MCConvertParams& job, const AVStream* input,
                              AVCodecParameters* parameters, AVDictionary** options,
                              AVRational* timeBase);
// The job's tags (with the input's merged in where the job has none) into the
// output container; the input's audio-stream tags into the output's.
int CopyOutputMetadata(MCConvertParams& job, const MCDeMuxerBase& demuxer, MCMuxerBase& muxer);
