#include "tests/support/killed_encoding.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/media_decode.h"

extern char** environ;

namespace testsupport {

namespace {

// The encoder child, its standard output a pipe whose reading end `out` gets.
pid_t SpawnEncoder(const std::string& extension, const std::filesystem::path& path, bool headerOnly, int* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = ENCODE_CHILD, format = extension, target = path.string(), mode = "header";
  std::vector<char*> argv = {program.data(), format.data(), target.data()};
  if (headerOnly) argv.push_back(mode.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    return -1;
  }
  *out = fds[0];
  return pid;
}

// Whether the child wrote `expected` as a line of its own; a loaded machine
// may take long to start a sanitizer build.
bool AwaitLine(int fd, const std::string& expected) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) return false;
    if (c != '\n') {
      line += c;
    } else if (line == expected) {
      return true;
    } else {
      line.clear();
    }
  }
  return false;
}

void Kill(pid_t pid, int fd) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fd);
}

}  // namespace

bool EncodeAndKill(const std::string& extension, const std::filesystem::path& path, double moreSeconds) {
  int fd = -1;
  const pid_t pid = SpawnEncoder(extension, path, false, &fd);
  if (pid <= 0) return false;
  // "writing" once a second of audio went to the encoder.
  bool writing = AwaitLine(fd, "writing");
  // The encoder has had a second of audio; the file holds it once a flush
  // has written it, which a loaded machine may keep the child from.
  const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (writing) {
    const DecodedAudio sofar = DecodeAudioFile(path);
    if (sofar.ok() && sofar.duration() >= 1.0) break;
    if (std::chrono::steady_clock::now() > held) writing = false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (writing) std::this_thread::sleep_for(std::chrono::duration<double>(moreSeconds));
  Kill(pid, fd);
  return writing;
}

bool EncodeAndKillBeforeAudio(const std::string& extension, const std::filesystem::path& path) {
  int fd = -1;
  const pid_t pid = SpawnEncoder(extension, path, true, &fd);
  if (pid <= 0) return false;
  const bool header = AwaitLine(fd, "header");
  Kill(pid, fd);
  return header;
}

}  // namespace testsupport
