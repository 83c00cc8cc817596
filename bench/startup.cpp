// The real program on an X display with the test audio server:
// - start: time from its start to its first painted main window and the
//   program's own CPU time up to then, then (after the last start, and three
//   seconds of settling) ten idle seconds: CPU, wake-ups, proportional set
//   size and resident memory (medians of the runs; the CPU time
//   reads the same on a loaded machine, the wall time does not). The first
//   start in a home asks FFmpeg what the format panel offers and keeps the
//   answers; it is shown apart, and the other runs start in homes that hold
//   them, as every later start does;
// - recording with the main window visible: the program's CPU per minute of
//   recording, its peak proportional set size and resident memory, where
//   its resident memory lies at the end of the recording (heap, other
//   anonymous memory, its own file, X shared images, fonts, the libraries
//   the recording opened, the other files), and the time from the stop to
//   the finalised file (the recorded-file list shown with the file in place);
// - the same recording made by record-cli, alternating with the program's,
//   so that each pair sees the same load: its CPU per minute and peak memory,
//   and the ratio of the pair; the X server's CPU meanwhile, where the
//   server is on this machine (what the program's drawing costs it);
// - the start with a recorded-file list of 0, 10,000 and 100,000 rows whose
//   files exist, the sizes taken in turn: the time to the first painted main
//   window and the CPU time up to it, and each size's difference to none.
// Memory is given as PSS, what the process costs the machine (a shared page
// counts once over all the processes that map it), with RSS beside it.
// The bench sees the window through the display's events (its map, then
// its damage) and reads its pixels only after something was drawn, so it
// asks the X server almost nothing while the program starts.
// On a display without a window manager the starts and the recordings run
// twice: as they are, and under openbox when it is installed, as on a
// desktop (the output says which is which).
// The program runs in a fresh home of its own each time; a tone plays into
// the virtual microphone and the virtual speakers while either records, its
// loudness rising and falling two and a half times a second, as speech does:
// the waveforms change with every picture, as they do for a user (a steady
// tone draws the same columns once the window is full of them).
//   DISPLAY=... PULSE_SERVER=... bench/startup [PROGRAM] [RUNS=5] [SECONDS=10] [PAIRS=3]
// Recording is started and stopped with the default hot key (Ctrl+F2), in
// the program's default settings (both sources, MP3 256 kb/s, 44.1 kHz stereo).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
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
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/list_rows.h"
#include "bench/proc_memory.h"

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

void Stop(pid_t pid) {
  if (!pid) return;
  kill(pid, SIGTERM);
  WaitExit(pid);
}

