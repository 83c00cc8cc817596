/*
 * Checks the helpers that fit encoder settings to what a codec accepts, and those that describe
 * containers, paths and streams. Most cases look up real encoders by name in the FFmpeg in use, so
 * they depend on which encoders that build has. The frame rate cases instead fill in an AVCodec
 * and an AVStream by hand, so their inputs are fixed.
 */
#include "platform/ffmpeg/encoder_caps.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/display.h>
}

#include "platform/ffmpeg/ff_ptr.h"

TEST(EncoderCaps, SampleRatesAndChannels) {
  // The lookup gives null for an encoder the build lacks, and null yields an empty list, so a
  // missing encoder fails the comparison instead of being skipped.
  EXPECT_EQ(GetSupportedSampleRates(avcodec_find_encoder_by_name("aac")),
            (std::vector<int>{16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000}));
  EXPECT_EQ(GetSupportedSampleRates(avcodec_find_encoder_by_name("pcm_s16le")).size(), 12u);
  EXPECT_EQ(GetSupportedSampleRates(avcodec_find_encoder_by_name("pcm_s16le")).back(), 384000);
  EXPECT_EQ(GetSupportedSampleRates(avcodec_find_encoder_by_name("libopencore_amrnb")),
            std::vector<int>{8000});
  EXPECT_TRUE(GetSupportedSampleRates(nullptr).empty());
  // libmp3lame publishes its own list.
  auto mp3 = GetSupportedSampleRates(avcodec_find_encoder_by_name("libmp3lame"));
  // The ascending order matters to the next check: only in a sorted list is the last entry the
  // highest rate.
  EXPECT_TRUE(std::is_sorted(mp3.begin(), mp3.end()));
  EXPECT_EQ(mp3.back(), 48000);

  // Counts 3 and 4 are absent although larger ones are present, so the result is a list and not
  // just a maximum.
  EXPECT_EQ(GetSupportedChannels(avcodec_find_encoder_by_name("libopus")),
            (std::vector<int>{1, 2, 5, 6, 7, 8}));
  EXPECT_EQ(GetSupportedChannels(avcodec_find_encoder_by_name("libmp3lame")),
            (std::vector<int>{1, 2}));
  EXPECT_EQ(GetSupportedChannels(avcodec_find_encoder_by_name("flac")).size(), 8u);
  EXPECT_EQ(GetSupportedChannels(avcodec_find_encoder_by_name("libopencore_amrnb")),
            std::vector<int>{1});
  EXPECT_TRUE(GetSupportedChannels(nullptr).empty());
}

TEST(EncoderCaps, NoPublishedLayoutsFallsBackToMonoStereo) {
  const AVCodec* none = nullptr;
  void* it = nullptr;
  // Picks the first audio encoder that publishes no layouts, leaving out an id range and the
  // encoders for which the test above expects something other than mono and stereo, such as FLAC
  // with its eight counts.
  while (const AVCodec* c = av_codec_iterate(&it))
    if (av_codec_is_encoder(c) && c->type == AVMEDIA_TYPE_AUDIO && !c->ch_layouts &&
        c->id != AV_CODEC_ID_FLAC && (c->id < 0x10000 || c->id > 0x10803) &&
        std::string(c->name) != "libopus" && std::string(c->name) != "libopencore_amrnb") {
      none = c;
      break;
    }
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(GetSupportedChannels(none), (std::vector<int>{1, 2})) << none->name;
}

