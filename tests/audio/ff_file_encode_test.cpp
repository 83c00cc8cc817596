#include "audio/ff_file_encode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "audio/arg_output.h"
#include "audio/ff_fifo_resample.h"
#include "audio/format_catalog.h"
#include "tests/support/media_decode.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::DecodeAudioFile;
using testsupport::TempDir;

namespace {

// Feeds a mono float signal to the encoder in its own format, frame by frame,
// with a running pts; finishes when the signal is used up.
class SignalFill {
 public:
  explicit SignalFill(std::vector<float> signal, int signalRate)
      : signal_(std::move(signal)), rate_(signalRate) {}

  int operator()(AVStream*, AVCodecContext* ctx, AVFrame* frame) {
    if (!primed_) {
      primed_ = true;
      // The same signal on every channel.
      const int channels = ctx->ch_layout.nb_channels;
      std::vector<float> interleaved(signal_.size() * channels);
      for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = signal_[i / channels];
      if (m_fifo.Init(AV_SAMPLE_FMT_FLT, rate_, channels, ctx->sample_fmt, ctx->sample_rate,
                     channels) != 0)
        return ENCODE_FILL_ABORT;
      const uint8_t* planes[] = {reinterpret_cast<const uint8_t*>(interleaved.data())};
      m_fifo.Write(planes, static_cast<int>(signal_.size()));
      frameSize = ctx->frame_size;
    }
    const int n = std::min(ctx->frame_size, m_fifo.Size());
    if (n == 0) return ENCODE_FILL_FINISH;
    frame->nb_samples = n;
    m_fifo.Read(frame->extended_data, n);
    frame->pts = pts_;
    pts_ += n;
    ++frames;
    return ENCODE_FILL_FRAME;
  }

  int frames = 0;
  int frameSize = 0;

