#include "audio/ff_mp4_rewrite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/ffmpeg/ff_ptr.h"
#include "tests/support/media_decode.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

using Input = ff::InputPtr;

Input OpenInput(const fs::path& path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  Input in(raw);
  if (avformat_find_stream_info(in.get(), nullptr) < 0 || in->nb_streams < 1) return nullptr;
  return in;
}

// Each packet of the first stream: pts in seconds (so that files of other
// time bases compare) and bytes. Durations are left out: the demuxer trims
// the first and last by each file's own form of the edit list.
using Packets = std::vector<std::pair<double, std::string>>;

Packets PacketsOf(const fs::path& path) {
  Packets out;
  Input in = OpenInput(path);
  if (!in) return out;
  const AVRational tb = in->streams[0]->time_base;
  ff::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(in.get(), packet.get()) >= 0) {
    if (packet->stream_index == 0) {
      out.emplace_back(static_cast<double>(packet->pts) * av_q2d(tb),
                       std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size)));
    }
    av_packet_unref(packet.get());
  }
  return out;
}

// A fragmented M4A of four seconds, as a recording leaves it while it runs.
fs::path MakeFragmented(const fs::path& dir) {
  const fs::path path = dir / "take 1.m4a";
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=4 -c:a aac -b:a 96k "
      "-metadata title=Take -movflags +frag_keyframe+delay_moov -frag_duration 250000 '" +
      path.string() + "'";
  return std::system(command.c_str()) == 0 ? path : fs::path();
}

size_t FilesIn(const fs::path& dir) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) n += entry.is_regular_file();
  return n;
}

}  // namespace

TEST(Mp4Rewrite, FragmentsBecomeOneIndexedFileOfTheSamePackets) {
  TempDir dir;
  const fs::path path = MakeFragmented(dir.path());
  ASSERT_FALSE(path.empty());
  const Packets before = PacketsOf(path);
  ASSERT_GT(before.size(), 100u);
  ASSERT_NE(std::string::npos, ReadFileBytes(path).find("moof"));

  Input recorded = OpenInput(path);
  ASSERT_TRUE(recorded);
  std::wstring cause;
  ASSERT_EQ(0, RewriteFragmentedMp4(path.string(), av_guess_format("ipod", nullptr, nullptr), recorded->streams[0],
                                    recorded->metadata, 0, {}, cause))
      << std::string(cause.begin(), cause.end());

  EXPECT_TRUE(PacketsOf(path) == before);
  const std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string::npos, bytes.find("moof"));
  EXPECT_NE(std::string::npos, bytes.find("stco"));
  EXPECT_LT(bytes.find("mdat"), bytes.find("moov"));
  const auto decoded = testsupport::DecodeAudioFile(path);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ("Take", decoded.Tag("title"));
  EXPECT_EQ(1u, FilesIn(dir.path()));
}

// The fragmented file stays as it was, and nothing is left beside it, when
// it cannot be read back or the new file cannot be written.
TEST(Mp4Rewrite, AFailedRewriteKeepsTheFragmentedFile) {
  TempDir dir;
  const fs::path path = MakeFragmented(dir.path());
  ASSERT_FALSE(path.empty());
  Input recorded = OpenInput(path);
  ASSERT_TRUE(recorded);
  const std::string original = ReadFileBytes(path);
  const AVOutputFormat* ipod = av_guess_format("ipod", nullptr, nullptr);

  std::wstring cause;
  const CqFFOutputIO::WriteFn fullDisk = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(AVERROR(ENOSPC),
            RewriteFragmentedMp4(path.string(), ipod, recorded->streams[0], nullptr, 0, fullDisk, cause));
  EXPECT_FALSE(cause.empty());
  EXPECT_EQ(original, ReadFileBytes(path));
  EXPECT_EQ(1u, FilesIn(dir.path()));

  const fs::path broken = dir / "broken.m4a";
  testsupport::WriteFileBytes(broken, original.substr(0, 40));
  cause.clear();
  EXPECT_LT(RewriteFragmentedMp4(broken.string(), ipod, recorded->streams[0], nullptr, 0, {}, cause), 0);
  EXPECT_FALSE(cause.empty());
  EXPECT_EQ(original.substr(0, 40), ReadFileBytes(broken));
  EXPECT_EQ(2u, FilesIn(dir.path()));
}
