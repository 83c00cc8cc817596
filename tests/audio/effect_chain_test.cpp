#include "audio/effect_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ffmpeg/ff_ptr.h"
#include "tests/audio/effect_args.h"
#include "tests/support/signal.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

using ff::FramePtr;

FramePtr MakeFrame(int fmt, int channels, int samples) {
  FramePtr frame(av_frame_alloc());
  frame->format = QAE::__aefmtToFFfmt(fmt);
  av_channel_layout_default(&frame->ch_layout, channels);
  frame->nb_samples = samples;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  return frame;
}

// Channel `c` of the first `samples` samples of a frame, as floats.
std::vector<float> FrameChannel(const AVFrame* frame, int c, int samples) {
  std::vector<float> out(samples);
  const int channels = frame->ch_layout.nb_channels;
  for (int i = 0; i < samples; ++i) {
    switch (frame->format) {
      case AV_SAMPLE_FMT_FLTP:
        out[i] = reinterpret_cast<const float*>(frame->extended_data[c])[i];
        break;
      case AV_SAMPLE_FMT_FLT:
        out[i] = reinterpret_cast<const float*>(frame->data[0])[i * channels + c];
        break;
      case AV_SAMPLE_FMT_S16:
        out[i] = reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c] / 32768.0f;
        break;
      default:
        ADD_FAILURE() << "format " << frame->format;
    }
  }
  return out;
}

// An interleaved S16 tone of `channels` equal channels.
std::vector<int16_t> Tone(double frequency, double amplitude, int rate, int channels,
                          double seconds) {
  const auto mono = testsupport::ToS16(testsupport::MakeSine(frequency, amplitude, rate, seconds));
  std::vector<int16_t> out;
  out.reserve(mono.size() * channels);
  for (int16_t s : mono)
    for (int c = 0; c < channels; ++c) out.push_back(s);
  return out;
}

CCaptureBlock SourceFormat(int channels, int rate) {
  CCaptureBlock format;
  format.channels = channels;
  format.sampleRate = rate;
  return format;
}

void AddVolume(CArgOutput& settings, bool systemSound, float ratio) {
  IAEArg* arg = QAE::__gnrArg();
  arg->SetFloat(QAE::kArgVolumeRatio, ratio);
  settings.SetEffectArg(systemSound, AE_EFFECT_VOLUME, &arg, false, true);
  ReleaseEffectArg(&arg);
}

struct Source {
  bool on;
  int channels, rate;
  double frequency, amplitude;
  float volume;      // 0: no effect entry at all
  float pitch = 0;   // 0: none; else a pitch entry before the volume
  double heard = 0;  // the frequency that comes out, when the pitch moves it
};

// Builds the chains as the output thread does, feeds both sources 10 ms at a
// time and pulls encoder frames; answers each output channel.
std::vector<std::vector<float>> RunChains(const Source& system, const Source& mic,
                                    const ChainFormat& out, double seconds) {
  CArgOutput settings;
  if (mic.pitch > 0) {
    // The loader's microphone chain: noise suppression off, pitch, volume, gain control off.
    IAEArg* arg = QAE::__gnrArg();
    arg->SetFloat(QAE::kArgPitch, mic.pitch);
    settings.SetEffectArg(false, AE_EFFECT_PITCH, &arg, false, true);
    arg->SetInt(QAE::kArgNsLevel, 2);
    settings.SetEffectArg(false, AE_EFFECT_NOISE_SUPPRESS, &arg, true, false);
    arg->SetInt(QAE::kArgAgcType, 1);
    settings.SetEffectArg(false, AE_EFFECT_AGC, &arg, false, false);
    ReleaseEffectArg(&arg);
  }
  if (system.volume > 0) AddVolume(settings, true, system.volume);
  if (mic.volume > 0) AddVolume(settings, false, mic.volume);
  const CCaptureBlock systemFormat = SourceFormat(system.channels, system.rate);
  const CCaptureBlock micFormat = SourceFormat(mic.channels, mic.rate);

  CEffectChain chain;
  EXPECT_EQ(chain.CreateLinker(), 0);
  if (system.on) {
    EXPECT_EQ(chain.AddSourceChain(CHAIN_SYSTEM, &settings.speakerEffects, systemFormat), 0);
  }
  if (mic.on) {
    EXPECT_EQ(chain.AddSourceChain(CHAIN_MIC, &settings.micEffects, micFormat), 0);
  }
  EXPECT_EQ(chain.SetupOutput(out, &settings.outputEffects, systemFormat, micFormat), 0);

  const auto systemTone = Tone(system.frequency, system.amplitude, system.rate, system.channels, seconds);
  const auto micTone = Tone(mic.frequency, mic.amplitude, mic.rate, mic.channels, seconds);
  const int frameSize = 1152;
  FramePtr frame = MakeFrame(out.fmt, out.channels, frameSize);
  std::vector<std::vector<float>> result(out.channels);
  for (int block = 0; block < seconds * 100; ++block) {
    if (system.on)
      chain.Write(CHAIN_SYSTEM, systemTone.data() + block * (system.rate / 100) * system.channels,
                  system.rate / 100);
    if (mic.on)
      chain.Write(CHAIN_MIC, micTone.data() + block * (mic.rate / 100) * mic.channels, mic.rate / 100);
    while (chain.Pull(frame.get(), frameSize) == frameSize)
      for (int c = 0; c < out.channels; ++c) {
        const auto samples = FrameChannel(frame.get(), c, frameSize);
        result[c].insert(result[c].end(), samples.begin(), samples.end());
      }
  }
  chain.Reset();
  return result;
}

}  // namespace