// The bench's own connection to the display. It never polls the server:
// it waits for events (the root's map and property changes, the window's
// damage) and asks for pixels only when something was drawn, so that the
// single-threaded X server spends its time on the program it measures.
class XDisplay {
 public:
  XDisplay() : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    // A window can go between two requests (a program that ends, a
    // tooltip); that is an answer here, not a reason to end the bench.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    root_ = DefaultRootWindow(d_);
    XSelectInput(d_, root_, SubstructureNotifyMask | PropertyChangeMask);
    int error = 0;
    hasDamage_ = XDamageQueryExtension(d_, &damageEvent_, &error);
    hasShm_ = XShmQueryExtension(d_);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
    netName_ = XInternAtom(d_, "_NET_WM_NAME", False);
    netPid_ = XInternAtom(d_, "_NET_WM_PID", False);
    clientList_ = XInternAtom(d_, "_NET_CLIENT_LIST", False);
    wmCheck_ = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
  }
  ~XDisplay() {
    ReleaseShm();
    if (d_) XCloseDisplay(d_);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  bool ok() const { return d_ != nullptr; }
  bool hasDamage() const { return hasDamage_; }

  // The X server's process, or 0 when it is not on this machine: what the
  // program's drawing costs the server counts as well.
  pid_t ServerPid() const {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(ConnectionNumber(d_), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return 0;
    return peer.pid;
  }

  // The name of the window manager on the display (its _NET_WM_NAME), or
  // empty without one.
  std::string WindowManager() {
    const std::vector<unsigned long> check = Property(root_, wmCheck_, XA_WINDOW);
    if (check.empty()) return {};
    const Window w = check[0];
    // A stale property from a manager that ended points to a window that is
    // gone, or one that does not point to itself.
    const std::vector<unsigned long> self = Property(w, wmCheck_, XA_WINDOW);
    if (self.empty() || self[0] != w) return {};
    const std::string name = Title(w);
    return name.empty() ? std::string("unnamed") : name;
  }

  // A viewable top-level window with that title (of process `pid` when it
  // is not 0), or 0. With a window manager the top-level windows are its
  // frames: the clients are those of its _NET_CLIENT_LIST.
  Window Find(const char* title, pid_t pid = 0) {
    std::vector<unsigned long> candidates = Property(root_, clientList_, XA_WINDOW);
    if (candidates.empty()) {
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (XQueryTree(d_, root_, &root, &parent, &children, &n))
        candidates.assign(children, children + n);
      if (children) XFree(children);
    }
    for (const unsigned long w : candidates) {
      if (Title(w) != title) continue;
      if (pid) {
        const std::vector<unsigned long> owner = Property(w, netPid_, XA_CARDINAL);
        if (owner.empty() || static_cast<pid_t>(owner[0]) != pid) continue;
      }
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(d_, w, &attrs)) continue;
      if (attrs.map_state == IsViewable) return w;
      // Its own map wakes the wait below, inside a frame as well.
      XSelectInput(d_, w, StructureNotifyMask);
    }
    return 0;
  }

  // Waits for the window that Find names: it looks again when a window is
  // mapped or the root's client list changes, and at least every 50 ms (a
  // title set after the map comes with no event to this connection).
  Window WaitWindow(const char* title, pid_t pid, Clock::time_point deadline) {
    for (;;) {
      if (const Window w = Find(title, pid)) return w;
      const auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
      XEvent event;
      while (NextEvent(until, &event) && event.type != MapNotify &&
             !(event.type == PropertyNotify && event.xproperty.atom == clientList_)) {
      }
      if (Clock::now() >= deadline) return Find(title, pid);
    }
  }

  // Waits until the program has drawn on the window and it shows more than
  // a blank background. A new window's area holds what the screen showed
  // there before (on a root without a background, the last run's window),
  // so its pixels count only after a drawing on it: the bench follows the
  // damage of every window made on the root from its creation. `paintedAt`
  // is when the server told of the drawing that did it. Without the DAMAGE
  // extension the window is looked at every 50 ms.
  bool WaitPainted(Window w, Clock::time_point deadline, Clock::time_point* paintedAt) {
    if (!hasDamage_) {
      for (;;) {
        *paintedAt = Clock::now();
        if (Painted(w)) return true;
        if (*paintedAt >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (!damages_.count(w)) {  // made before the bench looked: its pixels are taken as they are
      Follow(w);
      damaged_[w] = Clock::now();
    }
    bool painted = false;
    while (!painted) {
      XEvent event;
      while (!damaged_.count(w))
        if (!NextEvent(deadline, &event)) return false;
      *paintedAt = damaged_[w];
      // Taken back before the pixels are read: a later drawing tells again.
      damaged_.erase(w);
      XDamageSubtract(d_, damages_[w], None, None);
      painted = Painted(w);
    }
    // Drawings after this one cost the server nothing more for the bench.
    XDamageDestroy(d_, damages_[w]);
    damages_.erase(w);
    return true;
  }

  // Takes in what came meanwhile, so that a later wait starts from now.
  void DropEvents() {
    XEvent event;
    while (NextEvent(Clock::now(), &event)) {
    }
  }

 private:
  // The next event, waiting for it until `until`; false without one. The
  // root's new windows are followed, and a window's first damage is noted
  // (the server tells no more until it is taken back).
  bool NextEvent(Clock::time_point until, XEvent* event) {
    for (;;) {
      if (XPending(d_)) {
        XNextEvent(d_, event);
        if (event->type == CreateNotify && event->xcreatewindow.parent == root_ &&
            !event->xcreatewindow.override_redirect) {
          damages_.erase(event->xcreatewindow.window);  // an id used again: the old window is gone
          damaged_.erase(event->xcreatewindow.window);
          Follow(event->xcreatewindow.window);
        } else if (event->type == DestroyNotify) {
          damages_.erase(event->xdestroywindow.window);  // the server ends its damage with it
          damaged_.erase(event->xdestroywindow.window);
        } else if (event->type == damageEvent_ + XDamageNotify) {
          const Window w = reinterpret_cast<XDamageNotifyEvent*>(event)->drawable;
          if (damages_.count(w)) damaged_.emplace(w, Clock::now());
        }
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(d_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left) + 1);
    }
  }

  // Its damage from now on; its end tells when it goes, inside a window
  // manager's frame too.
  void Follow(Window w) {
    if (!hasDamage_ || damages_.count(w)) return;
    XSelectInput(d_, w, StructureNotifyMask);
    damages_[w] = XDamageCreate(d_, w, XDamageReportNonEmpty);
  }

  // A property of 32-bit items (windows, cardinals); empty without it.
  std::vector<unsigned long> Property(Window w, Atom name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, rest;
    unsigned char* value = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(d_, w, name, 0, 4096, False, type, &actual, &format, &count, &rest, &value) == Success &&
        value) {
      if (format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(value);
        items.assign(longs, longs + count);
      }
      XFree(value);
    }
    return items;
  }

  std::string Title(Window w) {
    Atom type;
    int format;
    unsigned long count, rest;
    unsigned char* value = nullptr;
    std::string title;
    if (XGetWindowProperty(d_, w, netName_, 0, 256, False, utf8_, &type, &format, &count, &rest, &value) ==
            Success &&
        value) {
      title.assign(reinterpret_cast<char*>(value), count);
      XFree(value);
    }
    return title;
  }

  // Whether the window shows more than a blank background: several colours
  // on a grid over its area. The pixels come through shared memory where
  // the server offers it, so that they do not cross the socket.
  bool Painted(Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d_, w, &attrs) || attrs.width < 8 || attrs.height < 8) return false;
    XImage* image = nullptr;
    if (hasShm_ && ShmImage(attrs)) {
      if (XShmGetImage(d_, w, shmImage_, 0, 0, AllPlanes)) image = shmImage_;
    } else {
      image = XGetImage(d_, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    }
    if (!image) return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < attrs.height; y += 7)
      for (int x = 0; x < attrs.width; x += 7) colours.insert(XGetPixel(image, x, y));
    if (image != shmImage_) XDestroyImage(image);
    return colours.size() >= 4;
  }

  // A shared image of the window's size and depth, kept from one look to the next.
  bool ShmImage(const XWindowAttributes& attrs) {
    if (shmImage_ && shmImage_->width == attrs.width && shmImage_->height == attrs.height &&
        shmImage_->depth == attrs.depth)
      return true;
    ReleaseShm();
    shmImage_ = XShmCreateImage(d_, attrs.visual, attrs.depth, ZPixmap, nullptr, &shm_, attrs.width, attrs.height);
    if (!shmImage_) return false;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(shmImage_->bytes_per_line) * shmImage_->height,
                        IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
      XDestroyImage(shmImage_);
      shmImage_ = nullptr;
      return false;
    }
    shm_.shmaddr = shmImage_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // goes when both sides detach
    if (shm_.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(d_, &shm_)) {
      if (shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
      shmImage_->data = nullptr;
      XDestroyImage(shmImage_);
      shmImage_ = nullptr;
      return false;
    }
    return true;
  }

  void ReleaseShm() {
    if (!shmImage_) return;
    XShmDetach(d_, &shm_);
    XSync(d_, False);
    shmdt(shm_.shmaddr);
    shmImage_->data = nullptr;
    XDestroyImage(shmImage_);
    shmImage_ = nullptr;
  }

  Display* d_;
  Window root_ = 0;
  bool hasDamage_ = false, hasShm_ = false;
  int damageEvent_ = 0;
  Atom utf8_ = 0, netName_ = 0, netPid_ = 0, clientList_ = 0, wmCheck_ = 0;
  XImage* shmImage_ = nullptr;
  XShmSegmentInfo shm_{};
  std::map<Window, Damage> damages_;               // the windows followed
  std::map<Window, Clock::time_point> damaged_;  // drawn on since the last look, and when
};

