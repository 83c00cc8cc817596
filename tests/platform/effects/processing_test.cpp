// Noise suppression, automatic gain and pitch, measured on real signals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "platform/effects/qae.h"
#include "tests/platform/effects/linker_util.h"
#include "tests/support/mapped_library.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"

using namespace effecttest;
using testsupport::DominantFrequency;
using testsupport::MakeSine;
using testsupport::Rms;

namespace {

// Speech from espeak-ng (mono 16-bit WAV); empty when it cannot be made.
std::vector<float> Speech(int& rate) {
  testsupport::TempDir dir;
  const auto wav = dir / "speech.wav";
  const std::string cmd = "espeak-ng -w '" + wav.string() +
                          "' 'The quick brown fox jumps over the lazy dog. "
                          "Recording starts now, and the noise should fade away.'";
  // On failure `rate` keeps the caller's value, so callers must test the vector, not the rate.
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  // 44 bytes is the plain WAV header: 12 for RIFF, 24 for the fmt chunk and 8 for the data chunk's
  // head. The check also keeps the read at offset 24 inside the buffer.
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return {};
  // The sample rate sits at offset 24 when the fmt chunk directly follows the RIFF header. memcpy
  // avoids an unaligned read and takes the bytes in host order, which must be little-endian.
  std::memcpy(&rate, bytes.data() + 24, 4);
  // Chunks start after "RIFF", the file size and "WAVE"; each has a 4-byte id and a 4-byte size
  // before its content.
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      std::vector<float> out;
      // The chunk may claim more bytes than the file has, so the end is capped at the file size.
      const size_t end = std::min(bytes.size(), at + 8 + size);
      for (size_t i = at + 8; i + 1 < end; i += 2) {
        int16_t s;
        std::memcpy(&s, bytes.data() + i, 2);
        out.push_back(s / 32768.0f);
      }
      return out;
    }
    // RIFF pads chunks to an even length: a chunk of 5 bytes moves `at` by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

// A frame that runs past the end counts as 0, so an output slightly shorter than the input can
// still be measured.
double FrameRms(const std::vector<float>& x, size_t from, size_t n) {
  if (from + n > x.size()) return 0;
  return Rms(std::vector<float>(x.begin() + from, x.begin() + from + n));
}

}  // namespace

// WebRTC audio processing and SoundTouch are mapped only once an effect
// that needs them is prepared.
TEST(EffectLibraries, OpenWhenTheFirstEffectThatNeedsThemIsPrepared) {
  using testsupport::LibraryMapped;
  // Mapping is a property of the whole process, so these two checks hold only if nothing has
  // mapped either library earlier in the same run.
  EXPECT_FALSE(LibraryMapped("libwebrtc_audio_processing"));
  EXPECT_FALSE(LibraryMapped("libSoundTouch"));
  const auto tone = MakeSine(440, 0.5, 48000, 0.2);
  IAEArg* args = QAE::__gnrArg();
  args->SetFloat("sox_ratio", 1.0f);  // no change: passed on without SoundTouch
  EXPECT_EQ(RunChain(AE_EFFECT_SPEED, args, tone, 1, 48000).size(), tone.size());
  EXPECT_FALSE(LibraryMapped("libSoundTouch"));
  // A real speed change needs SoundTouch. The noise library must still be unmapped afterwards,
  // which shows that each one is opened for its own effect.
  args->SetFloat("sox_ratio", 2.0f);
  EXPECT_FALSE(RunChain(AE_EFFECT_SPEED, args, tone, 1, 48000).empty());
  EXPECT_TRUE(LibraryMapped("libSoundTouch"));
  EXPECT_FALSE(LibraryMapped("libwebrtc_audio_processing"));
  args->SetInt("webrtc_ns_level", 1);
  EXPECT_FALSE(RunChain(AE_EFFECT_NOISE_SUPPRESS, args, tone, 1, 48000).empty());
  EXPECT_TRUE(LibraryMapped("libwebrtc_audio_processing"));
  QAE::__releaseArg(&args);
}

