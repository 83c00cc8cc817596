/*
 * Runs sound through chains of effects and checks level, format and length of what comes out. A
 * linker takes blocks per chain, converts them to the chain's output format and can join two
 * chains in a mixer. Effects are appended and linked and formats are set before Start(1); Start(0)
 * ends the input so that the remainder can be read. Tones of known pitch serve as input, so a
 * tone's amplitude in the output shows what happened to its source.
 */
#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "platform/effects/qae.h"
#include "platform/ffmpeg/ff_ptr.h"
#include "tests/platform/effects/linker_util.h"
#include "tests/support/signal.h"

using namespace effecttest;
using testsupport::Channel;
using testsupport::MakeSine;
using testsupport::ToneAmplitude;

namespace {

// The caller owns the result and releases it once RunChain has returned.
IAEArg* Arg(const char* key, float value) {
  IAEArg* a = QAE::__gnrArg();
  a->SetFloat(key, value);
  return a;
}

}  // namespace

TEST(EffectVolume, ScalesSaturatesAndMutes) {
  // The last two values are exact S16 steps. Doubled, 20000 would be 40000 and must stop at 32767
  // instead of wrapping round. 0.5 is 16384, which doubles to 32768 and is cut to 32767, while
  // -32768 still fits.
  const std::vector<float> in = {0.5f, -0.5f, 0.25f, 0.0f, 20000 / 32768.0f, -20000 / 32768.0f};
  struct Case {
    float ratio;
    std::vector<int> want;  // as S16
  };
  for (const Case& c : {Case{0.5f, {8192, -8192, 4096, 0, 10000, -10000}},
                        Case{2.0f, {32767, -32768, 16384, 0, 32767, -32768}},
                        Case{0.0f, {0, 0, 0, 0, 0, 0}},
                        Case{1.0f, {16384, -16384, 8192, 0, 20000, -20000}}}) {
    IAEArg* args = Arg("volume_ratio", c.ratio);
    auto out = RunChain(AE_EFFECT_VOLUME, args, in, 1, 48000, AE_SMPL_FMT_S16);
    QAE::__releaseArg(&args);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
      EXPECT_EQ(std::lround(out[i] * 32768), c.want[i]) << c.ratio << " at " << i;
  }
  // On a tone: half the level.
  auto tone = MakeSine(440, 0.5, 48000, 0.5);
  IAEArg* half = Arg("volume_ratio", 0.5f);
  auto out = RunChain(AE_EFFECT_VOLUME, half, tone, 1, 48000);
  QAE::__releaseArg(&half);
  // 0.5 at ratio 0.5 gives 0.25; the margin is 2 percent of that.
  EXPECT_NEAR(ToneAmplitude(out, 48000, 440), 0.25, 0.005);
}

TEST(EffectLinker, ConvertsRateChannelsAndLayout) {
  // 44100 mono S16 in, 48000 stereo planar float out.
  auto tone = MakeSine(440, 0.5, 44100, 1.0);
  auto out = RunChain(0, nullptr, tone, 1, 44100, AE_SMPL_FMT_FLTP, 2, 48000);
  // The output is interleaved, so half its values are frames: one second at 48000, give or take a
  // millisecond.
  EXPECT_NEAR(double(out.size()) / 2, 48000, 48);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR(ToneAmplitude(Channel(out, 2, c), 48000, 440), 0.5, 0.01);
}