 private:
  std::vector<float> signal_;
  int rate_;
  bool primed_ = false;
  CqFFFifoRsmpl m_fifo;
  int64_t pts_ = 0;
};

EncodeFillFn Fill(SignalFill& fill) {
  return [&fill](AVStream* s, AVCodecContext* c, AVFrame* f) { return fill(s, c, f); };
}

constexpr const char* kAllTags = "artist title album genre date";

struct FormatCase {
  FileTypeId id;
  int rate, channels;    // asked for
  const char* container;  // demuxer that reads it back
  int expectRate, expectChannels;
  const char* tagKeys;  // tags the container carries
  int lateFrames;       // frames of encoder delay the container cannot mark
};

// Every writable format at its catalogue default quality. Rates and channel
// counts are brought to what each encoder takes.
const FormatCase kFormats[] = {
    {FILE_TYPE_MP3, 44100, 2, "mp3", 44100, 2, kAllTags, 0},
    {FILE_TYPE_WAV, 48000, 1, "wav", 48000, 1, kAllTags, 0},
    {FILE_TYPE_AU, 44100, 1, "au", 44100, 1, "artist title album genre", 0},
    {FILE_TYPE_OGG, 44100, 2, "ogg", 44100, 2, kAllTags, 0},
    {FILE_TYPE_FLAC, 96000, 2, "flac", 96000, 2, kAllTags, 0},
    {FILE_TYPE_MP2, 44100, 2, "mp3", 44100, 2, nullptr, 0},
    {FILE_TYPE_M4A, 44100, 2, "mov,mp4,m4a,3gp,3g2,mj2", 44100, 2, kAllTags, 0},
    {FILE_TYPE_M4R, 44100, 1, "mov,mp4,m4a,3gp,3g2,mj2", 44100, 1, kAllTags, 0},
    {FILE_TYPE_AAC, 44100, 2, "aac", 44100, 2, kAllTags, 1},
    {FILE_TYPE_AC3, 22050, 2, "ac3", 32000, 2, nullptr, 0},
    {FILE_TYPE_AMR, 44100, 2, "amr", 8000, 1, nullptr, 0},
    {FILE_TYPE_WMA, 96000, 2, "asf", 48000, 2, "artist title album genre wm/year", 0},
    {FILE_TYPE_AIFF, 44100, 2, "aiff", 44100, 2, kAllTags, 0},
};

// A recording's settings for one format at its default quality.
CArgOutput SettingsFor(const FormatCase& c, const fs::path& dir) {
  CArgOutput settings;
  settings.formatId = c.id;
  const CFileTypeInfo type = GetFileTypeById(c.id);
  const CAudioFormatEntry& entry = type.audioOutputs.at(0);
  settings.quality = entry.options.at(entry.defaultIndex).value;
  settings.sampleRate = c.rate;
  settings.channels = c.channels;
  settings.outputDir = dir.wstring() + L"/";
  settings.id3Artist = L"Quillmark";
  settings.id3Title = L"会议 录音";
  settings.id3Album = L"Tests";
  settings.id3Genre = L"Speech";
  settings.id3Year = L"2024";
  settings.MakeFileName();
  return settings;
}

std::string Name(const FormatCase& c) { return Utf16ToUtf8(GetFileTypeById(c.id).ext); }

TEST(EncodeFile, TheTableCoversEveryWritableFormat) {
  for (const CFileTypeInfo& row : g_fileTypeTable) {
    if (row.id <= 0 || row.id >= 1000 || !row.canOutput) continue;
    bool listed = false;
    for (const auto& c : kFormats) listed = listed || c.id == row.id;
    EXPECT_TRUE(listed) << row.id;
  }
}

// Fields left empty in the settings are no tags in the recording (an empty
// ID3 genre frame reads "(255)").
TEST(EncodeFile, EmptyTagFieldsWriteNoFrames) {
  TempDir dir;
  CArgOutput settings = SettingsFor(kFormats[0], dir.path());
  ASSERT_EQ(settings.formatId, FILE_TYPE_MP3);
  settings.id3Album.clear();
  settings.id3Genre.clear();
  settings.id3Year.clear();
  const fs::path path = fs::path(Utf16ToUtf8(settings.outputDir + settings.fileName));
  CqFFFileEncode encoder;
  SetEncoderArgs(encoder, settings);
  SignalFill fill(testsupport::MakeSine(1000, 0.5, 44100, 0.5), 44100);
  ASSERT_EQ(0, encoder.Encode(path.wstring(), Fill(fill)));
  const std::string bytes = testsupport::ReadFileBytes(path);
  for (const char* frame : {"TALB", "TCON", "TYER", "TDRC"}) EXPECT_EQ(bytes.find(frame), std::string::npos) << frame;
  EXPECT_NE(bytes.find("TIT2"), std::string::npos);
  EXPECT_NE(bytes.find("TPE1"), std::string::npos);
  const auto got = DecodeAudioFile(path);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_FALSE(got.HasTag("genre"));
  EXPECT_EQ(got.Tag("artist"), "Quillmark");
}

class EncodeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EncodeFormat, WritesAToneThatDecodesBack) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const CArgOutput settings = SettingsFor(c, dir.path());
  const fs::path path = fs::path(Utf16ToUtf8(settings.outputDir + settings.fileName));

  CqFFFileEncode encoder;
  SetEncoderArgs(encoder, settings);
  SignalFill fill(testsupport::MakeSine(1000, 0.5, c.rate, 3.0), c.rate);
  ASSERT_EQ(0, encoder.Encode(path.wstring(), Fill(fill)));

  const auto got = DecodeAudioFile(path);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(c.container, got.container);
  const AVCodec* expected = avcodec_find_encoder_by_name(GetEncoderNameByType(c.id));
  ASSERT_NE(nullptr, expected);
  EXPECT_EQ(avcodec_get_name(expected->id), got.codec);
  EXPECT_EQ(c.expectRate, got.rate);
  EXPECT_EQ(c.expectChannels, got.channels);
  if (got.container.rfind("mov", 0) == 0) {
    EXPECT_EQ("M4A ", got.Tag("major_brand"));  // the "ipod" muxer
  }

  // Encoders add up to a frame of padding; some add a frame of delay that the
  // container has no way to mark.
  const double frame = static_cast<double>(fill.frameSize) / c.expectRate;
  EXPECT_GE(got.duration(), 3.0 - frame);
  EXPECT_LE(got.duration(), 3.0 + frame * (1 + c.lateFrames));

  for (int ch = 0; ch < got.channels; ++ch) {
    const auto samples = testsupport::Channel(got.samples, got.channels, ch);
    EXPECT_NEAR(1000, testsupport::DominantFrequency(samples, got.rate, 20, 3900), 5) << ch;
    // Lossy codecs may move the level of a pure tone a little.
    EXPECT_NEAR(0.0, 20 * std::log10(testsupport::ToneAmplitude(samples, got.rate, 1000) / 0.5), 3)
        << ch;
  }

  const std::map<std::string, std::string> written = {
      {"artist", "Quillmark"}, {"title", "会议 录音"}, {"album", "Tests"},
      {"genre", "Speech"},     {"date", "2024"},        {"wm/year", "2024"}};
  const std::string keys = c.tagKeys ? c.tagKeys : "";
  for (const auto& [key, value] : written) {
    if (keys.find(key) != std::string::npos) {
      EXPECT_EQ(value, got.Tag(key)) << key;
    }
  }
  if (c.id == FILE_TYPE_WMA) {
    EXPECT_FALSE(got.HasTag("date"));
  }

  // ID3v2 where the container carries it: version 3 in mp3 (with its own
  // year frame) and aiff; FFmpeg's ADTS muxer writes version 4 only.
  const std::string bytes = testsupport::ReadFileBytes(path);
  const std::string id3v23("ID3\x03", 4);
  if (c.id == FILE_TYPE_MP3) {
    EXPECT_EQ(0u, bytes.find(id3v23));
  }
  if (c.id == FILE_TYPE_AAC) {
    EXPECT_EQ(0u, bytes.find("ID3"));
  }
  if (c.id == FILE_TYPE_MP3) {
    EXPECT_NE(std::string::npos, bytes.find("TYER"));
  }
  if (c.id == FILE_TYPE_AIFF) {
    const size_t chunk = bytes.find("ID3 ");
    ASSERT_NE(std::string::npos, chunk);
    EXPECT_EQ(chunk + 8, bytes.find(id3v23, chunk));
  }
}

