// Error records, the engine's text helpers, container families and the
// hardware encoder option translation.
#include <gtest/gtest.h>

#include "convert/container_family.h"
#include "convert/hw_encoder_options.h"
#include "convert/mc_effect_item.h"
#include "convert/mc_error.h"
#include "convert/mc_text_util.h"
#include "convert/mediainfo_query.h"
#include "foundation/file_io.h"
#include "platform/ffmpeg/ff_ptr.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the engine's small helpers, largely with tables of input and expected result: error
// records, path, text and duration parsing, container families and the translation of encoder
// options for hardware encoders. MCSetError prefers its own table and falls back to FFmpeg's
// message for a code without a row, so the expected text for -123456 is asked of av_strerror. The
// option translation works on a codec context and a dictionary together, and its effect is read
// back from both.
TEST(MCSetError, FillsTextFromTableOrFfmpegAndAlwaysCopiesLocation) {
  char ffmpegText[256] = {};
  av_strerror(-123456, ffmpegText, sizeof ffmpegText);
  const struct {
    int code;
    std::string text;
  } cases[] = {
      {AVERROR_BSF_NOT_FOUND, "未找到相关比特流处理器"},
      {AVERROR(EINVAL), "无效参数"},
      {AVERROR(ENOSPC), "硬件(磁盘)存储空间不足"},
      {AVERROR_EOF, "文件读取已结束"},
      {AVERROR_UNKNOWN, "发生未知错误"},
      {AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
      {AVERROR(EXDEV), "Cross-device link"},
      // Shares its code with INPUT_CHANGED, whose row comes first.
      {AVERROR_INPUT_AND_OUTPUT_CHANGED, "输入参数已改变"},
      {-123456, ffmpegText},
  };
  for (const auto& c : cases) {
    MCErrorRecord record;
    MCSetError(record, c.code, "MCDeMuxerBase::InitDeMuxer");
    EXPECT_EQ(record.code, c.code);
    EXPECT_EQ(record.text, c.text) << c.code;
    EXPECT_EQ(record.location, "MCDeMuxerBase::InitDeMuxer");
  }
  // FFmpeg builds the combined code by OR-ing two negative values, which leaves exactly the bits
  // of INPUT_CHANGED, so a lookup cannot tell them apart.
  EXPECT_EQ(AVERROR_INPUT_AND_OUTPUT_CHANGED, AVERROR_INPUT_CHANGED);
}

// The extension follows the last dot after the last slash or backslash and keeps its case: the dot
// in a.b/song belongs to the folder, so the result is empty.
TEST(MCTextUtil, PathExtension) {
  const struct {
    const wchar_t* path;
    const wchar_t* extension;
  } cases[] = {
      {L"/home/u/Music/song.MP3", L"MP3"},
      {L"/home/u/a.b/song", L""},
      {L"C:\\rec.d\\take", L""},
      {L"take.", L""},
      {L"/x/archive.tar.gz", L"gz"},
      {L"noext", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetPathExtension(c.path), c.extension) << c.path;
}

// The separator argument is a set of characters, not one string. Neighbouring and trailing
// separators yield empty parts, while an empty set yields no parts at all, not the whole text.
TEST(MCTextUtil, SplitText) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(MCSplitText(L"mov,mp4,m4a", L","), (V{L"mov", L"mp4", L"m4a"}));
  EXPECT_EQ(MCSplitText(L"a,,b", L","), (V{L"a", L"", L"b"}));
  EXPECT_EQ(MCSplitText(L"a,", L","), (V{L"a", L""}));
  EXPECT_EQ(MCSplitText(L"whole", L","), (V{L"whole"}));
  EXPECT_EQ(MCSplitText(L"a,b", L""), V{});
  // Each hit skips only the separator character itself.
  EXPECT_EQ(MCSplitText(L"ab;cd,ef", L",;"), (V{L"ab", L"cd", L"ef"}));
}

TEST(MCTextUtil, ConversionsAndFileSize) {
  EXPECT_EQ(MCUtf8ToWide("标题"), L"标题");
  EXPECT_EQ(MCWideToUtf8(L"标题"), "标题");
  EXPECT_EQ(MCOemToWide(MCWideToOem(L"艺术家")), L"艺术家");

  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "名字.bin", std::string(1234, 'x'));
  EXPECT_EQ(MCGetFileSize(FromFsPath(dir / "名字.bin")), 1234);
  // Zero also stands for a missing file or a folder, so it does not prove that an empty file
  // exists.
  EXPECT_EQ(MCGetFileSize(FromFsPath(dir / "missing")), 0);
  EXPECT_EQ(MCGetFileSize(FromFsPath(dir.path())), 0);
}

