// The ADTS and Flash duration fixers on crafted and on encoded files.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "convert/demuxer.h"
#include "convert/fmt_bugfixer.h"
#include "convert/mediainfo_query.h"
#include "platform/ffmpeg/ff_ptr.h"
#include "tests/convert/media_maker.h"
#include "tests/support/temp_dir.h"

namespace {

// Index 4 stands for 44100 Hz in the ADTS table. An AAC frame holds 1024 samples, so each such
// frame lasts 1024 / 44100 s, which the tests below count as 23220 microseconds.
constexpr int k44100 = 4;  // sampling-frequency index

// Builds one ADTS frame: a 7-byte header without CRC, then filler bytes. The 13-bit length counts
// the header too and is spread over three bytes, so 100 becomes 0 in the low bits of byte 3, 12 in
// byte 4 and 4 in the top bits of byte 5. With the default payload the real size matches the
// stated length, but never falls below the bare header. A payload of 0 or more sets the filler
// size separately, so the header can contradict the bytes that follow.
std::string AdtsFrame(int rateIndex, int length, int payload = -1) {
  std::string frame(7, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xF1';
  frame[2] = static_cast<char>((1 << 6) | (rateIndex << 2));
  frame[3] = static_cast<char>((2 << 6) | ((length >> 11) & 3));
  frame[4] = static_cast<char>((length >> 3) & 0xFF);
  frame[5] = static_cast<char>(((length & 7) << 5) | 0x1F);
  frame[6] = '\xFC';
  frame.append(payload >= 0 ? payload : std::max(0, length - 7), '\x11');
  return frame;
}

// Frames follow each other without a gap, so a reader that steps by the stated length lands on the
// next sync each time.
std::string Frames(int count, int rateIndex = k44100, int length = 100) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += AdtsFrame(rateIndex, length);
  return bytes;
}

// An ID3v2.3 tag whose UTF-16LE title holds a fullwidth letter (21 FF)
// followed by U+00F1 (F1 00): the bytes FF F1 look like an ADTS sync.
std::string Id3v23WithFalseSync() {
  std::string text = "\x01\xFF\xFE";  // UTF-16 with BOM
  // The explicit length of 4 keeps the trailing zero byte, which a plain C string would lose. Four
  // rounds plus the 3 bytes above make 19 bytes of text.
  for (int i = 0; i < 4; ++i) text += std::string("\x21\xFF\xF1\x00", 4);
  std::string frame = "TIT2";
  const size_t n = text.size();
  // The frame size is a plain big-endian number that covers the text only, here 19. The two zero
  // bytes after it are the frame flags.
  frame += std::string{'\0', '\0', static_cast<char>(n >> 8), static_cast<char>(n & 0xFF), '\0', '\0'};
  frame += text;
  frame.append(64, '\0');  // padding
  const size_t size = frame.size();
  std::string tag = "ID3\x03";
  // The tag size is stored with 7 bits per byte and leaves out the tag's own 10-byte header. Here
  // it is 10 + 19 + 64 = 93, so a reader that honours it skips 103 bytes and never sees the false
  // syncs.
  tag += std::string{'\0', '\0', static_cast<char>((size >> 21) & 0x7F),
                     static_cast<char>((size >> 14) & 0x7F), static_cast<char>((size >> 7) & 0x7F),
                     static_cast<char>(size & 0x7F)};
  return tag + frame;
}

// The file is declared after the directory, so it is closed before the directory is destroyed.
int64_t Count(const std::string& bytes) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "x.aac", bytes);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen((dir / "x.aac").c_str(), "rb"), &std::fclose);
  return CountAdtsDuration(file.get());
}

TEST(CountAdtsDuration, CraftedFiles) {
  const struct {
    const char* name;
    std::string bytes;
    int64_t micros;
  } cases[] = {
      {"431 frames at 44100", Frames(431), 431 * 23220},
      {"ID3v2 with a false sync in front", Id3v23WithFalseSync() + Frames(431), 431 * 23220},
      {"junk with a lone sync in front", std::string("\x00\xFF\xF1\x00\x00", 5) + Frames(20), 20 * 23220},
      {"48000 Hz", Frames(10, 3), 10 * 21334},
      {"reserved rate index", Frames(10, 13), -1},
      {"frame length 0 throughout", Frames(50, k44100, 0), -1},
      {"frame length 0 after good frames", Frames(10) + AdtsFrame(k44100, 0, 50) + Frames(5), 11 * 23220},
      {"frame length 3 after good frames", Frames(10) + AdtsFrame(k44100, 3, 50) + Frames(5), 11 * 23220},
      {"length beyond the end", Frames(3) + AdtsFrame(k44100, 8000, 10), 4 * 23220},
      {"no sync at all", std::string(5000, '\x42'), -1},
      {"empty", std::string(), -1},
      {"ID3 tag only", Id3v23WithFalseSync(), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Count(c.bytes), c.micros) << c.name;
}

// The encoded files are made once for the whole suite. Set-up only records success in m_ok, so
// each test has to assert it before it touches a file.
class AacFixerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    m_ok = converttest::MakeTone(*dir_ / "plain.aac", 3, {"-c:a", "aac", "-f", "adts"});
    if (m_ok)
      testsupport::WriteFileBytes(*dir_ / "tagged.aac",
                                  Id3v23WithFalseSync() + testsupport::ReadFileBytes(*dir_ / "plain.aac"));
    m_ok = m_ok && converttest::MakeTone(*dir_ / "tone.m4a", 3, {"-c:a", "aac"});
  }
  static void TearDownTestSuite() { delete dir_; }
  static inline testsupport::TempDir* dir_ = nullptr;
  static inline bool m_ok = false;
};