TEST(EffectLinker, RefusesWhatItCannotRun) {
  EXPECT_EQ(QAE::__gnrEffect(99), nullptr);
  IAELinker* linker = QAE::__gnrLinker();
  // Each refusal below is a negative return, and the linker stays usable afterwards: the same
  // object is given a valid chain further down.
  EXPECT_LT(linker->Start(1), 0);  // no chain
  EXPECT_LT(linker->SetChainFormat(0, 99, 1, 48000, AE_SMPL_FMT_S16, 1, 48000), 0);
  EXPECT_LT(linker->SetChainFormat(0, AE_SMPL_FMT_S16, 0, 48000, AE_SMPL_FMT_S16, 1, 48000), 0);
  int16_t sample = 0;
  const uint8_t* plane = reinterpret_cast<const uint8_t*>(&sample);
  EXPECT_LT(linker->Write(0, &plane, 1), 0);  // not started
  // A mixer fed by one chain only cannot start.
  IAEEffect* vol = QAE::__gnrEffect(AE_EFFECT_VOLUME);
  IAEEffect* mixer = QAE::__gnrEffect(AE_EFFECT_MIXER);
  ASSERT_EQ(linker->AppendEffect(0, vol), 0);
  // The second argument must be the last effect of the chain, here vol; passing the mixer itself
  // is refused, and the correct call still works after it.
  EXPECT_LT(linker->LinkToMixer(0, mixer, mixer), 0);  // not the chain's tail
  ASSERT_EQ(linker->LinkToMixer(0, vol, mixer), 0);
  ASSERT_EQ(linker->SetChainFormat(0, AE_SMPL_FMT_S16, 1, 48000, AE_SMPL_FMT_S16, 1, 48000), 0);
  // The mixer joins two inputs, and with one of them never linked it could not put out anything.
  EXPECT_LT(linker->Start(1), 0);
  // The test releases the linker and not the effects that were attached to it.
  QAE::__releaseLinker(&linker);
  EXPECT_EQ(linker, nullptr);
  QAE::__releaseLinker(&linker);
}

TEST(EffectMixer, JoinsSystemAndMicrophoneAtTheOutputFormat) {
  struct Case {
    int fmt, channels, rate;
  };
  for (Case c : {Case{AE_SMPL_FMT_S16, 2, 44100}, Case{AE_SMPL_FMT_FLT, 1, 48000},
                 Case{AE_SMPL_FMT_FLTP, 2, 32000}, Case{AE_SMPL_FMT_S32P, 2, 48000}}) {
    SCOPED_TRACE(testing::Message() << "fmt " << c.fmt << " ch " << c.channels << " rate " << c.rate);
    IAELinker* linker = QAE::__gnrLinker();
    // System sound: 48 kHz stereo 440 Hz; microphone: 44.1 kHz mono 1 kHz.
    IAEEffect* sysVol = QAE::__gnrEffect(AE_EFFECT_VOLUME);
    IAEEffect* micVol = QAE::__gnrEffect(AE_EFFECT_VOLUME);
    sysVol->GetArg()->SetFloat("volume_ratio", 1.0f);
    micVol->GetArg()->SetFloat("volume_ratio", 0.5f);
    ASSERT_EQ(linker->AppendEffect(0, sysVol), 0);
    ASSERT_EQ(linker->AppendEffect(1, micVol), 0);
    IAEEffect* mixer = QAE::__gnrEffect(AE_EFFECT_MIXER);
    // The mixer does not convert, so it is given the same rate, channels and format as the output
    // side of both chains below.
    mixer->GetArg()->SetInt("mixmem_Outsmpl", c.rate);
    mixer->GetArg()->SetInt("mixmem_Outchnl", c.channels);
    mixer->GetArg()->SetInt("mixmem_Outfmt", c.fmt);
    ASSERT_EQ(linker->LinkToMixer(0, sysVol, mixer), 0);
    ASSERT_EQ(linker->LinkToMixer(1, micVol, mixer), 0);
    // Chain 1 is set before chain 0 on purpose of no order: formats may be given in either
    // sequence before the start.
    ASSERT_EQ(linker->SetChainFormat(1, AE_SMPL_FMT_S16, 1, 44100, c.fmt, c.channels, c.rate), 0);
    ASSERT_EQ(linker->SetChainFormat(0, AE_SMPL_FMT_S16, 2, 48000, c.fmt, c.channels, c.rate), 0);
    ASSERT_EQ(linker->Start(1), 0);

    auto sys = MakeSine(440, 0.3, 48000, 1.0);
    std::vector<float> sysStereo;
    for (float s : sys) sysStereo.insert(sysStereo.end(), {s, s});
    auto mic = ToS16(MakeSine(1000, 0.4, 44100, 1.0));
    auto sys16 = ToS16(sysStereo);
    // Blocks arrive interleaved in time, as from two capture threads.
    for (int b = 0; b < 100; ++b) {
      // Both blocks last 10 ms: 480 frames at 48000 and 441 at 44100. The stereo data holds two
      // values per frame, hence the extra factor 2. A hundred blocks make one second.
      const uint8_t* s = reinterpret_cast<const uint8_t*>(sys16.data() + b * 480 * 2);
      const uint8_t* m = reinterpret_cast<const uint8_t*>(mic.data() + b * 441);
      ASSERT_EQ(linker->Write(0, &s, 480), 480);
      ASSERT_EQ(linker->Write(1, &m, 441), 441);
    }
    // Ends the input first, so that samples still held in the converters and the mixer come out in
    // ReadAll.
    ASSERT_EQ(linker->Start(0), 0);
    auto out = ReadAll(linker, c.fmt, c.channels);
    QAE::__releaseLinker(&linker);

    // One second is expected at the output rate, within 1 percent.
    EXPECT_NEAR(double(out.size()) / c.channels, c.rate, c.rate / 100);
    for (int ch = 0; ch < c.channels; ++ch) {
      auto x = Channel(out, c.channels, ch);
      EXPECT_NEAR(ToneAmplitude(x, c.rate, 440), 0.3, 0.015);
      // The microphone tone of 0.4 passes a volume of 0.5 and arrives as 0.2, while the system
      // tone keeps its 0.3. This shows that each ratio acts on its own chain and that the mixer
      // adds without scaling.
      EXPECT_NEAR(ToneAmplitude(x, c.rate, 1000), 0.2, 0.015);
    }
  }
}

