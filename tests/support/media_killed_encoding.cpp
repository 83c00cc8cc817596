#include "tests/support/killed_encoding.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/media_decode.h"

extern char** environ;

namespace testsupport {

bool EncodeAndKill(const std::string& extension, const std::filesystem::path& path, double moreSeconds) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = ENCODE_CHILD, format = extension, target = path.string();
  char* argv[] = {program.data(), format.data(), target.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  // "writing" once a second of audio went to the encoder; a loaded machine
  // may take long to start a sanitizer build.
  bool writing = false;
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (pid > 0 && !writing && std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') writing = line == "writing";
    else line += c;
  }
  close(fds[0]);
  if (pid <= 0) return false;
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
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return writing;
}

}  // namespace testsupport