// A number of kB from a "Key:   123 kB" line of a /proc file; -1 without it.
long ProcKb(const std::string& file, const char* key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

long StatusKb(pid_t pid, const char* key) { return ProcKb("/proc/" + std::to_string(pid) + "/status", key); }

// The process's CPU time so far (user and system, all its threads, the
// ended ones too), in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {  // field 3 is the state
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Context switches of all the process's live threads so far (how often
// they were woken or preempted), and their time on a processor in seconds,
// to the nanosecond: an idle program uses too few clock ticks to count them.
struct ThreadTotals {
  long long switches = 0;
  double cpuSeconds = 0;
};
ThreadTotals Threads(pid_t pid) {
  ThreadTotals totals;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string status = (task.path() / "status").string();
    totals.switches += std::max(0L, ProcKb(status, "voluntary_ctxt_switches:")) +
                       std::max(0L, ProcKb(status, "nonvoluntary_ctxt_switches:"));
    std::ifstream schedstat(task.path() / "schedstat");
    long long ns = 0;
    if (schedstat >> ns) totals.cpuSeconds += static_cast<double>(ns) / 1e9;
  }
  return totals;
}

struct Idle {
  double corePercent = 0;  // CPU of one core while nothing records
  double wakeUps = 0;      // per second
  MemoryKb memory;
};

