// FFmpeg's libraries are not linked: they are mapped only once the program
// first calls one of their functions, which then work under their own names.
#include "platform/ffmpeg/ffmpeg_libraries.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ffmpeg/ffmpeg_functions.h"
#include "tests/support/mapped_library.h"

namespace {

using testsupport::LibraryMapped;

TEST(FfmpegLibraries, OpenOnTheFirstCallAndAnswerUnderTheirOwnNames) {
  EXPECT_FALSE(FfmpegLibrariesLoaded());
  for (const char* library : {"libavformat.so", "libavcodec.so", "libavutil.so", "libswresample.so"})
    EXPECT_FALSE(LibraryMapped(library)) << library;

  // Functions of each library, through the one table.
  const AVCodec* pcm = avcodec_find_encoder_by_name("pcm_s16le");
  ASSERT_NE(pcm, nullptr);
  EXPECT_TRUE(FfmpegLibrariesLoaded());
  for (const char* library : {"libavformat.so", "libavcodec.so", "libavutil.so", "libswresample.so"})
    EXPECT_TRUE(LibraryMapped(library)) << library;
  EXPECT_STREQ(avcodec_get_name(pcm->id), "pcm_s16le");
  EXPECT_NE(av_guess_format("wav", nullptr, nullptr), nullptr);
  EXPECT_EQ(av_rescale_q(441, AVRational{1, 44100}, AVRational{1, 1000}), 10);
  char text[64] = {};
  EXPECT_EQ(av_strerror(AVERROR(ENOENT), text, sizeof text), 0);
  EXPECT_NE(std::string(text), "");
  SwrContext* resampler = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  EXPECT_EQ(swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, 48000, &stereo, AV_SAMPLE_FMT_S16, 44100, 0,
                                nullptr),
            0);
  EXPECT_EQ(swr_init(resampler), 0);
  swr_free(&resampler);
  av_log(nullptr, AV_LOG_DEBUG, "%s %d\n", "a variable argument list", 1);
  EXPECT_TRUE(LoadFfmpegLibraries());
}

}  // namespace
