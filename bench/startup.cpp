// The real program on an X display with the test audio server: time from
// its start to its first painted main window (median of the runs), from a
// stop to the finalised file (the recorded-file list shown with the file in
// place), and the peak resident memory while it records a tone played into
// the virtual microphone. The program runs in a fresh home of its own.
//   DISPLAY=... PULSE_SERVER=... bench/startup [PROGRAM] [RUNS=5] [SECONDS=10]
// Recording is started and stopped with the default hot key (Ctrl+F2).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Quillmark Voice Recorder";
constexpr const char* kListTitle = "Recordings";  // the list window, in English

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit, std::chrono::milliseconds step) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(step);
  }
  return false;
}

pid_t Spawn(std::vector<std::string> args, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class XDisplay {
 public:
  XDisplay() : d_(XOpenDisplay(nullptr)) {}
  ~XDisplay() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  // A viewable top-level window with that title, or 0.
  Window Find(const char* title) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &n)) return 0;
    const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False), netName = XInternAtom(d_, "_NET_WM_NAME", False);
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(d_, children[i], &attrs) || attrs.map_state != IsViewable) continue;
      Atom type;
      int format;
      unsigned long count, rest;
      unsigned char* value = nullptr;
      if (XGetWindowProperty(d_, children[i], netName, 0, 256, False, utf8, &type, &format, &count, &rest, &value) ==
              Success &&
          value) {
        if (std::strcmp(reinterpret_cast<char*>(value), title) == 0) found = children[i];
        XFree(value);
      }
    }
    if (children) XFree(children);
    return found;
  }

  // Whether the window shows more than a blank background: several colours
  // on a grid over its area.
  bool Painted(Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d_, w, &attrs) || attrs.width < 8 || attrs.height < 8) return false;
    XImage* image = XGetImage(d_, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!image) return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < attrs.height; y += 7)
      for (int x = 0; x < attrs.width; x += 7) colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size() >= 4;
  }

 private:
  Display* d_;
};

long StatusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

bool HasFileBelow(const fs::path& folder, bool nonEmpty) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && (!nonEmpty || it->file_size() > 0)) return true;
  return false;
}

// A fresh home for one program run.
fs::path FreshHome(const fs::path& root, int run) {
  fs::path top = root / ("run" + std::to_string(run));
  const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  const char* dirs[] = {"home", "data", "config", "runtime"};
  for (int i = 0; i < 4; ++i) {
    fs::create_directories(top / dirs[i]);
    fs::permissions(top / dirs[i], fs::perms::owner_all);
    setenv(names[i], (top / dirs[i]).c_str(), 1);
  }
  return top;
}

void Key(const char* keys) {
  std::string cmd = std::string("xdotool key ") + keys;
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "startup: xdotool failed\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program =
      argc > 1 ? argv[1] : std::string(RECORDER_SOURCE_DIR) + "/build-release/ui/shell/quillmark-recorder";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int seconds = argc > 3 ? std::max(2, std::atoi(argv[3])) : 10;
  if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr,
                 "startup: needs an X display and the test audio server: start Xvfb and "
                 "scripts/test-audio-server start, then set DISPLAY and PULSE_SERVER\n");
    return 2;
  }
  XDisplay x;
  if (!x.ok() || access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "startup: no display or no program at %s\n", program.c_str());
    return 2;
  }
  char pattern[] = "/tmp/quillmark-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path root = pattern;

  std::vector<double> starts;
  for (int run = 0; run < runs; ++run) {
    const fs::path top = FreshHome(root, run);
    const auto t0 = Clock::now();
    pid_t pid = Spawn({program}, top / "program.log");
    Window w = 0;
    if (!pid || !WaitFor([&] { return (w = x.Find(kTitle)) && x.Painted(w); }, std::chrono::seconds(60),
                         std::chrono::milliseconds(2))) {
      std::fprintf(stderr, "startup: no painted main window (see %s)\n", (top / "program.log").c_str());
      if (pid) kill(pid, SIGKILL);
      return 1;
    }
    starts.push_back(Ms(Clock::now() - t0));
    if (run + 1 < runs) {
      kill(pid, SIGTERM);
      WaitExit(pid);
      continue;
    }

    // The last run records.
    const fs::path output = top / "home" / "Desktop";
    const fs::path tone = root / "tone.wav";
    std::system(("sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth " + std::to_string(seconds + 2) +
                 " sine 1000 vol 0.5")
                    .c_str());
    pid_t player = Spawn({"paplay", "-d", "micsink", tone.string()}, root / "paplay.log");
    Key("ctrl+F2");
    if (!WaitFor([&] { return HasFileBelow(output, false); }, std::chrono::seconds(30),
                 std::chrono::milliseconds(10))) {
      std::fprintf(stderr, "startup: the hot key started no recording (see %s)\n", (top / "program.log").c_str());
      kill(pid, SIGKILL);
      return 1;
    }
    long peakRssKb = 0, peakAnonKb = 0;  // all resident pages; the private heap and stacks of them
    const auto recordEnd = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < recordEnd) {
      peakRssKb = std::max(peakRssKb, StatusKb(pid, "VmHWM:"));
      peakAnonKb = std::max(peakAnonKb, StatusKb(pid, "RssAnon:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto stop = Clock::now();
    Key("ctrl+F2");
    const bool finalised = WaitFor([&] { return x.Find(kListTitle) != 0 && HasFileBelow(output, true); },
                                   std::chrono::seconds(60), std::chrono::milliseconds(2));
    const double stopMs = Ms(Clock::now() - stop);
    peakRssKb = std::max(peakRssKb, StatusKb(pid, "VmHWM:"));
    kill(pid, SIGTERM);
    const int code = WaitExit(pid);
    if (player) {
      kill(player, SIGTERM);
      WaitExit(player);
    }

    std::sort(starts.begin(), starts.end());
    std::printf("start to first painted main window: median %.0f ms (min %.0f, max %.0f, %d runs)\n",
                starts[starts.size() / 2], starts.front(), starts.back(), runs);
    if (finalised) std::printf("stop to finalised file: %.0f ms\n", stopMs);
    else std::printf("stop to finalised file: no file list within 60 s\n");
    std::printf("peak RSS while recording %d s: %.1f MiB (anonymous memory at most %.1f MiB, the rest mapped "
                "library and font files)\n",
                seconds, peakRssKb / 1024.0, peakAnonKb / 1024.0);
    std::printf("exit code after SIGTERM: %d\n", code);
    fs::remove_all(root);
    return finalised && code == 0 ? 0 : 1;
  }
  return 1;
}