TEST(EncoderCaps, ClampAudioParams) {
  struct Case {
    AVCodecID id;
    int64_t bitRate;
    int rate, channels;
    int64_t wantBitRate;
    int wantRate, wantChannels;
  };
  // Each row gives the input and then the expected result. MP2 at 500000 is cut to 384000 and
  // keeps its rate, while 200000 drops to 160000 and takes the rate down to 24000. AC3 at 32000
  // loses two of its six channels. The AAC row passes impossible values through unchanged, so a
  // codec without limits of its own is left alone.
  const Case cases[] = {
      {AV_CODEC_ID_MP2, 128000, 44100, 2, 128000, 44100, 2},
      {AV_CODEC_ID_MP2, 8000, 44100, 2, 8000, 24000, 2},
      {AV_CODEC_ID_MP2, 500000, 44100, 2, 384000, 44100, 2},
      {AV_CODEC_ID_MP2, 200000, 44100, 2, 160000, 24000, 2},
      {AV_CODEC_ID_MP2, 320000, 16000, 2, 320000, 48000, 2},
      {AV_CODEC_ID_MP3, 144000, 44100, 2, 144000, 24000, 2},
      {AV_CODEC_ID_MP3, 128000, 22050, 2, 128000, 32000, 2},
      {AV_CODEC_ID_MP3, 64000, 11025, 2, 64000, 11025, 2},
      {AV_CODEC_ID_MP3, 0, 44100, 2, 0, 8000, 2},
      {AV_CODEC_ID_MP3, 48000, 44100, 1, 48000, 32000, 1},
      {AV_CODEC_ID_AC3, 32000, 44100, 6, 32000, 32000, 4},
      {AV_CODEC_ID_AC3, 192000, 48000, 6, 192000, 48000, 6},
      {AV_CODEC_ID_AMR_NB, 12200, 44100, 2, 12200, 8000, 1},
      {AV_CODEC_ID_AAC, 1, 7, 9, 1, 7, 9},
  };
  for (const Case& c : cases) {
    // ClampAudioParams changes its arguments in place; working on copies lets the failure messages
    // show the original input.
    int64_t b = c.bitRate;
    int r = c.rate, ch = c.channels;
    ClampAudioParams(c.id, b, r, ch);
    EXPECT_EQ(b, c.wantBitRate) << c.id << " " << c.bitRate << " " << c.rate;
    EXPECT_EQ(r, c.wantRate) << c.id << " " << c.bitRate << " " << c.rate;
    EXPECT_EQ(ch, c.wantChannels) << c.id << " " << c.bitRate << " " << c.rate;
  }
}

TEST(EncoderCaps, FrameRates) {
  AVCodec fake{};
  // FFmpeg ends a frame rate list with {0, 0}; without that entry a reader would run past the
  // array.
  const AVRational list[] = {{24, 1}, {25, 1}, {30, 1}, {0, 0}};
  fake.supported_framerates = list;
  struct Case {
    AVRational wanted, want;
  };
  // 27 is 2 away from 25 and 3 from 30, so 25 wins. 55/2 is 27.5, equally far from both, and the
  // tie goes to 30. Values outside the list end at its nearest end.
  for (Case c : {Case{{27, 1}, {25, 1}}, {{55, 2}, {30, 1}}, {{24, 1}, {24, 1}},
                 {{100, 1}, {30, 1}}, {{10, 1}, {24, 1}}}) {
    AVRational got = GetNearestFrameRate(&fake, c.wanted);
    EXPECT_EQ(av_cmp_q(got, c.want), 0) << c.wanted.num << "/" << c.wanted.den;
  }
  // Without a codec there is no list to choose from, so the wanted rate comes back.
  EXPECT_EQ(GetNearestFrameRate(nullptr, {7, 1}).num, 7);

  AVStream stream{};
  stream.r_frame_rate = {25, 1};
  // 1/25 looks like a time base and must come back as 25 frames per second. 1000 is replaced by
  // 30, not by the stream's own 25.
  EXPECT_EQ(av_cmp_q(SanitizeFrameRate(&stream, {1, 25}), {25, 1}), 0);
  EXPECT_EQ(av_cmp_q(SanitizeFrameRate(&stream, {25, 1}), {25, 1}), 0);
  EXPECT_EQ(av_cmp_q(SanitizeFrameRate(&stream, {1000, 1}), {30, 1}), 0);
}

