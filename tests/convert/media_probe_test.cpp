// The media probe on files of every recording format, on broken input, and
// the tag record's year through a rewrite of the file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "convert/mc_text_util.h"
#include "convert/media_probe.h"
#include "convert/mediainfo_query.h"
#include "platform/ffmpeg/ff_ptr.h"
#include "tests/convert/media_maker.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One row per recording format: how to encode tone.<ext>, and what the probe must then report. The
// two flags limit the tag checks to what survives a round trip in that format.
struct FormatCase {
  const char* ext;
  std::vector<std::string> args;
  const char* codec;
  int rate, channels;
  bool titleAndArtist;  // the container carries them
  bool year;
};

const std::vector<std::string> kTags = {"-metadata", "title=录音标题", "-metadata", "artist=Ann",
                                        "-metadata", "date=2024"};

// The tags go in as output options behind the codec settings. Formats that get no tags pass false.
std::vector<std::string> With(std::vector<std::string> args, bool tags = true) {
  if (tags) args.insert(args.end(), kTags.begin(), kTags.end());
  return args;
}

// Set-up and tests walk this same list, so a new row is encoded and checked without further
// changes. Raw AAC and AIFF get their tags only because "-write_id3v2" is set. The AMR row
// overrides the default rate and channel count with 8000 Hz mono.
const std::vector<FormatCase>& Formats() {
  static const std::vector<FormatCase> cases = {
      {"mp3", With({"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}), "mp3", 44100, 2, true, true},
      {"wav", With({"-c:a", "pcm_s16le"}), "pcm_s16le", 44100, 2, true, true},
      {"m4a", With({"-c:a", "aac", "-b:a", "128k"}), "aac", 44100, 2, true, true},
      {"m4r", With({"-c:a", "aac", "-b:a", "128k", "-f", "ipod"}), "aac", 44100, 2, true, true},
      {"aac", With({"-c:a", "aac", "-b:a", "128k", "-f", "adts", "-write_id3v2", "1"}), "aac", 44100, 2, true, true},
      {"ogg", With({"-c:a", "libvorbis"}), "vorbis", 44100, 2, true, true},
      {"flac", With({"-c:a", "flac"}), "flac", 44100, 2, true, true},
      {"wma", With({"-c:a", "wmav2", "-b:a", "128k"}), "wmav2", 44100, 2, true, false},
      {"ac3", With({"-c:a", "ac3", "-b:a", "192k"}, false), "ac3", 44100, 2, false, false},
      {"mp2", With({"-c:a", "mp2", "-b:a", "192k"}, false), "mp2", 44100, 2, false, false},
      {"amr", With({"-c:a", "libopencore_amrnb", "-ar", "8000", "-ac", "1", "-b:a", "12.2k"}, false),
       "amr_nb", 8000, 1, false, false},
      {"au", With({"-c:a", "pcm_s16be"}), "pcm_s16be", 44100, 2, true, false},
      {"aiff", With({"-c:a", "pcm_s16be", "-write_id3v2", "1"}), "pcm_s16be", 44100, 2, true, true},
  };
  return cases;
}

// All tests share one directory, and many add files to it. They have to use names of their own and
// leave the tone files as they are, because other tests read them in whatever order they run.
class MediaProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    m_ok = true;
    // After the first failed encode the remaining files are not made, and m_ok stays false for the
    // whole suite.
    for (const FormatCase& f : Formats())
      m_ok = m_ok && converttest::MakeTone(*dir_ / (std::string("tone.") + f.ext), 1.0, f.args);
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string P(const std::string& name) { return (*dir_ / name).string(); }
  static inline testsupport::TempDir* dir_ = nullptr;
  static inline bool m_ok = false;
};

TEST_F(MediaProbeTest, EveryRecordingFormat) {
  ASSERT_TRUE(m_ok);
  for (const FormatCase& f : Formats()) {
    SCOPED_TRACE(f.ext);
    const std::string path = P(std::string("tone.") + f.ext);
    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info = probe.Open(path.c_str());
    ASSERT_NE(info, nullptr) << probe.Error().text;
    EXPECT_EQ(info->path, MCUtf8ToWide(path));
    EXPECT_EQ(info->fileSize, static_cast<int64_t>(fs::file_size(path)));
    // Codecs work in whole frames and may add padding, so the length is only roughly one second.
    // An MP3 frame alone is 1152 samples, about 26 ms.
    EXPECT_NEAR(info->duration, 1.0, 0.12);
    EXPECT_TRUE(info->hasAudio);
    EXPECT_FALSE(info->hasVideo);
    EXPECT_EQ(info->audio.codecName, f.codec);
    EXPECT_EQ(info->audio.sampleRate, f.rate);
    EXPECT_EQ(info->audio.channels, f.channels);
    EXPECT_GT(info->audio.bitRate, 0);  // FFmpeg's, or MediaInfo's where FFmpeg has none
    EXPECT_EQ(info->audioStreams.size(), 1u);
    // The name can be a comma-separated list of aliases: "mov,mp4,m4a,3gp,3g2,mj2" has to give six
    // entries.
    EXPECT_EQ(info->formatNames, MCSplitText(info->formatName, L","));
    if (f.titleAndArtist) {
      // Indexing adds an empty entry when the tag is missing, so the check then fails on the text
      // instead of stopping the test.
      EXPECT_EQ(info->tagInfo.tags[L"TITLE"], L"录音标题");
      EXPECT_EQ(info->tagInfo.tags[L"ARTIST"], L"Ann");
    }
    if (f.year) {
      EXPECT_EQ(info->tagInfo.GetYear(L"无"), L"2024");
    }
  }
}

TEST_F(MediaProbeTest, BitRatesAgreeWithTheEncoderSettings) {
  ASSERT_TRUE(m_ok);
  for (const char* ext : {"mp3", "m4a", "ac3", "mp2"}) {
    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info = probe.Open(P(std::string("tone.") + ext).c_str());
    ASSERT_NE(info, nullptr);
    // Rates are in kbit/s, as passed to the encoder. The margin of 15 percent allows 108.8 to
    // 147.2 for 128 and 163.2 to 220.8 for 192.
    const double expected = std::string(ext) == "mp3" || std::string(ext) == "m4a" ? 128 : 192;
    EXPECT_NEAR(info->audio.bitRate, expected, expected * 0.15) << ext;
  }
  // Vorbis and FLAC streams have no bit rate in FFmpeg: MediaInfo's stands in.
  if (MCMediaInfoLibrary::Default().IsLoaded()) {
    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info = probe.Open(P("tone.flac").c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_DOUBLE_EQ(info->audio.bitRate, QueryMediaInfoAudioBitRate(info->path));
  }
}

TEST_F(MediaProbeTest, WavSizeAndDurationAgreeWithTheSamples) {
  // This test makes its own file and does not depend on m_ok. The length of 1.02 s is exactly
  // 44982 samples at 44100 Hz, and it is not a whole number of seconds, so a rounded duration
  // would be noticed.
  ASSERT_TRUE(converttest::MakeTone(*dir_ / "short.wav", 1.02, {"-c:a", "pcm_s16le"}));
  MCMediaProbe probe;
  std::unique_ptr<MCMediaInfo> info = probe.Open(P("short.wav").c_str());
  ASSERT_NE(info, nullptr);
  const int64_t size = static_cast<int64_t>(fs::file_size(P("short.wav")));
  EXPECT_EQ(info->fileSize, size);
  // PCM has no codec frames to pad, so the margin can be as small as 1 ms, about 44 samples.
  EXPECT_NEAR(info->duration, 1.02, 0.001);
  EXPECT_NEAR(info->audio.duration, 1.02, 0.001);
  EXPECT_EQ(info->audio.bitsPerSample, 0);  // FFmpeg gives no raw bits for PCM here
  if (MCMediaInfoLibrary::Default().IsLoaded()) {
    EXPECT_NEAR(QueryMediaInfoDuration(info->path), 44982.0 / 44100, 0.005);
  }
}

// The name matches no library, so loading fails and each query has to fall back to 0. The last
// query uses the default library instead and gives 0 whether or not MediaInfo is installed.
TEST(MediaInfoQuery, MissingLibraryGivesZeroAndIsRetried) {
  MCMediaInfoLibrary missing("libmediainfo-not-installed.so.0");
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(QueryMediaInfoDuration(L"/tmp/x.wav", missing), 0);
  EXPECT_EQ(QueryMediaInfoAudioBitRate(L"/tmp/x.wav", missing), 0);
  EXPECT_EQ(QueryMediaInfoVideoBitRate(L"/tmp/x.wav", missing), 0);
  EXPECT_FALSE(missing.IsLoaded());
  // A file MediaInfo cannot open reads as 0 as well.
  EXPECT_EQ(QueryMediaInfoDuration(L"/nonexistent/file.mp3"), 0);
}

TEST_F(MediaProbeTest, BadInputGivesNullWithAnErrorRecord) {
  ASSERT_TRUE(m_ok);
  const std::string mp3 = testsupport::ReadFileBytes(*dir_ / "tone.mp3");
  const std::string wav = testsupport::ReadFileBytes(*dir_ / "tone.wav");
  testsupport::WriteFileBytes(*dir_ / "zero.mp3", "");
  testsupport::WriteFileBytes(*dir_ / "text.mp3", "Shopping list:\n- milk\n- bread\n");
  // 40 bytes end inside the ID3v2 tag, before any audio frame. The 30 bytes of the WAV end inside
  // its format chunk, which would reach to byte 36.
  testsupport::WriteFileBytes(*dir_ / "head.mp3", mp3.substr(0, 40));
  testsupport::WriteFileBytes(*dir_ / "head.wav", wav.substr(0, 30));
  // The raw samples are wrapped as a data stream in a transport stream. That file opens normally
  // but has neither audio nor video, so it is the one case that gets past the demuxer and fails in
  // BuildInfo.
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", "-f", "s16le", P("raw.bin")}));
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "data", "-i", P("raw.bin"), "-map", "0", "-c", "copy",
                                      "-f", "mpegts", P("data-only.ts")}));
  // The location names the function that recorded the error, which shows at which stage the probe
  // gave up.
  const struct {
    std::string path;
    const char* location;
  } cases[] = {
      {P("zero.mp3"), "MCDeMuxerBase::InitDeMuxer"},
      {P("text.mp3"), "MCDeMuxerBase::InitDeMuxer"},
      {P("head.mp3"), "MCDeMuxerBase::InitDeMuxer"},
      {P("head.wav"), "MCDeMuxerBase::InitDeMuxer"},
      {P("gone.mp3"), "MCDeMuxerBase::InitDeMuxer"},
      {dir_->path().string(), "MCDeMuxerBase::InitDeMuxer"},
      {P("data-only.ts"), "MCMediaProbe::BuildInfo"},
  };
  for (const auto& c : cases) {
    MCMediaProbe probe;
    EXPECT_EQ(probe.Open(c.path.c_str()), nullptr) << c.path;
    EXPECT_LT(probe.Error().code, 0) << c.path;
    EXPECT_EQ(probe.Error().location, c.location) << c.path;
    EXPECT_FALSE(probe.Error().text.empty()) << c.path;
  }
  // One probe takes two failures in a row: a null path is refused with EINVAL, and the missing
  // file after it must replace that record with its own text.
  MCMediaProbe probe;
  EXPECT_EQ(probe.Open(nullptr), nullptr);
  EXPECT_EQ(probe.Error().code, AVERROR(EINVAL));
  EXPECT_EQ(probe.Open(P("gone.mp3").c_str()), nullptr);
  EXPECT_EQ(probe.Error().text, "未找到对应文件或文件夹");
}