// Reads the demuxer to its end, so it gives a useful count only once per opened input.
int64_t CountPackets(MCDeMuxerBase& demuxer) {
  ff::PacketPtr packet(av_packet_alloc());
  int64_t count = 0;
  while (demuxer.GetStreamPacket(packet.get()) == 0)
    if (packet->stream_index == demuxer.BestAudio()) ++count;
  return count;
}

TEST_F(AacFixerTest, AdtsInputGetsFrameCountDurationAlsoBehindAnId3Tag) {
  ASSERT_TRUE(m_ok);
  for (const char* name : {"plain.aac", "tagged.aac"}) {
    MCDeMuxerBase demuxer;
    // The test calls no fixer itself: the corrected duration has to be in place once InitDeMuxer
    // returns.
    ASSERT_EQ(demuxer.InitDeMuxer((*dir_ / name).c_str(), nullptr), 0) << name;
    AVFormatContext* ic = demuxer.FormatContext();
    EXPECT_STREQ(ic->iformat->name, "aac");
    const int64_t duration = ic->duration;
    const AVStream* audio = ic->streams[demuxer.BestAudio()];
    // The stream holds the same duration as the container, but in its own time base instead of
    // microseconds.
    EXPECT_EQ(audio->duration, av_rescale_q(duration, AV_TIME_BASE_Q, audio->time_base));
    EXPECT_EQ(duration, CountPackets(demuxer) * 23220) << name;
  }
}

TEST_F(AacFixerTest, Mp4FamilyGetsNoFixer) {
  ASSERT_TRUE(m_ok);
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer((*dir_ / "tone.m4a").c_str(), nullptr), 0);
  AVFormatContext* ic = demuxer.FormatContext();
  EXPECT_STREQ(ic->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2");
  // The container's own duration (priming removed), not frames x 23220.
  EXPECT_NE(ic->duration, CountPackets(demuxer) * 23220);
  // This tolerance alone could not tell the two durations apart: 3 s are 132300 samples, which
  // need at least 130 frames, and 130 x 23220 is 3.0186 s. The inequality above makes the
  // difference.
  EXPECT_NEAR(ic->duration / 1e6, 3.0, 0.05);
}

TEST(MCswfFmtBugfixer, FlashInputGetsMediaInfosDurationInWholeSeconds) {
  if (!MCMediaInfoLibrary::Default().IsLoaded()) GTEST_SKIP() << "MediaInfo is not installed";
  testsupport::TempDir dir;
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=12.9:size=32x32:rate=10",
                                      "-c:v", "flv1", "-an", (dir / "clip.swf").string()}));
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer((dir / "clip.swf").c_str(), nullptr), 0);
  AVFormatContext* ic = demuxer.FormatContext();
  EXPECT_STREQ(ic->iformat->name, "swf");
  // The clip lasts 12.9 s, and the fraction is cut off, not rounded.
  EXPECT_EQ(ic->duration, 12000000);  // FFmpeg alone knows none
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    EXPECT_EQ(ic->streams[i]->duration, av_rescale_q(12000000, AV_TIME_BASE_Q, ic->streams[i]->time_base));
}

TEST(MCswfFmtBugfixer, WithoutAnInputOrAnAnswerChangesNothing) {
  MCswfFmtBugfixer fixer;
  EXPECT_FALSE(fixer.Fix(nullptr));
  EXPECT_EQ(fixer.GetFormatName(), "swf");
  EXPECT_EQ(CreateAacFmtBugfixer()->GetFormatName(), "aac");

  // MediaInfo has no duration for a file that is not there: FFmpeg's value stays.
  const ff::FormatContextPtr ic(avformat_alloc_context());
  ASSERT_NE(ic, nullptr);
  ic->iformat = av_find_input_format("swf");
  // The context frees its url with FFmpeg's allocator, so the string has to come from av_strdup.
  ic->url = av_strdup("/nonexistent/clip.swf");
  ic->duration = 4200000;
  EXPECT_FALSE(fixer.Fix(ic.get()));
  EXPECT_EQ(ic->duration, 4200000);
  // The format was set by hand and no input was ever opened, so it is detached before the context
  // is released. Clean-up then has no swf demuxer to run on state that was never set up.
  ic->iformat = nullptr;
}

}  // namespace
