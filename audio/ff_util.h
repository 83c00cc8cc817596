#pragma once
// Small shared pieces of the FFmpeg layer: owning pointers (platform/ffmpeg/ff_ptr.h),
// error texts, text conversion for FFmpeg's UTF-8 arguments,
// sample buffers and frames, and the mapping of our sample formats.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ffmpeg/ff_ptr.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace ff {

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

  uint8_t** Planes() { return m_planes.data(); }
  const uint8_t* const* Planes() const { return m_planes.data(); }
  // Samples per channel the buffer has room for.
  int Capacity() const { return m_capacity; }
  bool Empty() const { return m_planes[0] == nullptr; }

 private:
  std::array<uint8_t*, 8> m_planes{};
  std::vector<std::vector<uint8_t>> m_storage;
  int m_capacity = 0;
};

CqSampleBuffer AllocSampleBuffer(AVSampleFormat format, int channels, int samples);

// A silent frame of `samples` samples with the default layout for `channels`
// and pts 0; null when any step fails.
ff::FramePtr AllocAudioFrame(AVSampleFormat format, int channels, int rate, int samples);

// CqSmplFmt (0 U8, 1 S16, 2 S32, 3 S64, 4 FLT, 5 DBL) to FFmpeg's packed
// formats; AV_SAMPLE_FMT_NONE for any other value.
AVSampleFormat ToAVSampleFormat(int smplFmt);
