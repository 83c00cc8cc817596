#include "tests/support/test_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace testsupport {
namespace {

// What a program's main sets for its display before any thread starts
// (GtkBackend::SetDisplayEnvironment), set here while the process loads.
[[maybe_unused]] const bool g_displayEnvironment = [] {
  setenv("GDK_GL", "disable", 0);
  return true;
}();

pid_t g_xvfb = 0;

void StopXvfb() {
  if (g_xvfb > 0) {
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    g_xvfb = 0;
  }
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::filesystem::path candidate = std::filesystem::path(all.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// A private Xvfb with one screen of that size that dies with this process
// (also when it crashes); its display name, and its process in `started`.
// `without`: an extension it does not offer, or "".
std::string StartXvfb(const std::string& size, pid_t* started, const std::string& without = {}) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) return {};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    if (without.empty())
      execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", size.c_str(), "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
    else
      execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", size.c_str(), "-nolisten", "tcp", "-noreset",
            "-extension", without.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return {};
  }
  *started = pid;
  return ":" + number.substr(0, number.find('\n'));
}

}  // namespace

PrivateXServer::PrivateXServer(int width, int height, const std::string& without) {
  display_ = StartXvfb(std::to_string(width) + "x" + std::to_string(height) + "x24", &pid_, without);
}

PrivateXServer::~PrivateXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string EnsureTestDisplay() {
  static std::mutex mu;
  static bool done = false;
  static std::string display;
  std::lock_guard lock(mu);
  if (!done) {
    done = true;
    const char* given = std::getenv("DISPLAY");
    if (given && *given) {
      display = given;
    } else {
      display = StartXvfb("1280x800x24", &g_xvfb);
      if (!display.empty()) std::atexit(StopXvfb);
    }
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // No accessibility bridge in tests: it needs a session bus and leaks at exit.
    setenv("NO_AT_BRIDGE", "1", 0);
    // GTK's settings in memory: the desktop's settings service needs a session bus too.
    setenv("GSETTINGS_BACKEND", "memory", 0);
  }
  return display;
}

}  // namespace testsupport