// What a crash would leave: the file as it is on disk while the encoder
// waits, two seconds in, is readable up to less than a second before; the
// finished file is the ordinary one (MP4 with one index, no fragments).
TEST_P(EncodeFormat, AFileCutOffWhileWritingIsReadableUpToItsLastSecond) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const CArgOutput settings = SettingsFor(c, dir.path());
  const fs::path path = fs::path(Utf16ToUtf8(settings.outputDir + settings.fileName));
  const fs::path snapshot = dir / ("snapshot" + path.extension().string());

  CqFFFileEncode encoder;
  SetEncoderArgs(encoder, settings);
  SignalFill fill(testsupport::MakeSine(1000, 0.5, c.rate, 4.0), c.rate);
  int64_t delivered = 0;
  bool idled = false, taken = false;
  ASSERT_EQ(0, encoder.Encode(path.wstring(), [&](AVStream* s, AVCodecContext* ctx, AVFrame* f) -> int {
    if (delivered >= 2 * ctx->sample_rate && !taken) {
      if (!idled) {
        // No block comes for a while (a pause, a stalled device): the
        // encoder hands its output to the file meanwhile.
        std::this_thread::sleep_for(CqFFFileEncode::kFlushInterval + std::chrono::milliseconds(50));
        idled = true;
        return ENCODE_FILL_IDLE;
      }
      fs::copy_file(path, snapshot);
      taken = true;
    }
    const int answer = fill(s, ctx, f);
    if (answer == ENCODE_FILL_FRAME) delivered += f->nb_samples;
    return answer;
  }));
  ASSERT_TRUE(taken);

  const auto cut = DecodeAudioFile(snapshot);
  ASSERT_TRUE(cut.ok()) << cut.error;
  EXPECT_GE(cut.duration(), 1.5);
  EXPECT_LE(cut.duration(), 2.1 + 2.0 * fill.frameSize / c.expectRate);
  EXPECT_GE(testsupport::FfmpegDecodedSeconds(snapshot), 1.5);

  const auto whole = DecodeAudioFile(path);
  ASSERT_TRUE(whole.ok()) << whole.error;
  EXPECT_GE(whole.duration(), 4.0);
  if (c.id == FILE_TYPE_M4A || c.id == FILE_TYPE_M4R) {
    const std::string bytes = testsupport::ReadFileBytes(path);
    EXPECT_EQ(std::string::npos, bytes.find("moof"));
    EXPECT_NE(std::string::npos, bytes.find("stco"));
    EXPECT_NE(std::string::npos, testsupport::ReadFileBytes(snapshot).find("moof"));
    EXPECT_NEAR(4.0, whole.containerDuration, 0.001);  // the last packet keeps its real length
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(2, files);  // the file and the snapshot, no copy left behind
}

