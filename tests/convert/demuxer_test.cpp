// Opening, reading, cover pictures, seeking and interrupting the demuxer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "convert/demuxer.h"
#include "tests/convert/media_maker.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs MCDeMuxerBase against small media files that FFmpeg generates once for the whole suite. The
// tests open their own demuxers with InitDeMuxer, then read, seek or discard on them, and look at
// FormatContext for the state of the input and at Error for the recorded outcome. The generated
// files are only read, so the tests need no order among themselves; m_ok, asserted first in each
// test, stops them when generation failed.
class DemuxerTest : public ::testing::Test {
 protected:
  // The && chain stops at the first failed command, and its order matters: cover.mp3 is muxed from
  // the tone.mp3 and cover.png made before it.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    const auto& d = *dir_;
    m_ok = converttest::MakeTone(d / "tone.mp3", 2, {"-c:a", "libmp3lame"}) &&
          converttest::RunFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1",
                                  (d / "cover.png").string()}) &&
          converttest::RunFfmpeg({"-i", (d / "tone.mp3").string(), "-i", (d / "cover.png").string(),
                                  "-map", "0", "-map", "1", "-c", "copy", "-id3v2_version", "3",
                                  "-disposition:v", "attached_pic", (d / "cover.mp3").string()}) &&
          converttest::MakeTone(d / "tone.ts", 2, {"-c:a", "mp2"}) &&
          converttest::MakeTone(d / "long.ts", 10, {"-c:a", "mp2"}, 8000, 1) &&
          converttest::MakeTone(d / "long.ogg", 10, {"-c:a", "libvorbis"}, 8000, 1);
    // MP3 data under names that suggest another container, so only probing the content can
    // identify it.
    std::filesystem::copy_file(d / "tone.mp3", d / "mp3inside.ykv");
    std::filesystem::copy_file(d / "tone.mp3", d / "mp3inside.ts");
    testsupport::WriteFileBytes(d / "text.mp3", "This is a plain text file, not audio at all.\n");
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string P(const char* name) { return (*dir_ / name).string(); }
  // Static, because GoogleTest builds a new fixture object for each test and the files must
  // outlive them.
  static inline testsupport::TempDir* dir_ = nullptr;
  static inline bool m_ok = false;
};

TEST_F(DemuxerTest, TransportStreamExtensionsFallBackToProbing) {
  ASSERT_TRUE(m_ok);
  for (const char* name : {"mp3inside.ykv", "mp3inside.ts", "tone.ts"}) {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(P(name).c_str(), nullptr), 0) << name;
    EXPECT_GE(demuxer.BestAudio(), 0) << name;
    EXPECT_LT(demuxer.BestVideo(), 0) << name;
    EXPECT_STREQ(demuxer.FormatContext()->iformat->name,
                 std::string(name) == "tone.ts" ? "mpegts" : "mp3");
  }
}

TEST_F(DemuxerTest, FailedOpensRecordTheReasonAndKeepNoContext) {
  ASSERT_TRUE(m_ok);
  testsupport::WriteFileBytes(*dir_ / "empty.mp3", "");
  const struct {
    std::string path;
    int code;  // 0: any negative code
  } cases[] = {
      {P("text.mp3"), 0},
      {P("empty.mp3"), 0},
      {P("missing.mp3"), AVERROR(ENOENT)},
      {P("text.mp3") + "/inside.ts", 0},  // a path through a file: both opens fail
  };
  for (const auto& c : cases) {
    MCDeMuxerBase demuxer;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "32", 0);  // consumed in every case
    const int result = demuxer.InitDeMuxer(c.path.c_str(), &options);
    // InitDeMuxer takes the options over even when it fails: the pointer comes back null and the
    // caller has nothing left to free.
    EXPECT_EQ(options, nullptr);
    EXPECT_LT(result, 0) << c.path;
    if (c.code) {
      EXPECT_EQ(result, c.code) << c.path;
    }
    EXPECT_EQ(demuxer.FormatContext(), nullptr);
    EXPECT_EQ(demuxer.Error().code, result);
    EXPECT_EQ(demuxer.Error().location, "MCDeMuxerBase::InitDeMuxer");
    EXPECT_FALSE(demuxer.Error().text.empty());
    ff::PacketPtr packet(av_packet_alloc());
    EXPECT_EQ(demuxer.GetStreamPacket(packet.get()), 0);  // no input: an empty packet
    EXPECT_EQ(packet->size, 0);
  }
  MCDeMuxerBase demuxer;
  // A null path is refused with its own record and leaves the object usable, as the next open on
  // it succeeds.
  EXPECT_EQ(demuxer.InitDeMuxer(nullptr, nullptr), AVERROR(EINVAL));
  EXPECT_EQ(demuxer.Error().text, "无效参数");
  // A second open keeps the first input.
  ASSERT_EQ(demuxer.InitDeMuxer(P("tone.mp3").c_str(), nullptr), 0);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", "32", 0);
  // Opening again on an object that holds an input fails with AVERROR(EINVAL), still consumes the
  // options and leaves the MP3 context in place instead of switching to Ogg.
  EXPECT_EQ(demuxer.InitDeMuxer(P("long.ogg").c_str(), &options), AVERROR(EINVAL));
  EXPECT_EQ(options, nullptr);
  ASSERT_NE(demuxer.FormatContext(), nullptr);
  EXPECT_STREQ(demuxer.FormatContext()->iformat->name, "mp3");
}

