#include "audio/ff_length_repair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/arg_output.h"
#include "audio/ff_file_encode.h"
#include "audio/format_catalog.h"
#include "foundation/text_codec.h"
#include "tests/support/killed_encoding.h"
#include "tests/support/media_decode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const fs::path& p) { return Utf8ToUnicodeStr(p.string()); }

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

timespec ModifiedAt(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mtim;
}

// `seconds` of silence, encoded and finished normally.
void EncodeWhole(const std::string& extension, const fs::path& path, double seconds) {
  CArgOutput args;
  args.formatId = GetFileTypeByExt(Utf8ToUnicodeStr(extension)).id;
  const CFileTypeInfo type = GetFileTypeById(args.formatId);
  ASSERT_FALSE(type.audioOutputs.empty());
  const CAudioFormatEntry& entry = type.audioOutputs.front();
  args.quality = entry.options.at(entry.defaultIndex).value;
  CqFFFileEncode encoder;
  SetEncoderArgs(encoder, args);
  int64_t written = 0;
  ASSERT_EQ(encoder.Encode(Wide(path),
                           [&](AVStream*, AVCodecContext* ctx, AVFrame* frame) {
                             if (written >= static_cast<int64_t>(seconds * ctx->sample_rate)) return ENCODE_FILL_FINISH;
                             frame->pts = written;
                             written += frame->nb_samples;
                             return ENCODE_FILL_FRAME;
                           }),
            0);
}

}  // namespace

// Each format as a kill leaves it: those that keep their length in a header
// tell what their audio holds once repaired, and lose none of it; the others
// stay byte for byte as they were. The file keeps its time, and nothing of
// the repair stays beside it.
TEST(LengthRepair, AKilledRecordingTellsTheLengthItsAudioHas) {
  struct Case {
    const char* extension;
    bool headerKeepsLength;
  };
  const Case cases[] = {{"wav", true}, {"aiff", true}, {"au", true},  {"flac", true}, {"wma", true},
                        {"m4a", true}, {"m4r", true},  {"mp3", false}, {"ogg", false}, {"aac", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    testsupport::TempDir dir;
    const fs::path file = dir / (std::string("cut.") + c.extension);
    ASSERT_TRUE(testsupport::EncodeAndKill(c.extension, file));
    const std::string before = testsupport::ReadFileBytes(file);
    const testsupport::DecodedAudio cut = testsupport::DecodeAudioFile(file);
    ASSERT_TRUE(cut.ok()) << cut.error;
    const timespec modified = ModifiedAt(file);

    const CLengthRepair repair = RepairRecordingLength(Wide(file));
    SCOPED_TRACE(UnicodeToUtf8Str(repair.detail));
    const testsupport::DecodedAudio after = testsupport::DecodeAudioFile(file);
    ASSERT_TRUE(after.ok()) << after.error;
    if (c.headerKeepsLength) {
      // A WAV or AIFF header is kept current while recording: the kill may
      // have come just after it was written.
      EXPECT_NE(repair.outcome, CLengthRepair::kFailed);
      EXPECT_NEAR(after.containerDuration, after.duration(), 0.05);
      EXPECT_GE(after.duration(), cut.duration() - 0.05);  // nothing of the audio lost
      EXPECT_GT(after.duration(), 1.0);
    } else {
      EXPECT_EQ(repair.outcome, CLengthRepair::kUnchanged);
      EXPECT_TRUE(testsupport::ReadFileBytes(file) == before);
    }
    const timespec kept = ModifiedAt(file);
    EXPECT_EQ(kept.tv_sec, modified.tv_sec);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{file.filename().string()});
  }
  // The formats whose header knows nothing of the length until the end are
  // always repaired.
  for (const char* extension : {"flac", "wma", "m4a"}) {
    SCOPED_TRACE(extension);
    testsupport::TempDir dir;
    const fs::path file = dir / (std::string("cut.") + extension);
    ASSERT_TRUE(testsupport::EncodeAndKill(extension, file));
    const CLengthRepair repair = RepairRecordingLength(Wide(file));
    EXPECT_EQ(repair.outcome, CLengthRepair::kRepaired) << UnicodeToUtf8Str(repair.detail);
  }
}

// A recording that ended normally, and a cut one whose repair cannot be
// made or checked, stay byte-identical.
TEST(LengthRepair, WholeFilesAndRepairsThatFailLeaveTheFileAsItWas) {
  for (const char* extension : {"wav", "aiff", "flac", "wma", "m4a"}) {
    SCOPED_TRACE(extension);
    testsupport::TempDir dir;
    const fs::path file = dir / (std::string("whole.") + extension);
    EncodeWhole(extension, file, 1.5);
    const std::string bytes = testsupport::ReadFileBytes(file);
    const CLengthRepair repair = RepairRecordingLength(Wide(file));
    EXPECT_EQ(repair.outcome, CLengthRepair::kUnchanged) << UnicodeToUtf8Str(repair.detail);
    EXPECT_TRUE(testsupport::ReadFileBytes(file) == bytes);
  }

  testsupport::TempDir dir;
  struct Broken {
    const char* name;
    std::string bytes;
  };
  // A cut WMA holding its header only, a FLAC whose frames are garbage.
  const fs::path cut = dir / "cut.wma";
  ASSERT_TRUE(testsupport::EncodeAndKill("wma", cut));
  std::string header = testsupport::ReadFileBytes(cut);
  header.resize(std::min<size_t>(header.size(), 400));
  std::string flac = "fLaC" + std::string("\x80\x00\x00\x22", 4) + std::string(34, '\x01') + std::string(3000, '\x5A');
  const Broken broken[] = {{"header only.wma", header}, {"garbage frames.flac", flac}};
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.name);
    const fs::path file = dir / b.name;
    testsupport::WriteFileBytes(file, b.bytes);
    const CLengthRepair repair = RepairRecordingLength(Wide(file));
    EXPECT_NE(repair.outcome, CLengthRepair::kRepaired) << UnicodeToUtf8Str(repair.detail);
    EXPECT_TRUE(testsupport::ReadFileBytes(file) == b.bytes);
    EXPECT_FALSE(fs::exists(fs::path(UnicodeToUtf8Str(LengthRepairTempPath(Wide(file))))));
  }
}
