/*
 * Checks the two containers that carry data through the effects: an argument set that converts
 * between number types and falls back to the caller's default, and sample buffers addressed in
 * samples whatever their layout. Both are made and released through QAE, and release must cope
 * with null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/effects/qae.h"

TEST(EffectArg, TypedValuesConvertBetweenNumbers) {
  IAEArg* arg = QAE::__gnrArg();
  ASSERT_NE(arg, nullptr);
  arg->SetInt("volume_ratio", 0);
  EXPECT_EQ(arg->GetFloat("volume_ratio", 1.0f), 0.0f);
  arg->SetFloat("st_pitch", 1.5f);
  EXPECT_EQ(arg->GetFloat("st_pitch", 1.0f), 1.5f);
  // The fraction is cut off, and the default 7 is not used, because 1.5 can be given as an int.
  EXPECT_EQ(arg->GetInt("st_pitch", 7), 1);
  arg->SetInt64("mix_start", 1LL << 40);
  EXPECT_EQ(arg->GetInt64("mix_start", 0), 1LL << 40);
  EXPECT_EQ(arg->GetInt("mix_start", 3), 3);  // does not fit an int
  arg->SetString("mix_file_name", "/tmp/a b.mp3");
  EXPECT_STREQ(arg->GetString("mix_file_name", ""), "/tmp/a b.mp3");
  // Text is not read as a number, so the default comes back.
  EXPECT_EQ(arg->GetFloat("mix_file_name", 2.0f), 2.0f);
  arg->SetBool("mix_repeat", true);
  EXPECT_TRUE(arg->GetBool("mix_repeat", false));
  EXPECT_EQ(arg->GetInt("missing", -4), -4);

  IAEArg* copy = QAE::__gnrArg();
  // An entry the source lacks: CopyFrom must replace the whole content, not merge into it.
  copy->SetInt("stale", 1);
  copy->CopyFrom(arg);
  EXPECT_EQ(copy->GetInt("stale", 0), 0);
  arg->SetFloat("st_pitch", 0.5f);
  EXPECT_EQ(copy->GetFloat("st_pitch", 0), 1.5f);

  QAE::__releaseArg(&arg);
  QAE::__releaseArg(&copy);
  EXPECT_EQ(arg, nullptr);
  // The first release cleared the pointer, so a second one finds nothing to free.
  QAE::__releaseArg(&arg);
  QAE::__releaseArg(nullptr);
}

TEST(SampleBuffer, CopyLandsAtTargetOffset) {
  struct Case {
    int fmt;
    int channels;
  };
  // Interleaved and planar formats, with one to three channels and samples of 2, 4 and 8 bytes.
  for (Case c : {Case{AE_SMPL_FMT_S16, 2}, Case{AE_SMPL_FMT_FLTP, 2}, Case{AE_SMPL_FMT_S32P, 1},
                 Case{AE_SMPL_FMT_DBL, 3}}) {
    SCOPED_TRACE(c.fmt);
    const AVSampleFormat ff = QAE::__aefmtToFFfmt(c.fmt);
    EXPECT_EQ(QAE::__FffmtToAefmt(ff), c.fmt);
    const int bps = av_get_bytes_per_sample(ff);
    const bool planar = av_sample_fmt_is_planar(ff);
    const int planes = planar ? c.channels : 1;
    const int stride = planar ? bps : bps * c.channels;  // bytes of one sample in a plane
    uint8_t** src = QAE::__newSmplBuf(c.channels, 10, c.fmt);
    uint8_t** dst = QAE::__newSmplBuf(c.channels, 20, c.fmt);
    ASSERT_TRUE(src && dst);
    for (int p = 0; p < planes; ++p)
      for (int i = 0; i < 10 * stride; ++i) src[p][i] = static_cast<uint8_t>(p * 100 + i);
    // Takes 5 samples from sample 2 on and puts them at sample 12. For S16 stereo a sample is 4
    // bytes, so bytes 8 to 27 land at 48 to 67.
    EXPECT_EQ(QAE::__CopySmplBuf(c.channels, c.fmt, 2, 5, src, 12, dst), 5);
    for (int p = 0; p < planes; ++p) {
      EXPECT_EQ(std::memcmp(dst[p] + 12 * stride, src[p] + 2 * stride, 5 * stride), 0);
      // New buffers start as silence, and the space before the target must stay so; for unsigned
      // 8-bit samples silence is 0x80, not 0.
      std::vector<uint8_t> zeros(12 * stride, c.fmt == AE_SMPL_FMT_U8 ? 0x80 : 0);
      EXPECT_EQ(std::memcmp(dst[p], zeros.data(), zeros.size()), 0);
    }
    QAE::__releaseSmplBuf(src);
    QAE::__releaseSmplBuf(dst);
  }
  EXPECT_EQ(QAE::__newSmplBuf(0, 10, AE_SMPL_FMT_S16), nullptr);
  EXPECT_EQ(QAE::__newSmplBuf(2, 10, 99), nullptr);
  QAE::__releaseSmplBuf(nullptr);
  EXPECT_EQ(QAE::__aefmtToFFfmt(AE_SMPL_FMT_S16), AV_SAMPLE_FMT_S16);
}