TEST(EffectMixer, APortThatRunsSecondsAheadLosesNothingWithinItsLimit) {
  // The system sound delivers 3 s before the microphone's first block: far
  // more than a FIFO's first room, within what the mixer keeps.
  IAELinker* linker = QAE::__gnrLinker();
  IAEEffect* sysVol = QAE::__gnrEffect(AE_EFFECT_VOLUME);
  IAEEffect* micVol = QAE::__gnrEffect(AE_EFFECT_VOLUME);
  ASSERT_EQ(linker->AppendEffect(0, sysVol), 0);
  ASSERT_EQ(linker->AppendEffect(1, micVol), 0);
  IAEEffect* mixer = QAE::__gnrEffect(AE_EFFECT_MIXER);
  mixer->GetArg()->SetInt("mixmem_Outsmpl", 48000);
  // Sample format is not set on this mixer, and the chains deliver float. The volumes have no
  // ratio set either, so the tones must keep their levels.
  mixer->GetArg()->SetInt("mixmem_Outchnl", 1);
  ASSERT_EQ(linker->LinkToMixer(0, sysVol, mixer), 0);
  ASSERT_EQ(linker->LinkToMixer(1, micVol, mixer), 0);
  ASSERT_EQ(linker->SetChainFormat(0, AE_SMPL_FMT_S16, 1, 48000, AE_SMPL_FMT_FLT, 1, 48000), 0);
  ASSERT_EQ(linker->SetChainFormat(1, AE_SMPL_FMT_S16, 1, 48000, AE_SMPL_FMT_FLT, 1, 48000), 0);
  ASSERT_EQ(linker->Start(1), 0);
  // Three seconds are 144000 samples, and all of them have to be held until chain 1 delivers.
  WriteS16(linker, 0, ToS16(MakeSine(440, 0.3, 48000, 3.0)), 1, 48000);
  EXPECT_EQ(linker->Available(), 0);  // the output waits for the microphone
  WriteS16(linker, 1, ToS16(MakeSine(1000, 0.4, 48000, 3.0)), 1, 48000);
  ASSERT_EQ(linker->Start(0), 0);
  auto out = ReadAll(linker, AE_SMPL_FMT_FLT, 1);
  QAE::__releaseLinker(&linker);

  EXPECT_NEAR(double(out.size()), 3 * 48000, 480);
  // Both tones whole from start to end: nothing of the system sound was dropped.
  for (const auto& [from, to] : {std::pair{0.0, 0.5}, std::pair{2.5, 2.9}}) {
    SCOPED_TRACE(from);
    // The windows are samples 0 to 24000 and 120000 to 139200. Lost system sound would shorten the
    // 440 Hz part and show as a weaker tone in one of them; the last tenth of a second is left
    // out.
    std::vector<float> part(out.begin() + static_cast<long>(from * 48000), out.begin() + static_cast<long>(to * 48000));
    EXPECT_NEAR(ToneAmplitude(part, 48000, 440), 0.3, 0.015);
    EXPECT_NEAR(ToneAmplitude(part, 48000, 1000), 0.4, 0.015);
  }
}

