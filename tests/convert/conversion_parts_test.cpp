// The conversion engine's parts on their own: the job's deep copy, output
// codec parameters, the encoder's frame checks, the audio converter's frames,
// the muxer's limits, timestamp repair and the error state's choice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "convert/audio_convert.h"
#include "convert/convert_params.h"
#include "convert/encoder.h"
#include "convert/muxer.h"
#include "convert/output_params.h"
#include "convert/state_machine.h"
#include "convert/states.h"
#include "platform/ffmpeg/ff_ptr.h"

namespace {

// Makes an effect argument that carries just the speed ratio. The caller owns the result and gives
// it back with __releaseArg once Append has returned; the tests read the listed arguments after
// that release, so the effect list has to hold its own.
IAEArg* ArgWithSpeed(float v) {
  IAEArg* a = QAE::__gnrArg();
  a->SetFloat(QAE::kArgSpeedRatio, v);
  return a;
}

// Makes one copy by constructor and one by assignment, then destroys the source before reading
// either. An argument still shared with the source would be read after its release.
TEST(ConvertParams, CopiesOwnTheirEffectArgumentsAndTags) {
  auto original = std::make_unique<MCConvertParams>();
  EXPECT_EQ(original->audioBitRate, -1.0);
  EXPECT_EQ(original->avSettings.mixEnd, INT64_MAX);
  // A late element is checked because an initialiser such as {-1} would set only element 0 to -1
  // and leave the rest at 0.
  EXPECT_EQ(original->streamIndex[4], -1);
  // Two items of the same type with different ratios show that a copy keeps both the number of
  // effects and their order.
  for (float v : {1.5f, 0.5f}) {
    IAEArg* a = ArgWithSpeed(v);
    original->avSettings.effects.Append(AE_EFFECT_SPEED, a);
    QAE::__releaseArg(&a);
  }
  original->tags.tags[L"TITLE"] = L"标题";
  MCConvertParams copy = *original;
  MCConvertParams assigned;
  assigned = *original;
  original.reset();  // the copies' arguments must not go with it (ASan)
  for (const MCConvertParams* p : {&copy, &assigned}) {
    ASSERT_EQ(p->avSettings.effects.size(), 2u);
    EXPECT_FLOAT_EQ(p->avSettings.effects[0].args->GetFloat(QAE::kArgSpeedRatio, 0), 1.5f);
    EXPECT_FLOAT_EQ(p->avSettings.effects[1].args->GetFloat(QAE::kArgSpeedRatio, 0), 0.5f);
    EXPECT_EQ(p->tags.tags.at(L"TITLE"), L"标题");
  }
  // Equal values alone would also pass if both copies pointed to one argument, so the pointers
  // themselves have to differ.
  EXPECT_NE(copy.avSettings.effects[0].args, assigned.avSettings.effects[0].args);
  // Self-assignment goes through a reference, which keeps compilers from warning about it. An
  // assignment that cleared its own list before copying would lose the 1.5 read below.
  MCConvertParams& self = copy;
  copy = self;
  EXPECT_FLOAT_EQ(copy.avSettings.effects[0].args->GetFloat(QAE::kArgSpeedRatio, 0), 1.5f);
}

// Each row gives the audio settings and the effect types that BuildEffectList must derive from
// them, in order. Neutral settings (speed 1, volume 1, no mix) must give an empty list.
TEST(ConvertParams, EffectListFromTheAudioSettings) {
  struct Case {
    double speed, volume;
    bool mix, speedItemPresent;
    std::vector<int> types;
  } cases[] = {
      {1.0, 1.0, false, false, {}},
      {2.0, 1.0, false, true, {AE_EFFECT_SPEED}},  // no second speed item
      {2.0, 0.5, false, false, {AE_EFFECT_SPEED, AE_EFFECT_VOLUME}},
      {1.0, 1.0, true, false, {AE_EFFECT_BGMIX}},
  };
  for (const Case& c : cases) {
    MCConvertParams job;
    job.avSettings.speed = c.speed;
    job.avSettings.volume = c.volume;
    if (c.speedItemPresent) {
      // The listed item has ratio 3 while the settings say speed 2. Only the types are compared,
      // so the row fixes that one speed item comes out, not which of the two ratios it carries.
      IAEArg* a = ArgWithSpeed(3.0f);
      job.avSettings.effects.Append(AE_EFFECT_SPEED, a);
      QAE::__releaseArg(&a);
    }
    if (c.mix) {
      job.avSettings.mixFile = "/tmp/bg.wav";
      job.avSettings.mixStart = 1000;
      job.avSettings.mixEnd = 6000;
      job.avSettings.mixVolume = 0.37;
    }
    MCStateMachine m(job, "in", "out");
    MCExtendedSettings ext;
    // The list is built from the settings inside ext, so they are filled from the job here as well
    // as being passed to the machine.
    ext.settings = job.avSettings;
    MCAudioConvertArgs args;
    m.BuildEffectList(ext, &args);
    std::vector<int> types;
    for (const MCEffectItem& i : args.effects) types.push_back(i.type);
    EXPECT_EQ(types, c.types);
    // The values are checked by item type, so rows without a volume or mix item have nothing to
    // check here.
    for (const MCEffectItem& i : args.effects) {
      if (i.type == AE_EFFECT_VOLUME) {
        EXPECT_FLOAT_EQ(i.args->GetFloat(QAE::kArgVolumeRatio, 0), 0.5f);
      }
      if (i.type == AE_EFFECT_BGMIX) {
        // The length of the mix is its end minus its start, 6000 - 1000 = 5000. The mix volume
        // 0.37 becomes 37 on a scale where the main sound stays at 100.
        EXPECT_EQ(i.args->GetInt64(QAE::kArgMixNmb, 0), 5000);
        EXPECT_EQ(i.args->GetInt(QAE::kArgMixVolumeDst, 0), 37);
        EXPECT_EQ(i.args->GetInt(QAE::kArgMixVolumeSrc, 0), 100);
        EXPECT_TRUE(i.args->GetBool(QAE::kArgMixRepeat, false));
        EXPECT_STREQ(i.args->GetString(QAE::kArgMixFileName, ""), "/tmp/bg.wav");
      }
    }
  }
}

// An input stream of a throwaway container, for the parameter builders.
struct FakeInput {
  // Sets the codec parameters by hand, with no file opened. The time base is one tick per sample,
  // as is usual for audio.
  explicit FakeInput(AVCodecID id, int rate, int channels) {
    st = avformat_new_stream(ic.get(), nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = id;
    st->codecpar->sample_rate = rate;
    st->codecpar->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&st->codecpar->ch_layout, channels);
    st->time_base = AVRational{1, rate};
  }
  // Declared with its initialiser so that the container exists before the constructor body adds a
  // stream to it. The container owns the stream: st is a plain pointer, good only as long as this
  // object lives.
  const ff::FormatContextPtr ic{avformat_alloc_context()};
  AVStream* st;
};

// The expected bit rate follows the input rate: MP3 gets 320000 at 44100 Hz and half of that at
// 22050 Hz. MP2 at 11025 Hz gets a quarter, 80000, although its output rate is raised to 44100, a
// rate that MP2 supports. The Vorbis value uses integer division, 352000 / 3 = 117333.
TEST(OutputParams, AudioBitRateAndOptionsByCodecAndRate) {
  struct Case {
    AVCodecID id;
    int rate;
    int flac, vorbis;
    int64_t bitRate;
    int outRate;
    const char* optionKey;
    const char* optionValue;
  } cases[] = {
      {AV_CODEC_ID_MP3, 22050, -1, 0, 160000, 22050, nullptr, nullptr},
      {AV_CODEC_ID_MP3, 44100, -1, 0, 320000, 44100, nullptr, nullptr},
      {AV_CODEC_ID_MP2, 11025, -1, 0, 80000, 44100, nullptr, nullptr},
      {AV_CODEC_ID_AAC, 48000, -1, 0, 384000, 48000, nullptr, nullptr},
      {AV_CODEC_ID_FLAC, 44100, -1, 0, 352000, 44100, "compression_level", "-1"},
      {AV_CODEC_ID_VORBIS, 44100, -1, 3, 352000 / 3, 44100, "global_quality", "354"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(avcodec_get_name(c.id));
    FakeInput in(c.id, c.rate, 2);
    MCConvertParams job;
    job.flacCompression = c.flac;
    job.vorbisQuality = c.vorbis;
    MCOutputCodecParameters out;
    ASSERT_EQ(BuildOutputCodecParameters(job, c.id, in.st, &out), 0);
    EXPECT_EQ(out.parameters->bit_rate, c.bitRate);
    EXPECT_EQ(out.parameters->sample_rate, c.outRate);
    // The time base has to follow the output rate and not the input's: for the MP2 row it is
    // 44100, not 11025.
    EXPECT_EQ(out.timeBase.den, c.outRate);
    // Rows without a key leave the options unchecked. For Vorbis, quality 3 becomes 354 because
    // FFmpeg counts global_quality in lambda units of 118 (FF_QP2LAMBDA), and 3 * 118 = 354.
    if (c.optionKey) {
      const AVDictionaryEntry* e = av_dict_get(out.options.Get(), c.optionKey, nullptr, 0);
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(e->value, c.optionValue);
    }
    // An encoder heeds global_quality only when the qscale flag is set, so the quality option
    // would have no effect without this second one.
    if (c.id == AV_CODEC_ID_VORBIS) {
      const AVDictionaryEntry* e = av_dict_get(out.options.Get(), "flags", nullptr, 0);
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(e->value, "+qscale");
    }
  }
}

// In the table -1 means "not checked", while 0 is a real expectation, AV_CODEC_ID_NONE: a WAV
// output must offer no video or subtitle codec.
TEST(OutputParams, DefaultCodecsOfTheMuxers) {
  struct Case {
    const char* name;
    int video, audio, text, bitmap;
  } cases[] = {
      {"x.avi", AV_CODEC_ID_H264, -1, -1, -1},
      {"x.mkv", -1, AV_CODEC_ID_AAC, AV_CODEC_ID_ASS, AV_CODEC_ID_DVD_SUBTITLE},
      {"x.webm", AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS, AV_CODEC_ID_WEBVTT, -1},
      {"x.mp4", -1, -1, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_DVD_SUBTITLE},
      {"x.wav", 0, AV_CODEC_ID_PCM_S16LE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(c.name, nullptr), 0);
    const MCDefaultCodecs ids = muxer.GetDefaultCodecs();
    auto check = [](int want, int got) {
      // The test is >= 0 and not > 0, so that the zeros of the WAV row are compared too.
      if (want >= 0) {
        EXPECT_EQ(got, want);
      }
    };
    check(c.video, ids.video);
    check(c.audio, ids.audio);
    check(c.text, ids.textSubtitle);
    check(c.bitmap, ids.bitmapSubtitle);
  }
  // The answer depends on the file name and the container name together. A name with an unknown
  // extension and no container gives false.
  EXPECT_FALSE(MCOutputTakesTags("x.ac3", ""));
  EXPECT_FALSE(MCOutputTakesTags("x.amr", ""));
  EXPECT_TRUE(MCOutputTakesTags("x.m4r", "ipod"));
  EXPECT_FALSE(MCOutputTakesTags("x.xyz", ""));
}

// Goes through the muxer's calls in an order that cannot succeed: a packet before any header, a
// header into a missing folder, then a trailer with no header written.
TEST(Muxer, RefusesHugePacketsAndWritesNothingWithoutHeader) {
  MCMuxerBase muxer;
  ASSERT_EQ(muxer.InitOutputFmt("/nonexistent/x.wav", nullptr), 0);
  const ff::PacketPtr pkt(av_packet_alloc());
  // One byte more than 1 GiB (2^30 = 1073741824). The packet has no data behind it, so the size
  // has to be refused before anything reads the payload.
  pkt->size = 1073741825;  // only the size field: the check comes first
  EXPECT_EQ(muxer.WritePacket(pkt.get()), AVERROR(ENOSPC));
  EXPECT_EQ(muxer.Error().location, "MCMuxerBase::WritePacket");
  pkt->size = 0;
  EXPECT_LT(muxer.WriteHead(nullptr), 0);  // the folder does not exist
  // The newer failure replaces the record that WritePacket left.
  EXPECT_EQ(muxer.Error().location, "MCMuxerBase::WriteHead");
  // libavformat must not be asked for a trailer after a failed header, so the muxer has to answer
  // with an error of its own.
  EXPECT_EQ(muxer.WriteTrailer(), AVERROR(EINVAL));
}

// Builds a mono float frame. Format, sample count and layout are set before av_frame_get_buffer
// because it works out the buffer size from them; the samples can be copied only after it.
ff::FramePtr FloatFrame(const std::vector<float>& samples, int64_t pts, int rate = 44100) {
  ff::FramePtr f(av_frame_alloc());
  f->format = AV_SAMPLE_FMT_FLT;
  f->sample_rate = rate;
  f->nb_samples = static_cast<int>(samples.size());
  av_channel_layout_default(&f->ch_layout, 1);
  av_frame_get_buffer(f.get(), 0);
  std::copy(samples.begin(), samples.end(), reinterpret_cast<float*>(f->data[0]));
  f->pts = pts;
  return f;
}

// The PCM float codec stores samples unchanged, so the packet shows exactly what SendFrame passed
// on to the encoder.
TEST(Encoder, DropsFramesWithoutRisingPtsAndMakesFloatSamplesSafe) {
  const ff::CodecParametersPtr p(avcodec_parameters_alloc());
  p->codec_type = AVMEDIA_TYPE_AUDIO;
  p->codec_id = AV_CODEC_ID_PCM_F32LE;
  p->format = AV_SAMPLE_FMT_FLT;
  p->sample_rate = 44100;
  av_channel_layout_default(&p->ch_layout, 1);
  MCEnCoderBase encoder;
  ASSERT_EQ(encoder.InitEnCoder(p.get(), 1, 44100, nullptr, nullptr), 0) << encoder.Error().text;

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One sample for each case: infinity and NaN become 0, 1.5 and -3 are limited to 1 and -1, and
  // 0.25 passes unchanged. Note that infinity turns into silence and not into full scale.
  const ff::FramePtr f = FloatFrame({inf, nan, 1.5f, -3.0f, 0.25f}, 0);
  ASSERT_EQ(encoder.SendFrame(f.get(), nullptr), 0);
  // SendFrame takes the frame's data away, so a caller must not read the samples afterwards.
  EXPECT_EQ(f->buf[0], nullptr);  // unreferenced
  const ff::PacketPtr pkt(av_packet_alloc());
  ASSERT_EQ(encoder.EnCodeFrame(pkt.get()), 0);
  ASSERT_EQ(pkt->size, 5 * 4);
  const float* out = reinterpret_cast<const float*>(pkt->data);
  EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{0, 0, 1, -1, 0.25f}));

