#include "tests/convert/media_maker.h"

#include <spawn.h>
#include <sys/wait.h>


extern char** environ;

namespace converttest {

bool RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeTone(const std::filesystem::path& path, double seconds,
              const std::vector<std::string>& extra, int rate, int channels) {
  std::vector<std::string> args = {
      "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
      "-ac", std::to_string(channels)};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path.string());
  return RunFfmpeg(args);
}

}  // namespace converttest