TEST_F(MediaProbeTest, TruncatedFilesGiveWhatIsThereOrAnError) {
  ASSERT_TRUE(m_ok);
  for (const FormatCase& f : Formats()) {
    const std::string bytes = testsupport::ReadFileBytes(*dir_ / (std::string("tone.") + f.ext));
    // Half, an eighth and 200 bytes cut at different depths: within the audio, near the start, and
    // often within the headers.
    for (size_t keep : {bytes.size() / 2, bytes.size() / 8, size_t{200}}) {
      const std::string name = std::string("cut-") + std::to_string(keep) + "." + f.ext;
      testsupport::WriteFileBytes(*dir_ / name, bytes.substr(0, keep));
      MCMediaProbe probe;
      std::unique_ptr<MCMediaInfo> info = probe.Open(P(name).c_str());
      // Whether a cut file can still be read depends on the format, so both outcomes are accepted.
      // What is not accepted is a null result without an error code, or a size larger than what
      // was kept.
      if (info)
        EXPECT_LE(info->fileSize, static_cast<int64_t>(keep)) << name;
      else
        EXPECT_LT(probe.Error().code, 0) << name;
    }
  }
}

TEST_F(MediaProbeTest, FileRemovedAfterOpeningStillDescribesTheOpenInput) {
  ASSERT_TRUE(m_ok);
  fs::copy_file(P("tone.aac"), P("vanishing.aac"));
  MCMediaProbe probe;
  // The first record is thrown away; this call only leaves the input open in the probe.
  ASSERT_NE(probe.Open(P("vanishing.aac").c_str()), nullptr);
  fs::remove(P("vanishing.aac"));
  // On POSIX systems an open file stays readable after its name is removed, so the streams can
  // still be described. The size is looked up by name and reads as 0.
  std::unique_ptr<MCMediaInfo> info = probe.BuildInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->fileSize, 0);
  EXPECT_TRUE(info->hasAudio);
}