TEST_F(DemuxerTest, ReadsEveryPacketThenEof) {
  ASSERT_TRUE(m_ok);
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(P("tone.mp3").c_str(), nullptr), 0);
  ff::PacketPtr packet(av_packet_alloc());
  int packets = 0, result = 0;
  while ((result = demuxer.GetStreamPacket(packet.get())) == 0) {
    EXPECT_NE(packet->pts, AV_NOPTS_VALUE);
    ++packets;
  }
  EXPECT_EQ(result, AVERROR_EOF);
  EXPECT_EQ(demuxer.Error().code, AVERROR_EOF);
  EXPECT_TRUE(demuxer.Error().location.empty());  // the end is not a failure
  EXPECT_GT(packets, 70);                          // about 77 frames in 2 s
}

TEST_F(DemuxerTest, AbortAndOwnersFlagEndReadingWithExit) {
  ASSERT_TRUE(m_ok);
  {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(P("tone.mp3").c_str(), nullptr), 0);
    demuxer.Abort();
    ff::PacketPtr packet(av_packet_alloc());
    int result = 0;
    // Packets may still come through after Abort; what counts is that reading ends with
    // AVERROR_EXIT, not with the AVERROR_EOF of a finished file.
    while ((result = demuxer.GetStreamPacket(packet.get())) == 0) {
    }
    EXPECT_EQ(result, AVERROR_EXIT);
    EXPECT_EQ(demuxer.Error().location, "MCDeMuxerBase::GetStreamPacket");
    EXPECT_EQ(demuxer.Error().text, "接收到退出请求");
  }
  // The flag is already false before the open, so InitDeMuxer itself fails and keeps no context.
  std::atomic<bool> running{false};
  MCDeMuxerBase demuxer(&running);
  EXPECT_LT(demuxer.InitDeMuxer(P("tone.mp3").c_str(), nullptr), 0);
  EXPECT_EQ(demuxer.FormatContext(), nullptr);
}

// GetAttachedPic returns 0 with or without a cover, so a caller has to look at the packet size.
// The bytes equal cover.png because the picture was stream-copied into the MP3.
TEST_F(DemuxerTest, AttachedPictureOrEmptyPacket) {
  ASSERT_TRUE(m_ok);
  const std::string png = testsupport::ReadFileBytes(*dir_ / "cover.png");
  for (const char* name : {"cover.mp3", "tone.mp3"}) {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(P(name).c_str(), nullptr), 0);
    ff::PacketPtr packet(av_packet_alloc());
    EXPECT_EQ(demuxer.GetAttachedPic(packet.get()), 0);
    if (std::string(name) == "cover.mp3")
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet->data), packet->size), png);
    else
      EXPECT_EQ(packet->size, 0);
  }
}

TEST_F(DemuxerTest, SeekToStartOnlyForDiscontinuousFormatsOtherThanOgg) {
  ASSERT_TRUE(m_ok);
  const auto firstPts = [](MCDeMuxerBase& demuxer) {
    ff::PacketPtr packet(av_packet_alloc());
    EXPECT_EQ(demuxer.GetStreamPacket(packet.get()), 0);
    const AVStream* s = demuxer.FormatContext()->streams[packet->stream_index];
    return av_rescale_q(packet->pts, s->time_base, AV_TIME_BASE_Q);
  };
  for (const char* name : {"long.ts", "long.ogg"}) {
    const bool ts = std::string(name) == "long.ts";
    for (bool toStart : {false, true}) {
      MCDeMuxerBase demuxer;
      ASSERT_EQ(demuxer.InitDeMuxer(P(name).c_str(), nullptr), 0);
      const int64_t start = demuxer.FormatContext()->start_time;
      // Six seconds past the start, in AV_TIME_BASE units: with start_time 1400000 the target is
      // 7400000. An unknown start counts as zero.
      const int64_t target = (start == AV_NOPTS_VALUE ? 0 : start) + 6000000;
      ASSERT_EQ(demuxer.SeekStream(-1, target, toStart), 0) << name;
      const int64_t pts = firstPts(demuxer);
      // Only the transport stream honours toStart and lands within 0.5 s of its start; the other
      // cases seek near the 6 s target, where the 4 s bound leaves room for an earlier landing
      // point.
      if (ts && toStart)
        EXPECT_LT(pts - start, 500000) << name;  // back at the beginning
      else
        EXPECT_GT(pts - (start == AV_NOPTS_VALUE ? 0 : start), 4000000) << name << toStart;
    }
  }
}

TEST_F(DemuxerTest, DiscardStreamIgnoresBadIndexes) {
  ASSERT_TRUE(m_ok);
  MCDeMuxerBase unopened;
  // Without an open input the call must simply return.
  unopened.DiscardStream(0);
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(P("cover.mp3").c_str(), nullptr), 0);
  demuxer.DiscardStream(99);
  // Stream 1 is the picture, since cover.mp3 maps the tone first and the cover second.
  demuxer.DiscardStream(1);
  EXPECT_EQ(demuxer.FormatContext()->streams[1]->discard, AVDISCARD_ALL);
  EXPECT_NE(demuxer.FormatContext()->streams[0]->discard, AVDISCARD_ALL);
}

}  // namespace