TEST(EncoderCaps, PathsContainersAndHardware) {
  struct Case {
    const char* path;
    const char* ext;
  };
  // Only a dot after the last separator counts, for backslashes as well as slashes, and the
  // extension keeps its case.
  for (Case c : {Case{"C:\\a.b\\file", ""}, {"file.tar.gz", "gz"}, {"noext", ""},
                 {"/home/u/a.b/file", ""}, {"/x/Song.WMA", "WMA"}})
    EXPECT_EQ(GetPathExtensionA(c.path), c.ext) << c.path;

  struct Pic {
    const char* format;
    const char* file;
    bool yes;
  };
  // The answer depends on the file name as well as the format: "asf" is accepted with ".wma" but
  // not with ".WMA" or ".wmv".
  for (Pic p : {Pic{"asf", "out.wma", true}, {"asf", "out.WMA", false}, {"asf", "out.wmv", false},
                {"mp3", "a.mp3", true}, {"flac", "a.flac", true}, {"ipod", "a.m4a", false}}) {
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, p.format, p.file), 0) << p.format;
    // The smart pointer takes over the context at once, so it is freed even when the check below
    // fails.
    const ff::FormatContextPtr ctx(raw);
    EXPECT_EQ(SupportsAttachedPic(ctx.get()), p.yes) << p.format << " " << p.file;
  }

  // The vectors are compared in order, so the NVENC name has to come before the QSV one.
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_H264),
            (std::vector<std::string>{"h264_nvenc", "h264_qsv"}));
  EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_VP9), std::vector<std::string>{"vp9_qsv"});
  EXPECT_TRUE(GetHwEncoderNames(AV_CODEC_ID_MP3).empty());
  EXPECT_EQ(AbsDouble(-2.5), 2.5);
}

TEST(EncoderCaps, StreamRotation) {
  const ff::FormatContextPtr ctx(avformat_alloc_context());
  // Streams belong to the format context and are freed with it. This one has no display matrix,
  // which must read as no rotation.
  AVStream* plain = avformat_new_stream(ctx.get(), nullptr);
  EXPECT_EQ(GetStreamRotation(plain), 0);
  for (double angle : {90.0, 45.0}) {
    AVStream* s = avformat_new_stream(ctx.get(), nullptr);
    auto* m = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    ASSERT_NE(m, nullptr);
    // FFmpeg's av_display_rotation_get reports counterclockwise angles, so it would give -90 for
    // the 90 set here; GetStreamRotation must return the positive clockwise angle.
    av_display_rotation_set(m, angle);  // clockwise by `angle`
    EXPECT_NEAR(GetStreamRotation(s), angle, 1e-6);
  }
}

TEST(EncoderCaps, CopyCodecContextToStream) {
  const ff::FormatContextPtr fmt(avformat_alloc_context());
  struct Case {
    const char* encoder;
    AVRational timeBase;
  };
  for (Case c : {Case{"pcm_s16le", {1, 44100}}, Case{"mpeg4", {1, 25}}}) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
    ASSERT_NE(codec, nullptr) << c.encoder;
    // The context is never opened; the fields set below are all that the copy has to work with.
    const ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->time_base = c.timeBase;
    if (codec->type == AVMEDIA_TYPE_AUDIO) {
      ctx->sample_rate = 44100;
      av_channel_layout_default(&ctx->ch_layout, 2);
    } else {
      ctx->width = 320;
      ctx->height = 240;
    }
    AVStream* s = avformat_new_stream(fmt.get(), nullptr);
    CopyCodecContextToStream(s, ctx.get());
    EXPECT_EQ(s->codecpar->codec_id, codec->id);
    EXPECT_EQ(av_cmp_q(s->time_base, c.timeBase), 0);
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
      // The context's frame rate is never set, so 25 can only come from inverting the time base
      // 1/25.
      EXPECT_EQ(av_cmp_q(s->avg_frame_rate, {25, 1}), 0);
      EXPECT_EQ(av_cmp_q(s->r_frame_rate, {25, 1}), 0);
      EXPECT_EQ(s->codecpar->width, 320);
    } else {
      EXPECT_EQ(s->codecpar->ch_layout.nb_channels, 2);
    }
  }
}
