#pragma once
// What an FFmpeg encoder or container accepts, and requested parameters
// brought into line with it. Stateless; callable from any thread.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Rates in Hz to offer for an encoder, ascending; empty for null.
std::vector<int> GetSupportedSampleRates(const AVCodec* encoder);
// Channel counts to offer for an encoder, ascending; empty for null.
std::vector<int> GetSupportedChannels(const AVCodec* encoder);
// The encoder's frame rate nearest to `wanted` (ties go to the higher rate);
// `wanted` itself when the encoder has no list.
AVRational GetNearestFrameRate(const AVCodec* encoder, AVRational wanted);
// Turns a rate given as a time base into a frame rate, judged by the stream's
// real base rate; absurd rates (above 240) become 30/1.
AVRational SanitizeFrameRate(const AVStream* stream, AVRational rate);
// Hardware encoders to try for a video codec, in order.
std::vector<std::string> GetHwEncoderNames(AVCodecID id);
// Side data, codec parameters and time base of an opened encoder into its stream.
void CopyCodecContextToStream(AVStream* stream, const AVCodecContext* encoderContext);
// Per-codec limits: AMR-NB, MP2, MP3 and AC-3 change the values, others keep them.
void ClampAudioParams(AVCodecID id, int64_t& bitRate, int& sampleRate, int& channels);
// Display rotation of a video stream in degrees, 0 when it has none.
double GetStreamRotation(const AVStream* stream);
// Whether the output container takes a cover picture.
bool SupportsAttachedPic(const AVFormatContext* output);
// The text after the last "." of the file name part; empty when there is none.
std::string GetPathExtensionA(std::string path);
double AbsDouble(double value);
