/*
 * Runs weston as a child process inside a temporary folder that serves as its runtime folder, home
 * and working directory. The constructor finds the program, starts it and waits for its socket to
 * appear there; the destructor ends it before the folder is removed. Clients reach it through that
 * socket, either with an environment list made for a child or by changing this process's own
 * variables. A screenshot is one more child, run in the same folder, whose PNG is then looked up.
 */
#include "tests/support/wayland_compositor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* kSocket = "wl-test";

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // With `<=` an empty entry after a trailing colon is tried too; it yields the bare name, looked
  // up in the current folder.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Runs `argv` in `folder` with `env`, its output to /dev/null; its pid.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& folder) {
  std::vector<char*> args, envp;
  // posix_spawn wants non-const pointers; they borrow the strings of `argv` and `env`, which
  // outlive the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The folder changes in the child only, so this process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  // posix_spawn returns an error number and searches no PATH, so the first argument must be a
  // path; a failure is passed on as pid 0.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

WestonCompositor::WestonCompositor() {
  const std::string weston = FindProgram("weston");
  if (weston.empty()) return;
  installed_ = true;
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir_.path().string(), "HOME=" + dir_.path().string(),
                                        "PATH=/usr/bin:/bin"};
  pid_ = Start({weston, "--backend=headless-backend.so", "--use-pixman", std::string("--socket=") + kSocket,
                "--width=1280", "--height=800", "--idle-time=0", "--debug"},
               env, dir_.path());
  // At most 2400 waits of 25 ms, one minute in all; a failed start skips the loop.
  for (int i = 0; pid_ > 0 && i < 2400 && !std::filesystem::exists(dir_.path() / kSocket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its shell's panel comes up
}

WestonCompositor::~WestonCompositor() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool WestonCompositor::running() const {
  // With WNOHANG, waitpid gives 0 while the child still runs.
  return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0 && std::filesystem::exists(dir_.path() / kSocket);
}

std::vector<std::string> WestonCompositor::Environment(bool keepX11) const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // Old values are dropped before new ones are added, since a second entry of the same name
    // could be hidden by the first.
    if ((!keepX11 && v.rfind("DISPLAY=", 0) == 0) || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("GDK_BACKEND=", 0) == 0 || v.rfind("NO_AT_BRIDGE=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back(std::string("WAYLAND_DISPLAY=") + kSocket);
  env.push_back("XDG_RUNTIME_DIR=" + dir_.path().string());
  // No accessibility bus here: its bridge would only keep its start-up strings.
  env.push_back("NO_AT_BRIDGE=1");
  return env;
}

void WestonCompositor::UseInThisProcess() const {
  // Changing the environment is not thread-safe, so this must run before other threads read it,
  // and before a toolkit opens its display.
  unsetenv("DISPLAY");
  unsetenv("GDK_BACKEND");
  setenv("WAYLAND_DISPLAY", kSocket, 1);
  setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
}

std::filesystem::path WestonCompositor::Screenshot() const {
  // Earlier pictures go first, so a PNG found after the run can only be the new one.
  for (const auto& f : std::filesystem::directory_iterator(dir_.path()))
    if (f.path().extension() == ".png") std::filesystem::remove(f.path());
  const std::string shooter = FindProgram("weston-screenshooter");
  if (shooter.empty()) return {};
  const pid_t pid = Start({shooter}, Environment(false), dir_.path());
  int status = -1;
  // The order matters: `status` holds an exit status only once waitpid has returned this pid.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  for (const auto& f : std::filesystem::directory_iterator(dir_.path()))
    if (f.path().extension() == ".png") return f.path();
  return {};
}

}  // namespace testsupport
