// What the output-format panel offers, kept between starts: FFmpeg's own
// answers, read back only while FFmpeg's library files are the ones they
// came from, and read without opening FFmpeg.
#include "audio/encoder_offers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>

#include "audio/format_catalog.h"
#include "platform/ffmpeg/encoder_caps.h"
#include "platform/ffmpeg/ffmpeg_libraries.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& file) { return testsupport::ReadFileBytes(file); }

void Put(const fs::path& file, const std::string& text) {
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The first library line with its field `index` (0 device, 1 inode, 2 size,
// 3 and 4 time, 5 path) replaced.
std::string WithLibraryField(std::string text, int index, const std::string& value) {
  const size_t line = text.find("\nlibrary ") + 1;
  size_t at = line + std::string("library ").size();
  for (int i = 0; i < index; ++i) at = text.find(' ', at) + 1;
  const size_t end = index == 5 ? text.find('\n', at) : text.find(' ', at);
  return text.replace(at, end - at, value);
}

// Runs `work` in a child process, so that this one opens nothing it opens.
bool InChild(const std::function<bool()>& work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(EncoderOffers, KeptOffersAreFfmpegsAnswersForEveryWritableFormat) {
  testsupport::TempDir dir;
  const CEncoderOffers offers = CEncoderOffers::FromFfmpeg();
  for (const CFileTypeInfo& row : g_fileTypeTable) {
    const char* name = GetEncoderNameByType(row.id);
    SCOPED_TRACE(row.id);
    if (!name) {
      EXPECT_FALSE(offers.Of(row.id).available);
      continue;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    EXPECT_EQ(offers.Of(row.id).available, encoder != nullptr);
    EXPECT_EQ(offers.Of(row.id).rates, GetSupportedSampleRates(encoder));
    EXPECT_EQ(offers.Of(row.id).channels, GetSupportedChannels(encoder));
  }
  EXPECT_EQ(offers.Of(FILE_TYPE_AMR).rates, std::vector<int>{8000});
  EXPECT_EQ(offers.Of(FILE_TYPE_AMR).channels, std::vector<int>{1});

  const fs::path file = dir / "folder" / "ffmpeg-encoders.txt";
  ASSERT_TRUE(offers.Write(file));
  CEncoderOffers kept;
  ASSERT_TRUE(CEncoderOffers::Read(file, &kept)) << Text(file);
  EXPECT_EQ(kept, offers);
}

// The text with its last ("sum") line made anew for what precedes it, as
// the program writes it: FNV-1a, 64 bits.
std::string Resummed(std::string text) {
  text.erase(text.rfind("sum "));
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(hash));
  return text + "sum " + sum + "\n";
}

TEST(EncoderOffers, AnotherFfmpegOrADamagedFileIsNoAnswer) {
  testsupport::TempDir dir;
  const fs::path file = dir / "ffmpeg-encoders.txt";
  ASSERT_TRUE(CEncoderOffers::FromFfmpeg().Write(file));
  const std::string good = Text(file);
  ASSERT_NE(good.find("\nlibrary "), std::string::npos) << good;
  ASSERT_NE(good.find("\nencoder libmp3lame 1 "), std::string::npos) << good;
  ASSERT_EQ(Resummed(good), good);

  const auto edit = [](const char* pattern, const char* by) {
    return [=](std::string t) { return std::regex_replace(t, std::regex(pattern), by); };
  };
  const struct {
    const char* what;
    std::function<std::string(std::string)> change;
    bool resummed;  // the sum is right for the changed text: its contents must refuse it
  } cases[] = {
      // A library file replaced by an update: its size (or time, or inode) differs.
      {"another library build", [](std::string t) { return WithLibraryField(t, 2, "1"); }, true},
      {"a library that is gone", [](std::string t) { return WithLibraryField(t, 5, "/nowhere/libavcodec.so.59"); }, true},
      {"another major version", edit("\nversions \\d+", "\nversions 1"), true},
      {"another loader search path", edit("\nsearch [^\n]*", "\nsearch /opt/other-ffmpeg/lib"), true},
      {"no versions", edit("\nversions [^\n]*", ""), true},
      {"an encoder missing", edit("encoder libmp3lame[^\n]*\n", ""), true},
      {"a rate that is no number", edit("(encoder libmp3lame 1 )\\d+", "$1x"), true},
      {"a line of another kind", [](std::string t) { return t.insert(t.find("\nencoder") + 1, "colour blue\n"); }, true},
      {"another header", [](std::string t) { return "x" + t; }, true},
      // Damage that leaves every line readable: only the sum tells.
      {"an encoder that vanished", edit("encoder libmp3lame 1 ", "encoder libmp3lame 0 "), false},
      {"a rate cut short", edit("(encoder libmp3lame 1 [0-9,]*4410)0", "$1"), false},
      {"cut off before the sum", [](std::string t) { return t.erase(t.rfind("sum ")); }, false},
      {"cut off in the sum", [](std::string t) { return t.erase(t.size() - 4); }, false},
      {"empty", [](std::string) { return std::string(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = c.change(good);
    if (c.resummed) changed = Resummed(changed);
    ASSERT_NE(changed, good);
    Put(file, changed);
    CEncoderOffers kept;
    EXPECT_FALSE(CEncoderOffers::Read(file, &kept)) << changed;
  }
  CEncoderOffers kept;
  EXPECT_FALSE(CEncoderOffers::Read(dir / "missing.txt", &kept));
}

TEST(EncoderOffers, AStartWithKeptOffersOpensNoFfmpeg) {
  if (FfmpegLibrariesLoaded()) GTEST_SKIP() << "an earlier test of this process opened FFmpeg";
  testsupport::IsolatedEnvironment env;
  const fs::path file = GetEncoderOffersPath();
  ASSERT_TRUE(InChild([&] { return CEncoderOffers::FromFfmpeg().Write(file); }));
  ASSERT_FALSE(FfmpegLibrariesLoaded());
  const CEncoderOffers& offers = GetEncoderOffers();
  EXPECT_FALSE(FfmpegLibrariesLoaded());
  EXPECT_TRUE(offers.Of(FILE_TYPE_MP3).available);
  EXPECT_EQ(offers.Of(FILE_TYPE_WAV).rates.size(), 12u);
}

TEST(EncoderOffers, WithoutWholeKeptOffersFfmpegIsAskedAndItsAnswersKeptAnew) {
  testsupport::IsolatedEnvironment env;
  const fs::path file = GetEncoderOffersPath();
  for (const char* kept : {"", "ffmpeg-encoders 2\nencoder libmp3lame 1 4", "\x7f\x45\x4c\x46\x02\x01"}) {
    SCOPED_TRACE(kept);
    fs::remove(file);
    if (*kept) {
      fs::create_directories(file.parent_path());
      Put(file, kept);
    }
    // In a child: a process makes its offers once.
    EXPECT_TRUE(InChild([&] {
      const CEncoderOffers& offers = GetEncoderOffers();
      CEncoderOffers read;
      return FfmpegLibrariesLoaded() && CEncoderOffers::Read(file, &read) && read == offers &&
             offers == CEncoderOffers::FromFfmpeg() && offers.Of(FILE_TYPE_MP3).available;
    })) << Text(file);
  }
}

}  // namespace