INSTANTIATE_TEST_SUITE_P(AllFormats, EncodeFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& param) { return Name(param.param); });

TEST(EncodeFile, OutputThatCannotBeCreatedGivesFfmpegsErrorAndNoFile) {
  TempDir dir;
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes anywhere but in sysfs.
  const fs::path unwritable = geteuid() == 0 ? fs::path("/sys/quillmark-test.wav") : locked / "a.wav";
  const struct {
    fs::path path;
    int code;
  } cases[] = {
      {dir / "missing" / "a.mp3", AVERROR(ENOENT)},
      {unwritable, AVERROR(EACCES)},
      {dir / "no-extension", AVERROR(EINVAL)},
  };
  for (const auto& c : cases) {
    CqFFFileEncode encoder;
    encoder.sampleRate = 44100;
    encoder.channels = 2;
    int calls = 0;
    EXPECT_EQ(c.code, encoder.Encode(c.path.wstring(), [&](AVStream*, AVCodecContext*, AVFrame*) {
      ++calls;
      return ENCODE_FILL_FINISH;
    })) << c.path;
    EXPECT_EQ(0, calls);
    EXPECT_FALSE(fs::exists(c.path)) << c.path;
  }
  fs::permissions(locked, fs::perms::owner_all);
}

// An encoder that is not there, or does not open, is told apart from the
// other failures, with its name as the cause; no file is left.
TEST(EncodeFile, AnEncoderMissingOrNotOpenedSaysSoAndRemovesTheFile) {
  struct Case {
    const char* file;
    int sampleRate, bitRate;
    int result;
    std::wstring cause;  // its start
  };
  const Case cases[] = {
      // FFmpeg writes OpenMG files, but has no ATRAC3 encoder for them.
      {"a.oma", 44100, 128000, AVERROR_ENCODER_NOT_FOUND, L"atrac3 (oma)"},
      // The raw DTS container's encoder is experimental and refuses to open.
      {"a.dts", 48000, 768000, AVERROR_EXTERNAL, L"dca: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const fs::path path = dir / c.file;
    CqFFFileEncode encoder;
    encoder.sampleRate = c.sampleRate;
    encoder.channels = 2;
    encoder.bitRate = c.bitRate;
    EXPECT_EQ(c.result, encoder.Encode(path.wstring(), [](AVStream*, AVCodecContext*, AVFrame*) {
      return ENCODE_FILL_FINISH;
    }));
    EXPECT_EQ(encoder.GetCause().rfind(c.cause, 0), 0u) << std::string(encoder.GetCause().begin(), encoder.GetCause().end());
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST(EncodeFile, AbortedFileIsRemovedAndTheNextFileWorks) {
  TempDir dir;
  CqFFFileEncode encoder;
  encoder.sampleRate = 44100;
  encoder.channels = 1;
  encoder.bitRate = 128000;

  const fs::path first = dir / "first.mp3";
  EXPECT_EQ(-1, encoder.Encode(first.wstring(), [](AVStream*, AVCodecContext*, AVFrame*) {
    return ENCODE_FILL_ABORT;
  }));
  EXPECT_FALSE(fs::exists(first));

  const fs::path second = dir / "second.mp3";
  SignalFill partly(testsupport::MakeSine(1000, 0.5, 44100, 1.0), 44100);
  EXPECT_EQ(-1, encoder.Encode(second.wstring(), [&](AVStream* s, AVCodecContext* c, AVFrame* f) {
    return partly.frames < 10 ? partly(s, c, f) : ENCODE_FILL_ABORT;
  }));
  EXPECT_FALSE(fs::exists(second));

  // As after a split: the same encoder writes the next file normally.
  const fs::path third = dir / "third.mp3";
  SignalFill fill(testsupport::MakeSine(1000, 0.5, 44100, 1.0), 44100);
  ASSERT_EQ(0, encoder.Encode(third.wstring(), Fill(fill)));
  const auto got = DecodeAudioFile(third);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_NEAR(1.0, got.duration(), 0.05);
}

TEST(EncodeFile, PacketsThatCannotBeWrittenEndTheFileWithAnError) {
  TempDir dir;
  const fs::path path = dir / "full.wav";
  fs::create_symlink("/dev/full", path);
  CqFFFileEncode encoder;
  encoder.sampleRate = 44100;
  encoder.channels = 2;
  SignalFill fill(testsupport::MakeSine(1000, 0.5, 44100, 10.0), 44100);
  EXPECT_EQ(AVERROR(ENOSPC), encoder.Encode(path.wstring(), Fill(fill)));
  // It stopped at the failing write instead of taking all ten seconds.
  EXPECT_LT(fill.frames, 10 * 44100 / 1024);
}

// What the encoder context holds when the first frame is asked for.
struct OpenedContext {
  AVCodecID codec = AV_CODEC_ID_NONE;
  int64_t bitRate = -1;
  int globalQuality = -1;
  bool qscale = false;
  int compressionLevel = -1;
  int frameSize = -1;
  int frameSamples = -1;
};

OpenedContext OpenAndLook(const fs::path& path, int bitRate) {
  OpenedContext seen;
  CqFFFileEncode encoder;
  encoder.sampleRate = 44100;
  encoder.channels = 2;
  encoder.bitRate = bitRate;
  const int ret = encoder.Encode(path.wstring(), [&](AVStream*, AVCodecContext* c, AVFrame* f) {
    seen = {c->codec_id, c->bit_rate, c->global_quality, (c->flags & AV_CODEC_FLAG_QSCALE) != 0,
            c->compression_level, c->frame_size, f->nb_samples};
    return ENCODE_FILL_FINISH;
  });
  EXPECT_EQ(0, ret) << path;
  return seen;
}

TEST(EncodeFile, QualityBecomesTheVorbisLevelAndTheFlacCompression) {
  TempDir dir;
  auto ogg = OpenAndLook(dir / "a.ogg", 5);
  EXPECT_EQ(AV_CODEC_ID_VORBIS, ogg.codec);
  EXPECT_EQ(590, ogg.globalQuality);
  EXPECT_TRUE(ogg.qscale);
  EXPECT_EQ(0, ogg.bitRate);

  auto flac = OpenAndLook(dir / "a.flac", 8);
  EXPECT_EQ(8, flac.compressionLevel);
  EXPECT_EQ(0, flac.bitRate);

  // A bit rate left over from another format is held to the level's range
  // instead of making the encoder refuse to open.
  EXPECT_EQ(10 * 118, OpenAndLook(dir / "b.ogg", 256).globalQuality);
  EXPECT_EQ(12, OpenAndLook(dir / "b.flac", 256).compressionLevel);
}

TEST(EncodeFile, PcmEncodersTakeFramesOf1024) {
  TempDir dir;
  auto wav = OpenAndLook(dir / "a.wav", 0);
  EXPECT_EQ(1024, wav.frameSize);
  EXPECT_EQ(1024, wav.frameSamples);
}

TEST(EncodeFile, FloatSamplesAreHeldToFullScaleAndNanBecomesSilence) {
  TempDir dir;
  const fs::path path = dir / "loud.m4a";  // AAC takes planar float
  auto signal = testsupport::MakeSine(1000, 4.0, 44100, 1.0);
  for (size_t i = 0; i < signal.size(); i += 97) signal[i] = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 50; i < signal.size(); i += 101) signal[i] = std::numeric_limits<float>::infinity();
  CqFFFileEncode encoder;
  encoder.sampleRate = 44100;
  encoder.channels = 1;
  encoder.bitRate = 192000;
  SignalFill fill(signal, 44100);
  ASSERT_EQ(0, encoder.Encode(path.wstring(), Fill(fill)));

  const auto got = DecodeAudioFile(path);
  ASSERT_TRUE(got.ok()) << got.error;
  for (float v : got.samples) ASSERT_TRUE(std::isfinite(v));
  // A four-times-full-scale sine clipped to +-1 (a near square wave), not a
  // sine at 4.
  EXPECT_LT(testsupport::Peak(got.samples), 2.0);
  EXPECT_GT(testsupport::ToneAmplitude(got.samples, 44100, 1000), 0.9);
}

TEST(EncodeFile, SetEncoderArgsTakesQualityAsLevelOrKilobits) {
  const struct {
    FileTypeId id;
    double quality;
    int32_t bitRate;
  } cases[] = {
      {FILE_TYPE_OGG, 5, 5},        {FILE_TYPE_FLAC, 8.9, 8},      {FILE_TYPE_MP3, 256, 256000},
      {FILE_TYPE_AMR, 12.2, 12200}, {FILE_TYPE_AMR, 4.75, 4750},   {FILE_TYPE_WAV, 0, 0},
      {FILE_TYPE_WMA, 1e12, 2147483647},
  };
  for (const auto& c : cases) {
    CArgOutput settings;
    settings.formatId = c.id;
    settings.quality = c.quality;
    settings.sampleRate = 22050;
    settings.channels = 1;
    CqFFFileEncode encoder;
    SetEncoderArgs(encoder, settings);
    EXPECT_EQ(c.bitRate, encoder.bitRate) << c.id << " " << c.quality;
    EXPECT_EQ(22050, encoder.sampleRate);
    EXPECT_EQ(1, encoder.channels);
  }
}

TEST(EncodeFile, SetEncoderArgsPutsTheYearWhereEachFormatKeepsIt) {
  using Tags = std::map<std::wstring, std::wstring>;
  const struct {
    FileTypeId id;
    Tags tags;
  } cases[] = {
      {FILE_TYPE_MP3,
       {{L"ALBUM", L""}, {L"ARTIST", L"A"}, {L"DATE", L"2024"}, {L"GENRE", L""}, {L"TITLE", L"T"},
        {L"TYER", L"2024"}}},
      {FILE_TYPE_WMA,
       {{L"ALBUM", L""}, {L"ARTIST", L"A"}, {L"GENRE", L""}, {L"TITLE", L"T"}, {L"WM/YEAR", L"2024"}}},
      {FILE_TYPE_WAV,
       {{L"ALBUM", L""}, {L"ARTIST", L"A"}, {L"DATE", L"2024"}, {L"GENRE", L""}, {L"TITLE", L"T"}}},
  };
  for (const auto& c : cases) {
    CArgOutput settings;
    settings.formatId = c.id;
    settings.id3Artist = L"A";
    settings.id3Title = L"T";
    settings.id3Year = L"2024";
    CqFFFileEncode encoder;
    encoder.tags[L"TYER"] = L"left from an earlier file";
    SetEncoderArgs(encoder, settings);
    EXPECT_EQ(c.tags, encoder.tags) << c.id;
  }
}

TEST(EncodeFile, UpperCaseM4rIsWrittenWithTheIpodMuxer) {
  TempDir dir;
  const fs::path path = dir / "ring.M4R";
  CqFFFileEncode encoder;
  encoder.sampleRate = 44100;
  encoder.channels = 1;
  encoder.bitRate = 128000;
  SignalFill fill(testsupport::MakeSine(1000, 0.5, 44100, 0.5), 44100);
  ASSERT_EQ(0, encoder.Encode(path.wstring(), Fill(fill)));
  EXPECT_EQ(path.wstring(), encoder.GetPath());
  const auto got = DecodeAudioFile(path);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ("M4A ", got.Tag("major_brand"));
  EXPECT_EQ("aac", got.codec);
}

TEST(EncodeFile, PickSupportedValueTakesTheFirstNotBelowTheWish) {
  const std::vector<int> rates = {32000, 44100, 48000};
  EXPECT_EQ(32000, PickSupportedValue(rates, 8000));
  EXPECT_EQ(44100, PickSupportedValue(rates, 44100));
  EXPECT_EQ(48000, PickSupportedValue(rates, 44101));
  EXPECT_EQ(48000, PickSupportedValue(rates, 96000));
  EXPECT_EQ(22050, PickSupportedValue({}, 22050));
}

}  // namespace
