/*
 * Drives one FIFO through Init, Write, Size and Read, checking frame counts and the sound that
 * comes out. Init fixes the input and output formats, Write takes input frames, and Size and Read
 * count in output frames. With an output format the samples are converted and resampled; with
 * AV_SAMPLE_FMT_NONE they pass through as they are. Further cases call Init again while samples
 * are held, and write after Reset.
 */
#include "audio/ff_fifo_resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/signal.h"

namespace {

const uint8_t* Bytes(const std::vector<float>& v) { return reinterpret_cast<const uint8_t*>(v.data()); }

TEST(FifoResample, ResamplesMonoToStereoAtTheOutputRate) {
  CqFFFifoRsmpl fifo;
  ASSERT_EQ(0, fifo.Init(AV_SAMPLE_FMT_FLT, 44100, 1, AV_SAMPLE_FMT_S16, 48000, 2));
  EXPECT_TRUE(fifo.HasResampler());
  // One second at 44100 Hz is 100 blocks of exactly 441, so the last block ends at the end of the
  // vector.
  const auto tone = testsupport::MakeSine(1000, 0.5, 44100, 1.0);
  // In blocks of 441, as a device delivers them.
  for (size_t at = 0; at < tone.size(); at += 441) {
    const uint8_t* planes[] = {Bytes(tone) + at * sizeof(float)};
    ASSERT_EQ(441, fifo.Write(planes, 441));
  }
  // The resampler keeps a few samples of delay; the rest arrive at 48 kHz.
  EXPECT_NEAR(fifo.Size(), 48000, 48);
  EXPECT_LE(fifo.Size(), 48000);

  const int n = fifo.Size();
  // Packed S16 stereo lies in a single plane, left and right alternating, hence two values per
  // frame and one pointer in dst.
  std::vector<int16_t> out(static_cast<size_t>(n) * 2);
  uint8_t* dst[] = {reinterpret_cast<uint8_t*>(out.data())};
  ASSERT_EQ(n, fifo.Read(dst, n));
  EXPECT_EQ(0, fifo.Size());
  const auto left = testsupport::Channel(testsupport::FromS16(out), 2, 0);
  const auto right = testsupport::Channel(testsupport::FromS16(out), 2, 1);
  EXPECT_NEAR(1000, testsupport::DominantFrequency(left, 48000), 3);
  // A mono centre channel goes to both sides at -3 dB.
  EXPECT_NEAR(0.5 * M_SQRT1_2, testsupport::ToneAmplitude(right, 48000, 1000), 0.02);
}

TEST(FifoResample, NoOutputFormatPassesSamplesThroughUnchanged) {
  CqFFFifoRsmpl fifo;
  ASSERT_EQ(0, fifo.Init(AV_SAMPLE_FMT_S16, 22050, 2, AV_SAMPLE_FMT_NONE, 0, 0));
  EXPECT_FALSE(fifo.HasResampler());
  EXPECT_EQ(AV_SAMPLE_FMT_S16, fifo.OutFormat());
  EXPECT_EQ(22050, fifo.OutRate());
  EXPECT_EQ(2, fifo.OutChannels());

  std::vector<int16_t> in(99 * 2);
  // The values climb from -20000 and wrap in the cast: i = 159 gives 32629, i = 160 gives -32576.
  // Only equality with the output matters.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i * 331 - 20000);
  const uint8_t* src[] = {reinterpret_cast<const uint8_t*>(in.data())};
  ASSERT_EQ(99, fifo.Write(src, 99));

  // The 7s show whether Read touched the buffer, as the first input value is -20000. Room for 100
  // frames keeps the oversized request within bounds.
  std::vector<int16_t> out(100 * 2, 7);
  uint8_t* dst[] = {reinterpret_cast<uint8_t*>(out.data())};
  // All or nothing: 100 of 99 reads nothing and keeps the 99.
  EXPECT_FALSE(fifo.HasSamples(100));
  EXPECT_EQ(0, fifo.Read(dst, 100));
  EXPECT_EQ(7, out[0]);
  EXPECT_TRUE(fifo.HasSamples(99));
  ASSERT_EQ(99, fifo.Read(dst, 99));
  EXPECT_EQ(0, std::memcmp(in.data(), out.data(), in.size() * sizeof(int16_t)));
}

TEST(FifoResample, ReinitKeepsHeldSamplesInTheNewFormat) {
  CqFFFifoRsmpl fifo;
  ASSERT_EQ(0, fifo.Init(AV_SAMPLE_FMT_S16, 48000, 1, AV_SAMPLE_FMT_NONE, 0, 0));
  const auto tone = testsupport::ToS16(testsupport::MakeSine(500, 0.5, 48000, 0.5));
  const uint8_t* src[] = {reinterpret_cast<const uint8_t*>(tone.data())};
  ASSERT_EQ(24000, fifo.Write(src, 24000));

  // The same input now goes out as planar float stereo at 24 kHz.
  ASSERT_EQ(0, fifo.Init(AV_SAMPLE_FMT_S16, 48000, 1, AV_SAMPLE_FMT_FLTP, 24000, 2));
  // 24000 frames at 48 kHz last half a second, which is 12000 at 24 kHz, give or take the
  // resampler's delay.
  EXPECT_NEAR(fifo.Size(), 12000, 24);
  const int n = fifo.Size();
  // Planar output needs a buffer of n floats for each channel.
  std::vector<float> left(n), right(n);
  uint8_t* dst[] = {reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data())};
  ASSERT_EQ(n, fifo.Read(dst, n));
  EXPECT_NEAR(500, testsupport::DominantFrequency(left, 24000), 3);
  EXPECT_NEAR(0.5 * M_SQRT1_2, testsupport::ToneAmplitude(right, 24000, 500), 0.02);
}

TEST(FifoResample, ResetEmptiesAndRefusesWrites) {
  CqFFFifoRsmpl fifo;
  ASSERT_EQ(0, fifo.Init(AV_SAMPLE_FMT_FLT, 44100, 1, AV_SAMPLE_FMT_S16, 48000, 2));
  EXPECT_EQ(0, fifo.Reset());
  EXPECT_FALSE(fifo.HasResampler());
  float sample = 0.25f;
  const uint8_t* src[] = {reinterpret_cast<const uint8_t*>(&sample)};
  // After Reset a write takes 0 frames and the FIFO stays empty.
  EXPECT_EQ(0, fifo.Write(src, 1));
  EXPECT_EQ(0, fifo.Size());
}

}  // namespace