// The started program left alone for `seconds`, once the work that follows
// a start (the device watch, the list's existence checks) is done.
Idle MeasureIdle(pid_t pid, int seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Idle idle;
  const ThreadTotals before = Threads(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const ThreadTotals after = Threads(pid);
  idle.corePercent = (after.cpuSeconds - before.cpuSeconds) / elapsed * 100;
  idle.wakeUps = static_cast<double>(after.switches - before.switches) / elapsed;
  idle.memory = ReadMemoryKb(pid);
  return idle;
}

bool HasFileBelow(const fs::path& folder, bool nonEmpty) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && (!nonEmpty || it->file_size() > 0)) return true;
  return false;
}

// The program's kept answers of FFmpeg's encoders, in its data folder.
const fs::path kEncoderOffers = fs::path("RIRirurOdadudez") / "ffmpeg-encoders.txt";

// A fresh home for one program run; with the encoder answers of `seed`
// (a data folder) when given.
fs::path FreshHome(const fs::path& root, const std::string& name, const fs::path& seed = {}) {
  fs::path top = root / name;
  const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  const char* dirs[] = {"home", "data", "config", "runtime"};
  for (int i = 0; i < 4; ++i) {
    fs::create_directories(top / dirs[i]);
    fs::permissions(top / dirs[i], fs::perms::owner_all);
    setenv(names[i], (top / dirs[i]).c_str(), 1);
  }
  std::error_code ec;
  if (!seed.empty()) {
    fs::create_directories((top / "data" / kEncoderOffers).parent_path(), ec);
    fs::copy_file(seed / kEncoderOffers, top / "data" / kEncoderOffers, ec);
  }
  return top;
}

void Key(const char* keys) {
  std::string cmd = std::string("xdotool key ") + keys;
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "startup: xdotool failed\n");
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Start {
  double wallMs = 0;
  double cpuMs = 0;
};

// One start to the first painted main window; the program keeps running.
bool StartProgram(XDisplay& x, const std::string& program, const fs::path& top, pid_t* pid, Start* start) {
  x.DropEvents();
  const auto t0 = Clock::now();
  *pid = Spawn({program}, top / "program.log");
  const auto deadline = t0 + std::chrono::seconds(60);
  const Window w = *pid ? x.WaitWindow(kTitle, *pid, deadline) : 0;
  Clock::time_point paintedAt;
  if (!w || !x.WaitPainted(w, deadline, &paintedAt)) {
    std::fprintf(stderr, "startup: no painted main window (see %s)\n", (top / "program.log").c_str());
    if (*pid) kill(*pid, SIGKILL);
    return false;
  }
  start->wallMs = Ms(paintedAt - t0);
  start->cpuMs = CpuSeconds(*pid) * 1000;
  return true;
}

// The files a process has mapped (libraries, fonts, caches).
std::set<std::string> MappedFiles(pid_t pid) {
  std::set<std::string> files;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos) files.insert(line.substr(slash));
  }
  return files;
}

// Resident memory by what holds it, in kB, from /proc/PID/smaps: the heap,
// the other anonymous memory (thread stacks, malloc's per-thread arenas,
// large allocations), the program's own file, the images shared with the X
// server, fonts, the files mapped since `atStart` (what the recording
// opened: FFmpeg and what it loads, the sound plug-ins) and the other files.
std::vector<std::pair<std::string, long>> ResidentParts(pid_t pid, const std::set<std::string>& atStart) {
  const std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").string();
  const char* names[] = {"heap", "other anonymous", "program", "X shared images", "fonts",
                         "opened since the start", "other files"};
  long kb[7] = {};
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  int part = 1;
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      kb[part] += std::atol(line.c_str() + 4);
      continue;
    }
    const size_t dash = line.find('-');
    if (line.empty() || dash == std::string::npos || dash > 16 || line.find(':') < dash) continue;
    const size_t slash = line.find('/');
    const std::string file = slash == std::string::npos ? std::string() : line.substr(slash);
    if (line.find("[heap]") != std::string::npos) part = 0;
    else if (file.empty()) part = 1;
    else if (file == exe) part = 2;
    else if (file.rfind("/SYSV", 0) == 0) part = 3;
    else if (file.rfind("/usr/share/fonts/", 0) == 0 || file.rfind("/var/cache/fontconfig/", 0) == 0) part = 4;
    else if (!atStart.count(file)) part = 5;
    else part = 6;
  }
  std::vector<std::pair<std::string, long>> parts;
  for (int i = 0; i < 7; ++i) parts.emplace_back(names[i], kb[i]);
  return parts;
}

