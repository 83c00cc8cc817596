#pragma once
// Converts samples between formats, channel counts and rates with
// libswresample. A mono input is copied to every output channel and a mono
// output takes the mean of the inputs (swresample's own matrix would lower
// the level), other counts keep their common channels in order.
#include <cstdint>

#include "platform/effects/effect_base.h"
#include "platform/ffmpeg/ff_ptr.h"

namespace QAE {

class CSampleConverter {
 public:
  CSampleConverter() = default;
  CSampleConverter(const CSampleConverter&) = delete;
  CSampleConverter& operator=(const CSampleConverter&) = delete;
  ~CSampleConverter();

  // Prepares for inputs of at most `maxIn` samples. A change of the channel
  // count needs planar float input. 0 or negative.
  int Open(int inFmt, int inChannels, int inRate, int outFmt, int outChannels, int outRate,
           int maxIn);
  // Converts `samples` (at most maxIn) input samples; answers the count now in Out().
  int Convert(const uint8_t* const* in, int samples);
  int Convert(const float* const* in, int samples) {
    return Convert(reinterpret_cast<const uint8_t* const*>(in), samples);
  }
  // Takes out what the resampler still holds; call until it answers 0.
  int Flush();
  uint8_t* const* Out() const { return out_; }
  const float* const* OutFloat() const { return reinterpret_cast<const float* const*>(out_); }
  int MaxIn() const { return maxIn_; }

 private:
  void Close();

  ff::SwrPtr swr_;
  uint8_t** out_ = nullptr;
  int outCapacity_ = 0;
  int maxIn_ = 0;
  int inChannels_ = 0, outChannels_ = 0;
  CPlanes mapped_;  // channel-mapped input when the counts differ
};

}  // namespace QAE