  // The frame with pts 0 was accepted above, so a second 0 does not rise, and a missing pts cannot
  // be ordered at all. Both give EAGAIN, which here tells the caller to go on with the next frame.
  for (int64_t pts : {int64_t(0), int64_t(AV_NOPTS_VALUE)}) {
    const ff::FramePtr late = FloatFrame({0.1f}, pts);
    EXPECT_EQ(encoder.SendFrame(late.get(), nullptr), AVERROR(EAGAIN));
  }
  EXPECT_EQ(encoder.Error().code, 0);  // a dropped frame is no error
}

// A decoder-like and an encoder-like context for the converter.
ff::CodecContextPtr AudioContext(AVSampleFormat fmt, int rate, int channels, int frameSize) {
  // The context is made without a codec and is not opened; it merely carries the format, rate,
  // layout and frame size that the converter is given.
  ff::CodecContextPtr c(avcodec_alloc_context3(nullptr));
  c->sample_fmt = fmt;
  c->sample_rate = rate;
  c->frame_size = frameSize;
  av_channel_layout_default(&c->ch_layout, channels);
  return c;
}

// Sends 2348 samples: 2048 fill the first frame and 300 stay behind. Without a flush they give
// EAGAIN; after it they come out as a frame with 1748 samples of silence added.
TEST(AudioConverter, FullFramesThenAPaddedLastOneThenEnd) {
  const ff::CodecContextPtr in = AudioContext(AV_SAMPLE_FMT_FLT, 44100, 1, 0);
  const ff::CodecContextPtr out = AudioContext(AV_SAMPLE_FMT_S16, 44100, 1, 0);  // PCM: no frame size
  // The braces matter: with MCAudioConvertArgs() this line would declare a function instead of an
  // object.
  MCAudioConvertBase converter(MCAudioConvertArgs{});
  ASSERT_EQ(converter.Init(in.get(), out.get(), -1), 0);
  // With an encoder frame size of 0 the converter has to choose a size itself, and it uses 2048.
  EXPECT_EQ(converter.FrameSize(), 2048);
  const ff::FramePtr f = FloatFrame(std::vector<float>(2048 + 300, 0.5f), 0);
  ASSERT_EQ(converter.SendFrameConvert(f.get()), 0);
  const ff::FramePtr got(av_frame_alloc());
  ASSERT_EQ(converter.GetFrameConvert(got.get()), 0);
  EXPECT_EQ(got->nb_samples, 2048);
  EXPECT_EQ(got->format, AV_SAMPLE_FMT_S16);
  EXPECT_EQ(got->pts, 0);
  EXPECT_EQ(converter.GetFrameConvert(got.get()), AVERROR(EAGAIN));
  converter.Flush();
  ASSERT_EQ(converter.GetFrameConvert(got.get()), 0);
  ASSERT_EQ(got->nb_samples, 2048);
  EXPECT_EQ(got->pts, 2048);
  const int16_t* s = reinterpret_cast<const int16_t*>(got->data[0]);
  // 0.5 on the 16-bit scale is 0.5 * 32768 = 16384, with 2 steps allowed for rounding. Index 299
  // is the last of the 300 samples left over.
  EXPECT_NEAR(s[299], 16384, 2);
  EXPECT_EQ(s[300], 0);  // the tail is silence
  EXPECT_EQ(s[2047], 0);
  // EOF, unlike the EAGAIN before the flush, means that no more frames will come.
  EXPECT_EQ(converter.GetFrameConvert(got.get()), AVERROR_EOF);
}

