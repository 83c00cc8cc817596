/*
 * Runs the ffmpeg and ffprobe tools as child processes and makes small media files with them.
 * Arguments go straight to the child as an array, so paths and tags need no quoting. RunFfmpeg is
 * the base that MakeTone builds on, RunFfprobe adds a pipe to collect the output, and
 * SetPngPixelAspect edits a finished file's bytes without a child. Failures are reported through
 * the bool result, and no state is kept between calls.
 */
#include "tests/convert/media_maker.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern "C" {
#include <libavutil/crc.h>
}

extern char** environ;

namespace converttest {

bool RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in all, which must not change or go away until the child has
  // been started.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal counts as a failure, just like a non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunFfprobe(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> all = {"ffprobe", "-hide_banner", "-loglevel", "error"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, "ffprobe", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to close its copy of the write end, or the read loop below would never see the
  // end of the output. Reading comes before waitpid, because a child that fills the pipe would
  // block while the parent waits for it.
  close(pipeFds[1]);
  out->clear();
  char buffer[4096];
  ssize_t n = 0;
  while (started && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  if (!started || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeTone(const std::filesystem::path& path, double seconds,
              const std::vector<std::string>& extra, int rate, int channels) {
  std::vector<std::string> args = {
      "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
      "-ac", std::to_string(channels)};
  // The extra options follow the default channel count, so a later "-ac" among them overrides it.
  // The path comes last because ffmpeg applies output options to the file named after them.
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path.string());
  return RunFfmpeg(args);
}

bool SetPngPixelAspect(const std::filesystem::path& path, uint32_t num, uint32_t den) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Length (9), type, X and Y pixels per unit, unit, CRC of type and data.
  const size_t type = bytes.find("pHYs");
  // Counted from the type field, the chunk needs 4 bytes of type, 9 of data and 4 of CRC, 17 in
  // all, with its length in the 4 bytes before.
  if (type == std::string::npos || type < 4 || type + 17 > bytes.size()) return false;
  // PNG stores numbers with the highest byte first.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put(type + 4, num);
  put(type + 8, den);
  // The CRC covers the 4 type bytes and 9 data bytes. It has to be renewed, since readers may
  // reject a chunk whose CRC does not match.
  const uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), UINT32_MAX,
                              reinterpret_cast<const uint8_t*>(bytes.data() + type), 13) ^ UINT32_MAX;
  put(type + 13, crc);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here lets a failed write reach the caller, which the destructor could not report.
  return static_cast<bool>(out.flush());
}

}  // namespace converttest