TEST(EffectNoiseSuppress, LowersNoiseAndKeepsSpeech) {
  int rate = 0;
  auto speech = Speech(rate);
  ASSERT_FALSE(speech.empty()) << "espeak-ng could not write speech";
  // One second of noise alone first, so the suppressor has learnt the noise.
  std::vector<float> clean(rate, 0.0f);
  clean.insert(clean.end(), speech.begin(), speech.end());
  clean.insert(clean.end(), rate / 2, 0.0f);
  // The fixed seed repeats the same noise on each run. Its RMS is about 0.02, far below the 0.08
  // that later marks a speech frame.
  std::mt19937 gen(7);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::vector<float> noisy(clean.size());
  for (size_t i = 0; i < clean.size(); ++i) noisy[i] = clean[i] + noise(gen);

  IAEArg* args = QAE::__gnrArg();
  args->SetInt("webrtc_ns_level", 2);
  auto out = RunChain(AE_EFFECT_NOISE_SUPPRESS, args, noisy, 1, rate);
  QAE::__releaseArg(&args);
  // Frames of input and output are compared at the same index, so the lengths must agree to within
  // 50 ms.
  ASSERT_NEAR(double(out.size()), double(noisy.size()), rate * 0.05);

  // Frames of 20 ms, judged by the clean signal and its neighbours.
  const size_t frame = rate / 50;
  double noiseIn = 0, noiseOut = 0, speechIn = 0, speechOut = 0;
  int noiseFrames = 0, speechFrames = 0;
  // The bounds keep frames f - 2 to f + 2 inside the clean signal.
  for (size_t f = 2; (f + 3) * frame < clean.size(); ++f) {
    if (f * frame < size_t(rate) / 2) continue;  // still learning
    double lo = 1, hi = 0;
    // A frame counts as noise only if all five frames around it are silent in the clean signal,
    // and as speech only if all five are loud. Frames in between are skipped, so word edges and a
    // small processing delay do not blur the two sums.
    for (int k = -2; k <= 2; ++k) {
      const double r = FrameRms(clean, (f + k) * frame, frame);
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
    if (hi < 0.0005) {
      noiseIn += FrameRms(noisy, f * frame, frame);
      noiseOut += FrameRms(out, f * frame, frame);
      ++noiseFrames;
    } else if (lo > 0.08) {
      speechIn += FrameRms(noisy, f * frame, frame);
      speechOut += FrameRms(out, f * frame, frame);
      ++speechFrames;
    }
  }
  // Enough frames of both kinds keep the ratios below meaningful and their divisors above zero.
  ASSERT_GT(noiseFrames, 10);
  ASSERT_GT(speechFrames, 10);
  // Both sums cover the same frames, so the count cancels out. -10 dB means the noise fell below
  // about 0.32 of its level; -3 dB means speech kept at least about 0.71.
  const double noiseDb = 20 * std::log10(noiseOut / noiseIn);
  const double speechDb = 20 * std::log10(speechOut / speechIn);
  EXPECT_LT(noiseDb, -10) << "noise frames";
  EXPECT_GT(speechDb, -3) << "speech frames";
}

TEST(EffectAgc, RaisesAQuietTone) {
  auto quiet = MakeSine(440, 0.02, 48000, 6.0);
  IAEArg* args = QAE::__gnrArg();
  args->SetInt("agc_type", 1);
  auto out = RunChain(AE_EFFECT_AGC, args, quiet, 1, 48000);
  QAE::__releaseArg(&args);
  ASSERT_NEAR(double(out.size()), double(quiet.size()), 480);
  // Only the last second is judged, after the gain has had about five seconds to settle.
  const std::vector<float> tail(out.end() - 48000, out.end());
  EXPECT_GT(Rms(tail), 2 * Rms(quiet));  // at least 6 dB up
  EXPECT_NEAR(DominantFrequency(tail, 48000), 440, 5);
}

TEST(EffectPitch, OctaveUpDoublesTheFrequency) {
  struct Case {
    int rate;
    int channels;
  };
  for (Case c : {Case{48000, 1}, Case{44100, 2}}) {
    auto tone = MakeSine(440, 0.5, c.rate, 2.0);
    std::vector<float> in;
    // Every channel gets the same tone, interleaved, so checking the left one alone is enough for
    // the pitch.
    for (float s : tone)
      for (int ch = 0; ch < c.channels; ++ch) in.push_back(s);
    IAEArg* args = QAE::__gnrArg();
    args->SetFloat("st_pitch", 2.0f);
    auto out = RunChain(AE_EFFECT_PITCH, args, in, c.channels, c.rate);
    QAE::__releaseArg(&args);
    const double frames = double(out.size()) / c.channels;
    EXPECT_NEAR(frames, double(tone.size()), c.rate * 0.2);
    auto left = testsupport::Channel(out, c.channels, 0);
    // The second from 0.5 s to 1.5 s leaves out the effect's start and end.
    const std::vector<float> middle(left.begin() + c.rate / 2, left.begin() + c.rate * 3 / 2);
    EXPECT_NEAR(DominantFrequency(middle, c.rate), 880, 8) << c.rate;
    // A sine of amplitude 0.5 has an RMS of about 0.35; the lower bound catches an output that has
    // the right pitch but is nearly silent.
    EXPECT_GT(Rms(middle), 0.2);
  }
}

TEST(EffectSpeed, TwiceAsFastHalvesTheLength) {
  auto tone = MakeSine(440, 0.5, 48000, 2.0);
  IAEArg* args = QAE::__gnrArg();
  args->SetFloat("sox_ratio", 2.0f);
  auto out = RunChain(AE_EFFECT_SPEED, args, tone, 1, 48000);
  QAE::__releaseArg(&args);
  EXPECT_NEAR(double(out.size()), 48000, 4800);
  const std::vector<float> middle(out.begin() + 12000, out.begin() + 36000);
  // The tone must stay at 440 Hz: plain resampling to half the length would raise it to 880.
  EXPECT_NEAR(DominantFrequency(middle, 48000), 440, 8);
}

TEST(EffectBackgroundMix, LoopsTheFileFromItsStart) {
  testsupport::TempDir dir;
  const auto file = dir / "bg.wav";
  // The file lasts 0.3 s, so filling the one-second span takes more than three passes. Its 22050
  // Hz rate also differs from the chain's 48000.
  const std::string cmd = "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=1000:duration=0.3 "
                          "-ar 22050 -ac 1 '" + file.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto tone = MakeSine(440, 0.3, 48000, 2.0);
  IAEArg* args = QAE::__gnrArg();
  args->SetBool("mix_repeat", true);
  args->SetString("mix_file_name", file.c_str());
  // Start and length are in milliseconds: 500 and 1000 give the span from 0.5 s to 1.5 s that the
  // checks below rely on.
  args->SetInt64("mix_start", 500);
  args->SetInt64("mix_nmb", 1000);
  args->SetInt("mix_volume_dst", 100);
  args->SetInt("mix_volume_src", 100);
  auto out = RunChain(AE_EFFECT_BGMIX, args, tone, 1, 48000);
  ASSERT_EQ(out.size(), tone.size());
  // Cuts out a stretch given in seconds. The stretches used around the span stay 50 ms away from
  // its edges.
  auto part = [&](double from, double to) {
    return std::vector<float>(out.begin() + size_t(from * 48000), out.begin() + size_t(to * 48000));
  };
  using testsupport::ToneAmplitude;
  EXPECT_LT(ToneAmplitude(part(0, 0.45), 48000, 1000), 0.01);      // before the span
  EXPECT_GT(ToneAmplitude(part(0.55, 1.45), 48000, 1000), 0.05);   // looped file in the span
  EXPECT_LT(ToneAmplitude(part(1.55, 2.0), 48000, 1000), 0.01);    // after it
  EXPECT_NEAR(ToneAmplitude(part(0, 2.0), 48000, 440), 0.3, 0.01);

  // A file that cannot be decoded stops the chain from starting.
  { std::ofstream(dir / "bad.mp3") << "not audio"; }
  args->SetString("mix_file_name", (dir / "bad.mp3").c_str());
  // This chain is built by hand because RunChain expects Start(1) to return 0, while here it must
  // fail.
  IAELinker* linker = QAE::__gnrLinker();
  IAEEffect* e = QAE::__gnrEffect(AE_EFFECT_BGMIX);
  e->GetArg()->CopyFrom(args);
  linker->AppendEffect(0, e);
  linker->SetChainFormat(0, AE_SMPL_FMT_S16, 1, 48000, AE_SMPL_FMT_S16, 1, 48000);
  EXPECT_LT(linker->Start(1), 0);
  QAE::__releaseLinker(&linker);
  QAE::__releaseArg(&args);
}