TEST(MCEffectItems, DestroyReleasesEveryArgument) {
  std::vector<MCEffectItem> items(3);  // the middle one has no arguments
  for (size_t i : {0u, 2u}) {
    items[i].type = AE_EFFECT_VOLUME;
    items[i].args = QAE::__gnrArg();
    items[i].args->SetFloat(QAE::kArgVolumeRatio, 0.5f);
  }
  // Takes a first and a past-the-end pointer, releases each args and nulls it; an item whose args
  // is null is allowed, and the vector keeps its items.
  DestroyMCEffectItems(items.data(), items.data() + items.size());
  for (const auto& item : items) EXPECT_EQ(item.args, nullptr);  // and no leak under ASan
}

// Fields are read from the left as hours, minutes and seconds: 01:02:03.500 is 3600 + 120 + 3.5,
// and 00:01 is one minute, not one second. Empty or malformed text gives 0.
TEST(ParseDurationText, Table) {
  const struct {
    const wchar_t* text;
    double seconds;
  } cases[] = {
      {L"01:02:03.500", 3723.5}, {L"00:00:01.044", 1.044}, {L"", 0},
      {L"00:01", 60},            {L"junk", 0},             {L"00:00:xx", 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(ParseDurationText(c.text), c.seconds, 1e-9) << c.text;
}

// The lookup ignores case and returns lower case; mp4 comes back as itself, and an empty extension
// stays empty.
TEST(ContainerFamily, Table) {
  const struct {
    const char* extension;
    const char* family;
  } cases[] = {{"M2TS", "mpegts"}, {"ts", "mpegts"}, {"mts", "mpegts"}, {"m2t", "mpegts"},
               {"MPEG", "mpg"},    {"wma", "wmv"},   {"ASF", "wmv"},    {"mp4", "mp4"},
               {"MP3", "mp3"},     {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(GetContainerFamily(c.extension), c.family) << c.extension;
}

// One translation case: options in, options expected out, and the context fields afterwards, where
// -1 in qmin and qmax means untouched.
struct HwCase {
  const char* encoder;
  std::vector<std::pair<std::string, std::string>> in;
  std::vector<std::pair<std::string, std::string>> out;  // "" value: must be absent
  int qmin, qmax, globalQuality;
  bool qscale;
};

// For NVENC and AMF, crf becomes a quantizer range from crf - 2 to crf + 3, so 23 gives 21 to 26,
// and the qscale flag is set; for QSV, crf 30 goes into global_quality. The unrecognised preset
// and tune pass through unchanged and add no refs.
TEST(TranslateHwEncoderOptions, Table) {
  const HwCase cases[] = {
      {"h264_nvenc", {{"preset", "slow"}, {"crf", "23"}, {"tune", "zerolatency"}},
       {{"refs", "5"}, {"preset", "medium"}, {"tune", "lossless"}, {"crf", ""}}, 21, 26, 0, true},
      {"hevc_nvenc", {{"preset", "ultrafast"}, {"tune", "film"}},
       {{"refs", "1"}, {"preset", "losslesshp"}, {"tune", "hq"}}, -1, -1, 0, false},
      {"h264_qsv", {{"preset", "placebo"}, {"crf", "30"}},
       {{"refs", "16"}, {"preset", "veryslow"}, {"crf", ""}}, -1, -1, 30, false},
      {"h264_amf", {{"preset", "veryslow"}, {"crf", "20"}},
       {{"refs", "16"}, {"preset", "quality"}}, 18, 23, 0, true},
      {"h264_nvenc", {{"preset", "custom"}, {"tune", "mine"}},
       {{"preset", "custom"}, {"tune", "mine"}, {"refs", ""}}, -1, -1, 0, false},
  };
  for (const HwCase& c : cases) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);  // stand-in when not built
    const ff::CodecContextPtr context(avcodec_alloc_context3(codec));
    ASSERT_NE(context, nullptr);
    // The translation keys on the encoder's name only.
    AVCodec fake = *codec;
    fake.name = c.encoder;
    context->codec = &fake;
    context->qmin = context->qmax = -1;
    ff::Dictionary options;
    for (const auto& [k, v] : c.in) options.Set(k.c_str(), v);

    TranslateHwEncoderOptions(context.get(), options.Address());

    for (const auto& [k, v] : c.out) {
      const AVDictionaryEntry* e = av_dict_get(options.Get(), k.c_str(), nullptr, 0);
      if (v.empty())
        EXPECT_EQ(e, nullptr) << c.encoder << " " << k;
      else
        EXPECT_TRUE(e && v == e->value) << c.encoder << " " << k;
    }
    EXPECT_EQ(context->qmin, c.qmin) << c.encoder;
    EXPECT_EQ(context->qmax, c.qmax) << c.encoder;
    EXPECT_EQ(context->global_quality, c.globalQuality) << c.encoder;
    EXPECT_EQ((context->flags & AV_CODEC_FLAG_QSCALE) != 0, c.qscale) << c.encoder;
    // fake is destroyed before context is, so the pointer to it must not stay behind.
    context->codec = codec;  // the context is freed with its real codec
  }
}

}  // namespace
