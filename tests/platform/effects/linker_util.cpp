/*
 * Pushes a whole test signal through a linker and collects the result as interleaved floats.
 * RunChain configures chain 0, calls Start(1), writes the input as S16 blocks, calls Start(0) and
 * only then reads, so the linker has to hold the entire output in between. ToFloat hides the
 * output format, so tests compare one kind of sample.
 */
#include "tests/platform/effects/linker_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace effecttest {

std::vector<int16_t> ToS16(const std::vector<float>& samples) {
  std::vector<int16_t> out(samples.size());
  // Scaling by 32768 sends -1.0 exactly to -32768 but 1.0 to 32768, one past the int16_t range, so
  // the clamp brings it to 32767.
  for (size_t i = 0; i < samples.size(); ++i)
    out[i] = int16_t(std::clamp(std::lround(samples[i] * 32768.0), -32768L, 32767L));
  return out;
}

std::vector<float> ToFloat(uint8_t* const* planes, int samples, int fmt, int channels) {
  const auto ff = QAE::__aefmtToFFfmt(fmt);
  const bool planar = av_sample_fmt_is_planar(ff);
  const auto packed = av_get_packed_sample_fmt(ff);
  std::vector<float> out(size_t(samples) * channels);
  for (int i = 0; i < samples; ++i)
    for (int c = 0; c < channels; ++c) {
      // Planar formats keep one plane per channel; packed ones interleave in plane 0, where sample
      // 3 of stereo channel 1 is element 7.
      const size_t at = planar ? i : size_t(i) * channels + c;
      const uint8_t* p = planes[planar ? c : 0];
      float v = 0;
      switch (packed) {
        case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(p)[at] / 32768.0f; break;
        case AV_SAMPLE_FMT_S32: v = float(reinterpret_cast<const int32_t*>(p)[at] / 2147483648.0); break;
        case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(p)[at]; break;
        case AV_SAMPLE_FMT_DBL: v = float(reinterpret_cast<const double*>(p)[at]); break;
        default: ADD_FAILURE() << "format " << fmt;
      }
      out[size_t(i) * channels + c] = v;
    }
  return out;
}

std::vector<float> ReadAll(IAELinker* linker, int fmt, int channels) {
  std::vector<float> all;
  constexpr int kPiece = 1000;
  uint8_t** buf = QAE::__newSmplBuf(channels, kPiece, fmt);
  while (int n = linker->Read(buf, kPiece)) {
    auto part = ToFloat(buf, n, fmt, channels);
    all.insert(all.end(), part.begin(), part.end());
  }
  QAE::__releaseSmplBuf(buf);
  return all;
}

void WriteS16(IAELinker* linker, int chain, const std::vector<int16_t>& samples, int channels,
              int rate) {
  // 10 ms is 480 samples per channel at 48000 Hz and 441 at 44100; the last block may be shorter.
  const int block = rate / 100;
  const int total = int(samples.size()) / channels;
  for (int at = 0; at < total; at += block) {
    const int n = std::min(block, total - at);
    const uint8_t* plane = reinterpret_cast<const uint8_t*>(samples.data() + size_t(at) * channels);
    ASSERT_EQ(linker->Write(chain, &plane, n), n);
  }
}

std::vector<float> RunChain(int effectType, IAEArg* args, const std::vector<float>& input,
                            int channels, int rate, int outFmt, int outChannels, int outRate) {
  // Zero channels or rate means the output keeps the input's value.
  if (!outChannels) outChannels = channels;
  if (!outRate) outRate = rate;
  IAELinker* linker = QAE::__gnrLinker();
  // Type 0 leaves the chain without an effect, so it only converts formats.
  if (effectType) {
    IAEEffect* e = QAE::__gnrEffect(effectType);
    EXPECT_NE(e, nullptr);
    e->SetInFormat(AE_SMPL_FMT_S16);
    e->SetInChannels(channels);
    e->SetInSampleRate(rate);
    if (args) e->GetArg()->CopyFrom(args);
    EXPECT_EQ(linker->AppendEffect(0, e), 0);
  }
  EXPECT_EQ(linker->SetChainFormat(0, AE_SMPL_FMT_S16, channels, rate, outFmt, outChannels, outRate), 0);
  EXPECT_EQ(linker->Start(1), 0);
  WriteS16(linker, 0, ToS16(input), channels, rate);
  EXPECT_EQ(linker->Start(0), 0);
  auto out = ReadAll(linker, outFmt, outChannels);
  QAE::__releaseLinker(&linker);
  return out;
}

}  // namespace effecttest