TEST(EffectLinkerFfmpeg, FramesInAndFullFramesOut) {
  IAELinkerFfmpeg* linker = QAE::__gnrLinkerFfmpeg();
  ASSERT_NE(linker, nullptr);
  IAEEffect* vol = QAE::__gnrEffect(AE_EFFECT_VOLUME);
  vol->GetArg()->SetFloat("volume_ratio", 0.5f);
  ASSERT_EQ(linker->AppendEffect(0, vol), 0);
  // One chain changes everything at once: planar float to S16, two channels to one, 44100 to
  // 48000.
  ASSERT_EQ(linker->SetChainFormat(0, AE_SMPL_FMT_FLTP, 2, 44100, AE_SMPL_FMT_S16, 1, 48000), 0);
  ASSERT_EQ(linker->Start(1), 0);

  auto tone = MakeSine(440, 0.8, 44100, 1.0);
  const ff::FramePtr in(av_frame_alloc());
  // Format, sample count and channel layout must be set before av_frame_get_buffer, which works
  // out the size of the planes from them.
  in->format = AV_SAMPLE_FMT_FLTP;
  in->sample_rate = 44100;
  in->nb_samples = 441;
  av_channel_layout_default(&in->ch_layout, 2);
  ASSERT_EQ(av_frame_get_buffer(in.get(), 0), 0);
  std::vector<float> out;
  int frames = 0;
  // Received frames belong to the caller; wrapping the pointer at once frees the frame when the
  // lambda ends.
  auto take = [&](AVFrame* received) {
    const ff::FramePtr f(received);
    auto part = ToFloat(f->extended_data, f->nb_samples, AE_SMPL_FMT_S16, 1);
    out.insert(out.end(), part.begin(), part.end());
    ++frames;
  };
  for (int b = 0; b < 100; ++b) {
    for (int c = 0; c < 2; ++c)
      std::copy_n(tone.data() + b * 441, 441, reinterpret_cast<float*>(in->extended_data[c]));
    // The same frame is filled again in the next round, so the linker must not count on its
    // samples staying unchanged after the call.
    ASSERT_EQ(linker->SendFrame(0, in.get()), 0);
    // With false it gives full frames or nullptr. A block of 441 samples becomes about 480, so a
    // frame of 1152 is ready after roughly every two or three sends, and the loop often ends at
    // once.
    while (AVFrame* f = linker->ReceiveFrame(1152, false)) {
      EXPECT_EQ(f->nb_samples, 1152);
      EXPECT_EQ(f->format, AV_SAMPLE_FMT_S16);
      EXPECT_EQ(f->ch_layout.nb_channels, 1);
      take(f);
    }
  }
  EXPECT_EQ(linker->ReceiveFrame(1152, false), nullptr);
  // After the end of input, passing true also yields the short last frame: 48000 samples would be
  // 41 frames of 1152 and a rest of 768.
  ASSERT_EQ(linker->Start(0), 0);
  while (AVFrame* f = linker->ReceiveFrame(1152, true)) take(f);
  QAE::__releaseLinker(&linker);
  EXPECT_NEAR(double(out.size()), 48000, 48);
  // 0.8 at ratio 0.5 gives 0.4. Both channels carry the same tone, so mixing them down to one
  // keeps the level.
  EXPECT_NEAR(ToneAmplitude(out, 48000, 440), 0.4, 0.01);
}