TEST(AudioConverter, FillsLargeGapsWithSilenceOnly) {
  struct Case {
    int64_t secondPts;
    int expectedOut;  // samples of sound and silence fed to the chain
  } cases[] = {
      {1000 + 2205, 2000},            // 0.05 s gap: not filled, pts rewritten
      {1000 + 22050, 2000 + 22050},   // 0.5 s gap: exactly that much silence
  };
  // The first frame covers samples 0 to 999, so the second is expected at pts 1000 and anything
  // beyond that is the gap. At 44100 Hz, 2205 samples are 0.05 s and 22050 are 0.5 s.
  for (const Case& c : cases) {
    const ff::CodecContextPtr in = AudioContext(AV_SAMPLE_FMT_FLT, 44100, 1, 0);
    const ff::CodecContextPtr out = AudioContext(AV_SAMPLE_FMT_FLT, 44100, 1, 1000);
    MCAudioConvertBase converter(MCAudioConvertArgs{});
    converter.SetFillGaps(true);
    ASSERT_EQ(converter.Init(in.get(), out.get(), 0), 0);
    const ff::FramePtr a = FloatFrame(std::vector<float>(1000, 0.5f), 0);
    const ff::FramePtr b = FloatFrame(std::vector<float>(1000, 0.5f), c.secondPts);
    ASSERT_EQ(converter.SendFrameConvert(a.get()), 0);
    ASSERT_EQ(converter.SendFrameConvert(b.get()), 0);
    // The converter changes the pts of the caller's frame. The small gap closes up to 2000 - 1000
    // = 1000; after the filled one the pts is 24050 - 1000 = 23050, the same as was sent.
    EXPECT_EQ(b->pts, c.expectedOut - 1000);  // rewritten to the running count
    converter.Flush();
    const ff::FramePtr got(av_frame_alloc());
    int total = 0;
    while (converter.GetFrameConvert(got.get()) == 0) total += got->nb_samples;
    // Adding 999 before the division rounds up to whole frames of 1000: 2000 stays 2000, and 24050
    // becomes 25000.
    EXPECT_EQ(total, (c.expectedOut + 999) / 1000 * 1000);  // the last frame is filled up
  }
}