struct Recording {
  double cpuPerMinute = 0;  // CPU seconds per minute recorded
  double serverCpuPerMinute = -1;  // the X server's meanwhile (-1: not on this machine)
  long peakPssKb = 0;       // resident pages, shared ones divided among their users (sampled)
  long peakRssKb = 0;       // all resident pages (the kernel's high-water mark)
  long peakAnonKb = 0;      // the private heap and stacks of them
  double stopMs = -1;       // the program: stop to the finalised file
  std::vector<std::pair<std::string, long>> parts;  // the program: its resident memory at the end, by part
};

// Samples memory while `pid` records for `seconds`; its CPU over that time.
void Measure(pid_t pid, pid_t server, int seconds, Recording* r) {
  const double cpu0 = CpuSeconds(pid);
  const double server0 = server ? CpuSeconds(server) : -1;
  const auto t0 = Clock::now();
  const auto end = t0 + std::chrono::seconds(seconds);
  int tick = 0;
  while (Clock::now() < end) {
    r->peakRssKb = std::max(r->peakRssKb, StatusKb(pid, "VmHWM:"));
    r->peakAnonKb = std::max(r->peakAnonKb, StatusKb(pid, "RssAnon:"));
    if (tick++ % 4 == 0) r->peakPssKb = std::max(r->peakPssKb, ReadMemoryKb(pid).pss);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const double cpu = CpuSeconds(pid) - cpu0;
  const double minutes = std::chrono::duration<double>(Clock::now() - t0).count() / 60.0;
  r->cpuPerMinute = cpu / minutes;
  if (server0 >= 0) r->serverCpuPerMinute = (CpuSeconds(server) - server0) / minutes;
  r->peakRssKb = std::max(r->peakRssKb, StatusKb(pid, "VmHWM:"));
  r->peakPssKb = std::max(r->peakPssKb, ReadMemoryKb(pid).pss);
}

bool RecordProgram(XDisplay& x, const std::string& program, const fs::path& top, int seconds, Recording* r) {
  pid_t pid = 0;
  Start start;
  if (!StartProgram(x, program, top, &pid, &start)) return false;
  const std::set<std::string> filesAtStart = MappedFiles(pid);
  const fs::path output = top / "home" / "Desktop";
  Key("ctrl+F2");
  if (!WaitFor([&] { return HasFileBelow(output, false); }, std::chrono::seconds(30),
               std::chrono::milliseconds(10))) {
    std::fprintf(stderr, "startup: the hot key started no recording (see %s)\n", (top / "program.log").c_str());
    kill(pid, SIGKILL);
    return false;
  }
  Measure(pid, x.ServerPid(), seconds, r);
  r->parts = ResidentParts(pid, filesAtStart);
  const auto stop = Clock::now();
  Key("ctrl+F2");
  const bool finalised = x.WaitWindow(kListTitle, pid, stop + std::chrono::seconds(60)) &&
                         WaitFor([&] { return HasFileBelow(output, true); }, std::chrono::seconds(60),
                                 std::chrono::milliseconds(2));
  if (finalised) r->stopMs = Ms(Clock::now() - stop);
  r->peakRssKb = std::max(r->peakRssKb, StatusKb(pid, "VmHWM:"));
  kill(pid, SIGTERM);
  const int code = WaitExit(pid);
  if (code != 0) std::fprintf(stderr, "startup: exit code after SIGTERM %d (see %s)\n", code, (top / "program.log").c_str());
  return finalised && code == 0;
}

// The same recording from the command line: both sources, MP3 256 kb/s.
bool RecordCli(XDisplay& x, const std::string& cli, const fs::path& top, int seconds, Recording* r) {
  const fs::path output = top / "out";
  fs::create_directories(output);
  pid_t pid = Spawn({cli, "--source", "both", "--format", "mp3", "--quality", "256", "--rate", "44100", "--channels",
                     "2", "--out", output.string(), std::to_string(seconds + 3)},
                    top / "record-cli.log");
  if (!pid || !WaitFor([&] { return HasFileBelow(output, false); }, std::chrono::seconds(30),
                       std::chrono::milliseconds(10))) {
    std::fprintf(stderr, "startup: record-cli did not start (see %s)\n", (top / "record-cli.log").c_str());
    if (pid) kill(pid, SIGKILL);
    return false;
  }
  Measure(pid, x.ServerPid(), seconds, r);
  return WaitExit(pid) == 0;
}


// The starts of `runs` programs in homes seeded with `seed`; the idle
// figures of the last when `idle` is given.
bool MeasureStarts(XDisplay& x, const std::string& program, const fs::path& root, const fs::path& seed,
                   const std::string& name, int runs, Idle* idle) {
  std::vector<double> startMs, startCpuMs;
  for (int run = 0; run < runs; ++run) {
    pid_t pid = 0;
    Start start;
    if (!StartProgram(x, program, FreshHome(root, name + std::to_string(run), seed), &pid, &start)) return false;
    startMs.push_back(start.wallMs);
    startCpuMs.push_back(start.cpuMs);
    if (idle && run == runs - 1) *idle = MeasureIdle(pid, 10);
    Stop(pid);
  }
  std::printf("start to first painted main window: median %.0f ms (min %.0f, max %.0f, %d runs)\n",
              Median(startMs), *std::min_element(startMs.begin(), startMs.end()),
              *std::max_element(startMs.begin(), startMs.end()), runs);
  std::printf("CPU time of the start: median %.0f ms (min %.0f, max %.0f)\n", Median(startCpuMs),
              *std::min_element(startCpuMs.begin(), startCpuMs.end()),
              *std::max_element(startCpuMs.begin(), startCpuMs.end()));
  std::fflush(stdout);
  return true;
}

// `runs` starts with a recorded-file list of each size, the sizes in turn.
bool MeasureListStarts(XDisplay& x, const std::string& program, const fs::path& root, const fs::path& seed, int runs) {
  const std::vector<long> sizes = {0, 10000, 100000};
  // One folder of files for all (the largest list names them all), one
  // database per size, copied into each home.
  const fs::path files = root / "listed-recordings";
  std::map<long, fs::path> databases;
  for (long rows : sizes) {
    databases[rows] = root / "lists" / (std::to_string(rows) + ".db");
    if (!benchlist::Fill(databases[rows], files, rows, rows == sizes.back())) {
      std::fprintf(stderr, "startup: cannot make a list of %ld rows\n", rows);
      return false;
    }
  }
  std::map<long, std::vector<double>> wallMs, cpuMs;
  for (int run = 0; run < runs; ++run) {
    for (long rows : sizes) {
      const fs::path top = FreshHome(root, "list" + std::to_string(rows) + "-" + std::to_string(run), seed);
      const fs::path db = top / "data" / kEncoderOffers.parent_path() / "data-file-list.db";
      std::error_code ec;
      fs::create_directories(db.parent_path(), ec);
      fs::copy_file(databases[rows], db, fs::copy_options::overwrite_existing, ec);
      pid_t pid = 0;
      Start start;
      if (ec || !StartProgram(x, program, top, &pid, &start)) return false;
      wallMs[rows].push_back(start.wallMs);
      cpuMs[rows].push_back(start.cpuMs);
      Stop(pid);
    }
  }
  for (long rows : sizes) {
    const std::vector<double>& w = wallMs[rows];
    std::printf("start with %6ld listed recordings: median %.0f ms (min %.0f, max %.0f, %d runs), %+.0f ms to none; "
                "CPU time of the start median %.0f ms\n",
                rows, Median(w), *std::min_element(w.begin(), w.end()), *std::max_element(w.begin(), w.end()), runs,
                Median(w) - Median(wallMs[0]), Median(cpuMs[rows]));
  }
  std::fflush(stdout);
  return true;
}

// `pairs` recordings of the program and of record-cli, alternating.
bool MeasurePairs(XDisplay& x, const std::string& program, const std::string& cli, const fs::path& root,
                  const fs::path& seed, const std::string& name, int seconds, int pairs) {
  std::vector<double> ratios, programCpu, cliCpu, serverCpu, cliServerCpu, pss, rss, cliPss, cliRss, stops;
  for (int pair = 0; pair < pairs; ++pair) {
    Recording p, c;
    if (!RecordProgram(x, program, FreshHome(root, name + "program" + std::to_string(pair), seed), seconds, &p) ||
        !RecordCli(x, cli, FreshHome(root, name + "cli" + std::to_string(pair)), seconds, &c))
      return false;
    std::printf("pair %d, %d s: program %.2f CPU-s/min, peak PSS %.1f MiB (RSS %.1f, anonymous %.1f), "
                "stop to file %.0f ms | record-cli %.2f CPU-s/min, peak PSS %.1f MiB (RSS %.1f) | ratio %.2f\n",
                pair, seconds, p.cpuPerMinute, MiB(p.peakPssKb), MiB(p.peakRssKb), MiB(p.peakAnonKb), p.stopMs,
                c.cpuPerMinute, MiB(c.peakPssKb), MiB(c.peakRssKb),
                c.cpuPerMinute > 0 ? p.cpuPerMinute / c.cpuPerMinute : 0);
    if (p.serverCpuPerMinute >= 0)
      std::printf("  X server meanwhile: %.2f CPU-s/min with the program, %.2f with record-cli\n",
                  p.serverCpuPerMinute, c.serverCpuPerMinute);
    std::printf("  program's resident memory at the end of the recording, MiB:");
    for (const auto& [part, kb] : p.parts) std::printf(" %s %.1f;", part.c_str(), kb / 1024.0);
    std::printf("\n");
    std::fflush(stdout);
    programCpu.push_back(p.cpuPerMinute);
    cliCpu.push_back(c.cpuPerMinute);
    serverCpu.push_back(p.serverCpuPerMinute);
    cliServerCpu.push_back(c.serverCpuPerMinute);
    if (c.cpuPerMinute > 0) ratios.push_back(p.cpuPerMinute / c.cpuPerMinute);
    pss.push_back(MiB(p.peakPssKb));
    rss.push_back(MiB(p.peakRssKb));
    cliPss.push_back(MiB(c.peakPssKb));
    cliRss.push_back(MiB(c.peakRssKb));
    stops.push_back(p.stopMs);
  }
  std::printf("recording with the main window visible: median %.2f CPU-s per minute (%.1f %% of a core), "
              "record-cli %.2f; median ratio %.2f over %d pairs\n",
              Median(programCpu), Median(programCpu) / 60 * 100, Median(cliCpu), Median(ratios), pairs);
  if (Median(serverCpu) >= 0)
    std::printf("the X server meanwhile: median %.2f CPU-s per minute with the program, %.2f with record-cli\n",
                Median(serverCpu), Median(cliServerCpu));
  std::printf("peak while recording: PSS median %.1f MiB (max %.1f), RSS median %.1f MiB (max %.1f); "
              "record-cli PSS median %.1f MiB, RSS median %.1f MiB\n",
              Median(pss), *std::max_element(pss.begin(), pss.end()), Median(rss),
              *std::max_element(rss.begin(), rss.end()), Median(cliPss), Median(cliRss));
  std::printf("stop to finalised file: median %.0f ms\n", Median(stops));
  std::fflush(stdout);
  return true;
}

// The window manager the bench starts on a display that has none, as every
// desktop has one: without it GDK looks for one again on each frame it
// draws, a round trip to the X server that no desktop pays.
constexpr const char* kWindowManager = "openbox";

bool Installed(const char* command) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((fs::path(dir) / command).c_str(), X_OK) == 0) return true;
  return false;
}