// The flag is cleared before the call, so the open is given up with AVERROR_EXIT. Setting it again
// makes the same probe usable, without a new object.
TEST_F(MediaProbeTest, ClearedRunningFlagMakesTheOpenGiveUp) {
  ASSERT_TRUE(m_ok);
  MCMediaProbe probe;
  probe.SetRunning(false);
  EXPECT_EQ(probe.Open(P("tone.mp3").c_str()), nullptr);
  EXPECT_EQ(probe.Error().code, AVERROR_EXIT);
  probe.SetRunning(true);
  EXPECT_NE(probe.Open(P("tone.mp3").c_str()), nullptr);
}

// The tag dialog's path: read the record, change the year and the title,
// write the file again with those tags, and read them back.
TEST_F(MediaProbeTest, YearAndTitleSurviveARewrite) {
  ASSERT_TRUE(m_ok);
  // WMA is included although its row in the format list expects no year: there ffmpeg's own date
  // tag was written, while here the year comes from the record's dictionary.
  for (const char* ext : {"mp3", "m4a", "ogg", "flac", "wma", "wav", "aiff", "aac"}) {
    SCOPED_TRACE(ext);
    const std::string in = P(std::string("tone.") + ext);
    const std::string out = P(std::string("retagged.") + ext);
    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info = probe.Open(in.c_str());
    ASSERT_NE(info, nullptr);
    MCTagInfo tags = info->tagInfo;
    tags.SetYear(L"1999");
    tags.tags[L"TITLE"] = L"新的标题";

    // The streams are copied without encoding, and "-map_metadata -1" drops the source's tags.
    // Whatever is read back must therefore have come through the dictionary.
    std::vector<std::string> args = {"-i", in, "-map", "0", "-c", "copy", "-map_metadata", "-1"};
    // The key and value form depends on the output file, so the flag is worked out from the new
    // path and not from the source.
    const ff::DictPtr dictionary = tags.ToDictionary(UsesUtf8Tags(MCUtf8ToWide(out)));
    const AVDictionaryEntry* e = nullptr;
    // Each call continues after the entry passed in, and null ends the loop. Keys and values are
    // copied into the arguments.
    while ((e = av_dict_get(dictionary.get(), "", e, AV_DICT_IGNORE_SUFFIX)))
      args.insert(args.end(), {"-metadata", std::string(e->key) + "=" + e->value});
    // These formats need the same muxer options as when the tones were made, or the tags would not
    // be written in the expected form.
    if (std::string(ext) == "mp3") args.insert(args.end(), {"-id3v2_version", "3"});
    if (std::string(ext) == "aiff" || std::string(ext) == "aac") args.insert(args.end(), {"-write_id3v2", "1"});
    args.push_back(out);
    ASSERT_TRUE(converttest::RunFfmpeg(args));

    MCMediaProbe again;
    std::unique_ptr<MCMediaInfo> reread = again.Open(out.c_str());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->tagInfo.GetYear(L"无"), L"1999");
    EXPECT_EQ(reread->tagInfo.tags[L"TITLE"], L"新的标题");
    // The artist was not edited, so this shows that unchanged fields pass through the record as
    // well.
    EXPECT_EQ(reread->tagInfo.tags[L"ARTIST"], L"Ann");
  }
}

}  // namespace

