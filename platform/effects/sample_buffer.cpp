// Sample buffers and the format numbering shared with FFmpeg.
#include "platform/effects/qae.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace QAE {

static bool ValidFormat(int fmt) { return fmt >= 0 && fmt < AV_SAMPLE_FMT_NB; }

// Makes two allocations, the pointer array and one block holding the samples of every plane, which
// starts at planes[0]. The buffer starts out silent.
uint8_t** __newSmplBuf(int channels, int samples, int fmt) {
  if (channels <= 0 || samples <= 0 || !ValidFormat(fmt)) return nullptr;
  uint8_t** planes = nullptr;
  int linesize = 0;
  if (av_samples_alloc_array_and_samples(&planes, &linesize, channels, samples,
                                         static_cast<AVSampleFormat>(fmt), 0) < 0)
    return nullptr;
  av_samples_set_silence(planes, 0, samples, channels, static_cast<AVSampleFormat>(fmt));
  return planes;
}

// Offsets and count are checked for sign only, so the caller must make sure that both buffers
// reach offset plus count samples in each channel.
int __CopySmplBuf(int channels, int fmt, int srcOffset, int count, const uint8_t* const* src,
                  int dstOffset, uint8_t* const* dst) {
  if (channels <= 0 || !ValidFormat(fmt) || srcOffset < 0 || dstOffset < 0 || count < 0 || !src ||
      !dst)
    return -1;
  if (count == 0) return 0;
  av_samples_copy(const_cast<uint8_t**>(dst), const_cast<uint8_t* const*>(src), dstOffset,
                  srcOffset, count, channels, static_cast<AVSampleFormat>(fmt));
  return count;
}

// The sample block goes first, since its address is stored in the pointer array. Null is accepted.
void __releaseSmplBuf(uint8_t** planes) {
  if (!planes) return;
  av_freep(&planes[0]);
  av_free(planes);
}

// Numbers outside FFmpeg's range become AV_SAMPLE_FMT_NONE.
AVSampleFormat __aefmtToFFfmt(int fmt) {
  return ValidFormat(fmt) ? static_cast<AVSampleFormat>(fmt) : AV_SAMPLE_FMT_NONE;
}

int __FffmtToAefmt(AVSampleFormat fmt) {
  return ValidFormat(fmt) ? static_cast<int>(fmt) : AE_SMPL_FMT_NONE;
}

}  // namespace QAE
