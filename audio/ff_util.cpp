/*
 * Helpers between the program's own values and FFmpeg's: error codes become text, format numbers
 * become sample formats, and sample memory is allocated in two forms. A CqSampleBuffer holds plain
 * planes, while AllocAudioFrame gives a reference-counted frame filled with silence.
 */
#include "audio/ff_util.h"

#include "foundation/text_codec.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

namespace ff {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // A negative result means FFmpeg has no description for the code, so the number itself is shown.
  if (av_strerror(code, text, sizeof text) < 0)
    return "FFmpeg error " + std::to_string(code);
  return text;
}

}  // namespace ff

std::string Utf16ToUtf8(const std::wstring& text) { return UnicodeToUtf8Str(text); }

CqSampleBuffer::CqSampleBuffer(AVSampleFormat format, int channels, int samples) {
  const int bytes = av_get_bytes_per_sample(format);
  if (bytes <= 0 || channels < 1 || channels > static_cast<int>(m_planes.size()) || samples < 1)
    return;
  // Each plane has room for all channels, so the first can also take interleaved samples: 2
  // channels of 1000 S16 samples give 4000 bytes per plane.
  const size_t size = static_cast<size_t>(channels) * samples * bytes;
  m_storage.resize(channels);
  for (int c = 0; c < channels; ++c) {
    m_storage[c].assign(size, 0);
    m_planes[c] = m_storage[c].data();
  }
  m_capacity = samples;
}

CqSampleBuffer AllocSampleBuffer(AVSampleFormat format, int channels, int samples) {
  return CqSampleBuffer(format, channels, samples);
}

ff::FramePtr AllocAudioFrame(AVSampleFormat format, int channels, int rate, int samples) {
  ff::FramePtr frame(av_frame_alloc());
  if (!frame || channels < 1 || samples < 1) return nullptr;
  frame->format = format;
  frame->nb_samples = samples;
  frame->sample_rate = rate;
  frame->pts = 0;
  // Format, sample count and layout must be set before av_frame_get_buffer, which sizes the planes
  // from them.
  av_channel_layout_default(&frame->ch_layout, channels);
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  if (av_samples_set_silence(frame->extended_data, 0, samples, channels, format) < 0)
    return nullptr;
  return frame;
}

AVSampleFormat ToAVSampleFormat(int smplFmt) {
  switch (smplFmt) {
    case 0: return AV_SAMPLE_FMT_U8;
    case 1: return AV_SAMPLE_FMT_S16;
    case 2: return AV_SAMPLE_FMT_S32;
    case 3: return AV_SAMPLE_FMT_S64;
    case 4: return AV_SAMPLE_FMT_FLT;
    case 5: return AV_SAMPLE_FMT_DBL;
    // AllocSampleBuffer allocates nothing for this value, as its sample size is 0.
    default: return AV_SAMPLE_FMT_NONE;
  }
}