namespace {

TEST_F(MediaProbeTest, VideoAndSubtitleStreams) {
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=25", "-f",
                                      "lavfi", "-i", "sine=duration=2", "-c:v", "mpeg4", "-c:a", "aac",
                                      P("plain.mp4")}));
  // The copy differs from plain.mp4 only in its rotation, so the two files show the rotate tag
  // with and without a display matrix.
  ASSERT_TRUE(converttest::RunFfmpeg({"-i", P("plain.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                      P("rotated.mp4")}));
  testsupport::WriteFileBytes(*dir_ / "lines.srt", "1\n00:00:00,000 --> 00:00:00,500\nhello\n");
  // The audio is mapped first and the subtitles second, which fixes their stream indexes at 0 and
  // 1.
  ASSERT_TRUE(converttest::RunFfmpeg({"-i", P("tone.ogg"), "-i", P("lines.srt"), "-map", "0", "-map", "1",
                                      "-c:a", "copy", "-c:s", "srt", P("subtitled.mkv")}));
  {
    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info = probe.Open(P("rotated.mp4").c_str());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->hasVideo);
    EXPECT_TRUE(info->hasAudio);
    // Video codec names are wide text here, unlike the audio and subtitle names, which are
    // compared with narrow literals.
    EXPECT_EQ(info->video.codecName, L"mpeg4");
    EXPECT_EQ(info->video.resolution, L"64x48");
    EXPECT_EQ(info->video.frameRate.num, 25);
    EXPECT_EQ(info->video.frameRate.den, 1);
    // 2 s at 25 frames per second make 50 frames.
    EXPECT_EQ(info->video.frameCount, 50);
    EXPECT_NEAR(info->video.duration, 2.0, 0.05);
    EXPECT_GT(info->video.bitRate, 0);
    EXPECT_EQ(info->video.index, info->videoStreams[0].index);
    // The display matrix turns the picture a quarter; printed as "%lf".
    EXPECT_EQ(info->video.tags["rotate"], "270.000000");
  }
  {
    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info = probe.Open(P("plain.mp4").c_str());
    ASSERT_NE(info, nullptr);
    // The key is looked up with count, because indexing would add the missing tag.
    EXPECT_EQ(info->video.tags.count("rotate"), 0u);
  }
  MCMediaProbe probe;
  std::unique_ptr<MCMediaInfo> info = probe.Open(P("subtitled.mkv").c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->hasSubtitle);
  ASSERT_EQ(info->subtitleStreams.size(), 1u);
  EXPECT_EQ(info->subtitleStreams[0].codecName, "subrip");
  EXPECT_EQ(info->subtitleStreams[0].index, 1);
}

}  // namespace