TEST(EffectChain, SourcesPassTheirChainsAndTheMixerIntoTheEncoderFormat) {
  struct Case {
    const char* name;
    Source system, mic;
    ChainFormat out;
  };
  const std::vector<Case> cases = {
      {"stereo 48k system at half volume + mono 44.1k mic -> fltp stereo",
       {true, 2, 48000, 440, 0.4, 0.5f}, {true, 1, 44100, 1000, 0.3, 1.0f},
       {AE_SMPL_FMT_FLTP, 2, 44100}},
      {"mono 44.1k system + stereo 48k mic -> s16 mono 48k",
       {true, 1, 44100, 440, 0.4, 1.0f}, {true, 2, 48000, 1000, 0.3, 0.5f},
       {AE_SMPL_FMT_S16, 1, 48000}},
      {"both sources with no effect entries still mix",
       {true, 2, 44100, 440, 0.4, 0}, {true, 1, 44100, 1000, 0.3, 0},
       {AE_SMPL_FMT_FLT, 2, 44100}},
      {"pitch 2.0 in the microphone's chain moves its tone an octave up",
       {true, 2, 44100, 440, 0.4, 1.0f}, {true, 1, 44100, 500, 0.3, 0.5f, 2.0f, 1000},
       {AE_SMPL_FMT_FLTP, 2, 44100}},
      {"microphone only, mono 16k -> fltp stereo 44.1k",
       {false, 2, 44100, 440, 0.4, 1.0f}, {true, 1, 16000, 1000, 0.3, 1.0f},
       {AE_SMPL_FMT_FLTP, 2, 44100}},
      {"system sound only, no effect entry -> s16 stereo",
       {true, 2, 48000, 440, 0.4, 0}, {false, 1, 44100, 1000, 0.3, 1.0f},
       {AE_SMPL_FMT_S16, 2, 48000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double seconds = 2.0;
    const auto channels = RunChains(c.system, c.mic, c.out, seconds);
    ASSERT_EQ(channels.size(), static_cast<size_t>(c.out.channels));
    // Output follows the input at the output rate (less what the resamplers hold).
    EXPECT_GT(channels[0].size(), (seconds - 0.15) * c.out.sampleRate);
    EXPECT_LE(channels[0].size(), seconds * c.out.sampleRate);
    const double systemLevel = c.system.on ? c.system.amplitude * (c.system.volume > 0 ? c.system.volume : 1) : 0;
    const double micLevel = c.mic.on ? c.mic.amplitude * (c.mic.volume > 0 ? c.mic.volume : 1) : 0;
    for (const auto& channel : channels) {
      // Skip the resamplers' start.
      const std::vector<float> steady(channel.begin() + c.out.sampleRate / 5, channel.end());
      EXPECT_NEAR(testsupport::ToneAmplitude(steady, c.out.sampleRate, 440), systemLevel, 0.02);
      const double heard = c.mic.heard > 0 ? c.mic.heard : c.mic.frequency;
      EXPECT_NEAR(testsupport::ToneAmplitude(steady, c.out.sampleRate, heard), micLevel, 0.03);
    }
  }
}

namespace {

// A microphone-only chain (mono 44.1k in) with the effects `effects` puts
// into the settings, set up as the output thread does.
struct MicOnlyChain {
  CArgOutput settings;
  CCaptureBlock system = SourceFormat(2, 44100);
  CCaptureBlock mic = SourceFormat(1, 44100);
  ChainFormat out;
  CEffectChain chain;

  MicOnlyChain(ChainFormat format, const std::function<void(CArgOutput&)>& effects) : out(format) {
    effects(settings);
    EXPECT_EQ(chain.CreateLinker(), 0);
    EXPECT_EQ(chain.AddSourceChain(CHAIN_MIC, &settings.micEffects, mic), 0);
    EXPECT_EQ(chain.SetupOutput(out, &settings.outputEffects, system, mic), 0);
  }
};

// A microphone-only chain whose output equals its input (S16 mono 44.1k, volume 1).
struct IdentityChain : MicOnlyChain {
  IdentityChain()
      : MicOnlyChain({AE_SMPL_FMT_S16, 1, 44100}, [](CArgOutput& s) { AddVolume(s, false, 1.0f); }) {}
  void Feed(const std::vector<int16_t>& samples) {
    for (size_t at = 0; at + 441 <= samples.size(); at += 441) chain.Write(CHAIN_MIC, samples.data() + at, 441);
  }
};

std::vector<int16_t> Ramp(int16_t first, int count) {
  std::vector<int16_t> out(count);
  for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(first + i);
  return out;
}

}  // namespace

TEST(EffectChain, RebuildHandsOutWhatTheOldLinkerHeldFirstAndInOrder) {
  constexpr int kWanted = 1152;
  const auto before = Ramp(-3000, 441 * 2);
  const auto after = Ramp(5000, 441 * 6);

  // What the linker would have given without a rebuild.
  IdentityChain reference;
  reference.Feed(before);
  const int held = reference.chain.Available();
  ASSERT_GT(held, 0);
  ASSERT_LT(held, kWanted);
  std::vector<int16_t> expected(held);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(expected.data())};
  ASSERT_EQ(reference.chain.Linker()->Read(planes, held), held);

  IdentityChain rebuilt;
  rebuilt.Feed(before);
  ASSERT_EQ(rebuilt.chain.Available(), held);
  ASSERT_EQ(rebuilt.chain.Rebuild(kWanted, rebuilt.out, &rebuilt.settings, rebuilt.system, rebuilt.mic), 0);
  EXPECT_EQ(rebuilt.chain.Spilled(), held);
  EXPECT_EQ(rebuilt.chain.Available(), 0);

  // Too little in the new linker: nothing is pulled, the frame stays as it
  // was, although the spill FIFO holds samples.
  FramePtr frame = MakeFrame(AE_SMPL_FMT_S16, 1, kWanted);
  std::memset(frame->data[0], 0x5A, kWanted * 2);
  EXPECT_EQ(rebuilt.chain.Pull(frame.get(), kWanted), 0);
  for (int i = 0; i < kWanted * 2; ++i) ASSERT_EQ(frame->data[0][i], 0x5A) << i;
  EXPECT_EQ(rebuilt.chain.Spilled(), held);

  rebuilt.Feed(after);
  ASSERT_GE(rebuilt.chain.Available(), kWanted);
  ASSERT_EQ(rebuilt.chain.Pull(frame.get(), kWanted), kWanted);
  const int16_t* got = reinterpret_cast<const int16_t*>(frame->data[0]);
  for (int i = 0; i < held; ++i) ASSERT_EQ(got[i], expected[i]) << i;
  for (int i = held; i < kWanted; ++i) ASSERT_EQ(got[i], after[i - held]) << i;
  EXPECT_EQ(rebuilt.chain.Spilled(), 0);
}

TEST(EffectChain, RebuildOfAnEmptyLinkerSpillsNothing) {
  IdentityChain fresh;
  ASSERT_EQ(fresh.chain.Rebuild(1152, fresh.out, &fresh.settings, fresh.system, fresh.mic), 0);
  EXPECT_EQ(fresh.chain.Spilled(), 0);

  CEffectChain none;  // without a linker every step answers -1
  EXPECT_EQ(none.AddSourceChain(CHAIN_MIC, &fresh.settings.micEffects, fresh.mic), -1);
  EXPECT_EQ(none.Rebuild(1152, fresh.out, &fresh.settings, fresh.system, fresh.mic), -1);
}

namespace {

// The loader's microphone chain with every stateful effect on: noise
// suppression, pitch and then the volume, into float mono.
struct MicChain : MicOnlyChain {
  std::vector<float> output;

  MicChain()
      : MicOnlyChain({AE_SMPL_FMT_FLT, 1, 44100}, [](CArgOutput& s) {
          PutEffect(s, false, AE_EFFECT_NOISE_SUPPRESS, [](IAEArg* a) { a->SetInt(QAE::kArgNsLevel, 2); });
          PutEffect(s, false, AE_EFFECT_PITCH, [](IAEArg* a) { a->SetFloat(QAE::kArgPitch, 1.25f); });
          AddVolume(s, false, 1.0f);
        }) {}
  // One 10 ms block in, then every whole frame out.
  void Feed(const int16_t* block) {
    chain.Write(CHAIN_MIC, block, 441);
    FramePtr frame = MakeFrame(out.fmt, 1, 1152);
    while (chain.Pull(frame.get(), 1152) == 1152) {
      const auto samples = FrameChannel(frame.get(), 0, 1152);
      output.insert(output.end(), samples.begin(), samples.end());
    }
  }
};

}  // namespace

// A slider drag sends one volume per step. The running chain takes each in
// place: noise suppression and pitch are the same objects in the same
// linker, nothing they hold is lost, and from the drag on the output is the
// undragged output at the new level.
TEST(EffectChain, AVolumeDragChangesTheLevelInPlaceAndKeepsTheOtherEffects) {
  const auto tone = Tone(500, 0.4, 44100, 1, 3.0);
  MicChain steady, dragged;
  const std::vector<IAEEffect*> effects = dragged.chain.Effects(CHAIN_MIC);
  ASSERT_EQ(effects.size(), 3u);
  const IAELinker* linker = dragged.chain.Linker();

  constexpr int kBlocks = 300, kDragFrom = 100, kDragSteps = 40;
  for (int b = 0; b < kBlocks; ++b) {
    if (b >= kDragFrom && b < kDragFrom + kDragSteps) {
      const float ratio = 1.0f - 0.5f * static_cast<float>(b - kDragFrom + 1) / kDragSteps;
      ASSERT_EQ(dragged.chain.SetVolume(CHAIN_MIC, ratio), 0);
    }
    steady.Feed(tone.data() + b * 441);
    dragged.Feed(tone.data() + b * 441);
  }

  EXPECT_EQ(dragged.chain.Linker(), linker);
  EXPECT_EQ(dragged.chain.Effects(CHAIN_MIC), effects);
  for (IAEEffect* effect : effects) EXPECT_NE(effect->GetType(), 0);  // still alive
  EXPECT_EQ(dragged.chain.Spilled(), 0);
  // Not a sample more or less than without the drag.
  ASSERT_EQ(dragged.output.size(), steady.output.size());
  EXPECT_EQ(dragged.chain.Available(), steady.chain.Available());
  ASSERT_GT(steady.output.size(), 44100u * 2);

  const size_t dragStart = static_cast<size_t>(kDragFrom) * 441;
  // What left the chain before the drag (the chain holds less than half a second).
  for (size_t i = 0; i < dragStart / 2; ++i) ASSERT_EQ(dragged.output[i], steady.output[i]) << i;
  const size_t dragEnd = static_cast<size_t>(kDragFrom + kDragSteps) * 441;
  for (size_t i = dragEnd; i < dragged.output.size(); ++i)
    ASSERT_NEAR(dragged.output[i], 0.5f * steady.output[i], 1e-6f) << i;
  // The settings' own argument is left to the owner: a later rebuild takes it from there.
  EXPECT_EQ(dragged.chain.SetVolume(CHAIN_SYSTEM, 0.5f), -1);  // no such chain
}