// The demux state's repair on one audio stream with time base 1/1000 (ms).
struct RepairRig {
  // The machine is not run here; the rig sets by hand the input stream and read time that the
  // repair works with.
  explicit RepairRig(bool discontinuous) : discont(discontinuous), machine(MCConvertParams{}, "in", "out") {
    st = avformat_new_stream(ic.get(), nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->time_base = AVRational{1, 1000};
    machine.inStreams[AVMEDIA_TYPE_AUDIO] = st;
  }
  // Feeds a packet with dts = pts = `ms` and 20 ms duration; its dts and pts after.
  std::pair<int64_t, int64_t> Feed(int64_t ms) {
    // The calls build on each other: the state remembers earlier packets, so a test has to feed
    // them in stream order.
    const ff::PacketPtr p(av_packet_alloc());
    p->pts = p->dts = ms;
    p->duration = 20;
    state.RepairTimestamps(&machine, AVMEDIA_TYPE_AUDIO, p.get(), discont);
    const std::pair<int64_t, int64_t> result{p->dts, p->pts};
    // Moves the read time on as a reading loop would, from milliseconds to microseconds. A packet
    // left without a dts keeps the previous time.
    if (p->dts != AV_NOPTS_VALUE) machine.readTime = p->dts * 1000;
    return result;
  }
  bool discont;
  MCStateMachine machine;
  const ff::FormatContextPtr ic{avformat_alloc_context()};
  AVStream* st;
  StateDeMux state;
};

TEST(TimestampRepair, JumpsArePulledBackOrDroppedByFormatKind) {
  const int64_t hours31 = int64_t(31) * 3600 * 1000;
  // After the packet at 20 with duration 20 the next dts is expected at 40. A jump of 31 hours is
  // too far even for a format without discontinuities, so the dts becomes 40 and the pts is
  // cleared.
  RepairRig plain(false);
  EXPECT_EQ(plain.Feed(0).first, 0);
  EXPECT_EQ(plain.Feed(20).first, 20);
  const auto jumped = plain.Feed(40 + hours31);
  EXPECT_EQ(jumped.first, 40);  // the dts is dropped and replaced by the expected one
  EXPECT_EQ(jumped.second, AV_NOPTS_VALUE);
  EXPECT_EQ(plain.Feed(60 + 20000).first, 60 + 20000);  // 20 s is no jump here

  RepairRig ts(true);
  EXPECT_EQ(ts.Feed(0).first, 0);
  EXPECT_EQ(ts.Feed(20).first, 20);
  EXPECT_EQ(ts.Feed(40 + 20000).first, 40);  // a 20 s jump is pulled back
  // The 20 s taken off the packet before stay in force as an offset, so 20060 becomes 60.
  EXPECT_EQ(ts.Feed(60 + 20000).first, 60);  // and the stream goes on from there
  // The offset still applies, 25060 - 20000 = 5060, but the new step of about 5 s is left in as a
  // real gap.
  EXPECT_EQ(ts.Feed(60 + 20000 + 5000).first, 60 + 5000);  // 5 s is kept
}

TEST(ErrorState, TheFailingComponentWinsOverAnEarlierReadError) {
  MCStateMachine m(MCConvertParams{}, "in", "out");
  m.demuxer = std::make_unique<MCDeMuxerBase>();
  m.demuxer->GetStreamPacket(nullptr);  // no input: leaves no record
  MCErrorRecord muxError;
  MCSetError(muxError, AVERROR(ENOSPC), "MCMuxerBase::WritePacket");
  MCErrorRecord readError;
  MCSetError(readError, AVERROR(EIO), "MCDeMuxerBase::GetStreamPacket");
  // Names the muxer's record as the cause. StateHandle then has to bring its code and location
  // into the machine's own error and lead on to the end state.
  m.SetFailed(&muxError);
  StateError state;
  state.StateHandle(&m);
  EXPECT_EQ(m.error.code, AVERROR(ENOSPC));
  EXPECT_EQ(m.error.location, "MCMuxerBase::WritePacket");
  EXPECT_EQ(state.GetNextState(), kStateEnd);
  // With no component record at all the run still fails.
  MCStateMachine bare(MCConvertParams{}, "in", "out");
  // SetFailed was not called on this machine, so there is no cause to take over; a negative code
  // is still required, or the run would look successful.
  state.StateHandle(&bare);
  EXPECT_LT(bare.error.code, 0);
}

}  // namespace
