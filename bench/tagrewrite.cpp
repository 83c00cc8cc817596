// Rewrites the tags of a 60-minute MP3 by stream copy through the conversion
// engine and times it against `ffmpeg -i in.mp3 -c copy -metadata title=x
// out.mp3` in the same run. Usage: tagrewrite [minutes] [work folder]
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/convert_context.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool Ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tagrewrite-bench";
  fs::create_directories(dir);
  const fs::path in = dir / "long.mp3";
  if (!fs::exists(in)) {
    std::printf("making %d minutes of MP3...\n", minutes);
    if (!Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(minutes * 60),
                 "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k", "-metadata", "title=old",
                 in.string()})) {
      std::fprintf(stderr, "ffmpeg failed to make the input\n");
      return 1;
    }
  }
  const fs::path viaTool = dir / "tool.mp3", viaEngine = dir / "engine.mp3";
  bool toolOk = false;
  int engineResult = -1;
  // Warm the page cache once so that neither side pays for the first read.
  Ffmpeg({"-i", in.string(), "-c", "copy", "-f", "null", "-"});
  const double tool = Seconds([&] {
    toolOk = Ffmpeg({"-i", in.string(), "-c", "copy", "-metadata", "title=x", viaTool.string()});
  });
  const double engine = Seconds([&] {
    MCConvertParams job;
    job.tags.SetFormatNames("mp3");
    job.tags.tags[L"TITLE"] = L"x";
    MCConvertContext context;
    engineResult = context.Run(in.string(), viaEngine.string(), job);
  });
  if (!toolOk || engineResult != 0) {
    std::fprintf(stderr, "a rewrite failed (tool %d, engine %d)\n", toolOk, engineResult);
    return 1;
  }
  std::printf("ffmpeg copy:  %.3f s\nengine copy:  %.3f s\nratio:        %.2f (bar: 1.5)\n", tool,
              engine, engine / tool);
  return engine / tool <= 1.5 ? 0 : 2;
}