// Starts the window manager; its process, or 0 when it did not come up.
pid_t StartWindowManager(XDisplay& x, const fs::path& root) {
  FreshHome(root, "window-manager");
  const pid_t pid = Spawn({kWindowManager, "--sm-disable"}, root / "window-manager.log");
  if (!pid) return 0;
  if (!WaitFor([&] { return !x.WindowManager().empty(); }, std::chrono::seconds(15), std::chrono::milliseconds(20))) {
    std::fprintf(stderr, "startup: %s did not come up (see %s)\n", kWindowManager,
                 (root / "window-manager.log").c_str());
    Stop(pid);
    return 0;
  }
  return pid;
}

// A desktop session has a session bus, and the accessibility bus on it,
// which GTK looks up as it starts; without one it tries to launch a bus for
// the display (a fork and a search of PATH for dbus-launch) and goes on
// without. On a display without a session bus the bench gives the programs
// one of its own, as a desktop's; the accessibility bus comes up on it when
// the first start asks for it. Its process, or 0 without one.
pid_t StartSessionBus(const fs::path& root) {
  const char* present = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (present && *present) {
    std::printf("session bus: the environment's\n");
    return 0;
  }
  if (!Installed("dbus-daemon")) {
    std::printf("session bus: none (dbus-daemon is not installed)\n");
    return 0;
  }
  FreshHome(root, "session-bus");
  const fs::path address = root / "session-bus" / "address";
  const pid_t pid = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, address);
  std::string line;
  WaitFor(
      [&] {
        std::ifstream in(address);
        return std::getline(in, line) && line.rfind("unix:", 0) == 0;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(10));
  if (!pid || line.rfind("unix:", 0) != 0) {
    std::printf("session bus: none (dbus-daemon did not start, see %s)\n", address.c_str());
    Stop(pid);
    return 0;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
  std::printf("session bus: the bench's own, as on a desktop\n");
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program =
      argc > 1 ? argv[1] : std::string(RECORDER_SOURCE_DIR) + "/build-release/ui/shell/quillmark-recorder";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int seconds = argc > 3 ? std::max(2, std::atoi(argv[3])) : 10;
  const int pairs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  const std::string cli = (fs::read_symlink("/proc/self/exe").parent_path() / "record-cli").string();
  if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr,
                 "startup: needs an X display and the test audio server: start Xvfb and "
                 "scripts/test-audio-server start, then set DISPLAY and PULSE_SERVER\n");
    return 2;
  }
  XDisplay x;
  if (!x.ok() || access(program.c_str(), X_OK) != 0 || access(cli.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "startup: no display, or no program at %s or %s\n", program.c_str(), cli.c_str());
    return 2;
  }
  if (!x.hasDamage()) std::printf("(the display has no DAMAGE extension: the window is looked at every 50 ms)\n");
  char pattern[] = "/tmp/quillmark-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path root = pattern;

  // Ended on every way out; the accessibility bus ends with it.
  const std::unique_ptr<pid_t, void (*)(pid_t*)> sessionBus(new pid_t(StartSessionBus(root)), [](pid_t* pid) {
    Stop(*pid);
    delete pid;
  });
  const fs::path seed = root / "first" / "data";
  {
    pid_t pid = 0;
    Start start;
    if (!StartProgram(x, program, FreshHome(root, "first"), &pid, &start)) return 1;
    Stop(pid);
    std::printf("first start in a home (FFmpeg asked for the format panel): %.0f ms, CPU %.0f ms\n", start.wallMs,
                start.cpuMs);
    if (!fs::exists(seed / kEncoderOffers)) std::printf("  (it kept no answers: every start asks FFmpeg)\n");
  }
  // The starts and the recordings run on the display as it is, and again
  // under a window manager the bench starts when the display has none.
  const std::string present = x.WindowManager();
  const bool withManager = present.empty() && Installed(kWindowManager);
  std::printf("%s\n", present.empty() ? "without a window manager:"
                                      : ("under the display's window manager, " + present + ":").c_str());
  if (present.empty() && !withManager)
    std::printf("  (%s is not installed: no run under a window manager)\n", kWindowManager);
  Idle idle;
  if (!MeasureStarts(x, program, root, seed, "start", runs, &idle)) return 1;
  std::printf("idle with the main window shown (10 s): %.2f %% of a core, %.1f wake-ups a second, PSS %.1f MiB "
              "(RSS %.1f MiB)\n",
              idle.corePercent, idle.wakeUps, MiB(idle.memory.pss), MiB(idle.memory.rss));
  std::fflush(stdout);
  if (!MeasureListStarts(x, program, root, seed, runs)) return 1;

  const fs::path tone = root / "tone.wav";
  const int toneSeconds = (withManager ? 2 : 1) * pairs * 2 * (seconds + 20);
  std::system(("sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth " + std::to_string(toneSeconds) +
               " sine 300 vol 0.5 tremolo 2.5 90")
                  .c_str());
  const pid_t mic = Spawn({"paplay", "-d", "micsink", tone.string()}, root / "paplay.log");
  const pid_t speakers = Spawn({"paplay", "-d", "spk", tone.string()}, root / "paplay.log");

  bool ok = MeasurePairs(x, program, cli, root, seed, "", seconds, pairs);
  if (ok && withManager) {
    const pid_t manager = StartWindowManager(x, root);
    ok = manager != 0;
    if (ok) {
      std::printf("under %s, a window manager as on a desktop (%s):\n", kWindowManager, x.WindowManager().c_str());
      ok = MeasureStarts(x, program, root, seed, "wm-start", runs, nullptr) &&
           MeasurePairs(x, program, cli, root, seed, "wm-", seconds, pairs);
      Stop(manager);
    }
  }
  Stop(mic);
  Stop(speakers);
  fs::remove_all(root);
  return ok ? 0 : 1;
}
