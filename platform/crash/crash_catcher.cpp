/*
 * Writes a report file from inside a signal handler and hands it to observers in a later run.
 * InstallCrashHandler prepares beforehand what the handler needs: the spool path, the alternate
 * stack and a first backtrace call. CrashHandler writes under a ".tmp" name and renames the file
 * to ".report" at the end. DeliverPendingCrashReports picks up the ".report" files, keeps a count
 * of tries beside each, and removes, keeps or sets aside a report by what the observers answer.
 * Observers must be registered before that call to receive anything.
 */
#include "platform/crash/crash_catcher.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/os/debug_output.h"
#include "platform/os/descriptor_io.h"
#include "platform/os/private_files.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

struct sigaction g_previous[kSignalCount];
bool g_installed = false;
// A fixed array filled at install, so that the handler can read the path without touching the
// heap.
char g_spool[PATH_MAX];
// Memory of the alternate stack: it must not be resized while sigaltstack still points to it.
std::vector<char> g_altStack;
stack_t g_previousStack{};  // the thread's alternate stack before ours
// Goes to 1 with the first crash and is not set back, so a process writes at most one report.
std::atomic<int> g_inHandler{0};

std::mutex g_observersMutex;
std::vector<CDumpCatchObserverBase*> g_observers;

// Async-signal-safe text building into a fixed buffer.
struct Writer {
  char* p;
  char* end;
  void Text(const char* s) {
    while (*s && p < end) *p++ = *s++;
  }
  void Number(unsigned long long value, unsigned base, int minDigits) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value && n < 32);
    while (n < minDigits && n < 32) digits[n++] = '0';
    while (n > 0 && p < end) *p++ = digits[--n];
  }
  void Signed(long long value) {
    if (value < 0) {
      Text("-");
      // Negating value + 1 avoids the overflow that the smallest long long would cause: for -6 it
      // gives 5, and the added 1 makes 6.
      Number(static_cast<unsigned long long>(-(value + 1)) + 1, 10, 1);
    } else {
      Number(static_cast<unsigned long long>(value), 10, 1);
    }
  }
};

void CrashHandler(int sig, siginfo_t* info, void*) {
  if (g_inHandler.exchange(1) == 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[PATH_MAX + 64];
    // Stopping 16 characters short leaves room for the closing zero, and later for ".report" with
    // its zero behind the stem.
    Writer path{name, name + sizeof name - 16};
    path.Text(g_spool);
    path.Text("/crash-");
    // Padding to 12 digits makes the order of the names the order of time, on which the sort in
    // DeliverPendingCrashReports relies.
    path.Number(static_cast<unsigned long long>(now.tv_sec), 10, 12);
    path.Text("-");
    path.Number(static_cast<unsigned long long>(getpid()), 10, 1);
    char* stem = path.p;
    path.Text(".tmp");
    *path.p = '\0';
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      char text[512];
      Writer w{text, text + sizeof text};
      w.Text("signal=");
      w.Signed(sig);
      w.Text("\ncode=");
      w.Signed(info ? info->si_code : 0);
      w.Text("\naddress=0x");
      w.Number(info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0, 16, 1);
      w.Text("\npid=");
      w.Number(static_cast<unsigned long long>(getpid()), 10, 1);
      w.Text("\nbacktrace:\n");
      WriteAll(fd, text, static_cast<size_t>(w.p - text));  // write(2) alone: safe in a handler
      void* frames[64];
      const int count = backtrace(frames, 64);
      backtrace_symbols_fd(frames, count, fd);
      close(fd);
      char final[PATH_MAX + 64];
      const size_t stemLength = static_cast<size_t>(stem - name);
      std::memcpy(final, name, stemLength);
      std::memcpy(final + stemLength, ".report", 8);
      // Only now does the file carry the extension that delivery looks for, so a half-written
      // report is not handed on.
      rename(name, final);
    }
  }
  // End the process with the same signal, as it would have without us.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  // The signal is blocked while its handler runs, so this one stays pending and ends the process
  // when the handler returns.
  raise(sig);
}

std::filesystem::path UnsentFolder(const std::filesystem::path& spool) { return spool / "unsent"; }

}  // namespace

bool InstallCrashHandler(const std::string& spoolFolder) {
  if (spoolFolder.empty() || spoolFolder.size() >= sizeof g_spool) return false;
  // Reports tell about the user's work: the spool is the user's alone, and
  // so is a folder of reports set aside by an earlier start.
  if (!EnsurePrivateFolder(spoolFolder)) return false;
  std::error_code ec;
  if (const std::filesystem::path unsent = UnsentFolder(spoolFolder); std::filesystem::exists(unsent, ec))
    EnsurePrivateFolder(unsent);
  // Taking down an earlier install first keeps g_previous from storing our own handler, and takes
  // g_altStack out of use before it is reassigned. If a later step fails, no handler of ours is
  // left.
  UninstallCrashHandler();
  std::memcpy(g_spool, spoolFolder.c_str(), spoolFolder.size() + 1);

  // backtrace() loads its unwinder on first use; do that now, not while failing.
  void* frames[4];
  backtrace(frames, 4);

  g_altStack.assign(std::max<size_t>(SIGSTKSZ, 64 * 1024), 0);
  stack_t stack{};
  stack.ss_sp = g_altStack.data();
  stack.ss_size = g_altStack.size();
  // This holds for the calling thread only; it lets the handler run even when that thread has
  // overflowed its normal stack.
  if (sigaltstack(&stack, &g_previousStack) != 0) return false;

  struct sigaction action{};
  action.sa_sigaction = CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
      // The handlers set before the failing one go back, so the signals are caught all together or
      // not at all.
      for (int j = 0; j < i; ++j) sigaction(kSignals[j], &g_previous[j], nullptr);
      sigaltstack(&g_previousStack, nullptr);
      return false;
    }
  }
  g_installed = true;
  return true;
}

void UninstallCrashHandler() {
  // Without an install there is nothing to restore. Otherwise the call belongs on the installing
  // thread, since g_previousStack is that thread's.
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  // The thread's own alternate stack comes back (the sanitizers free theirs
  // when the thread ends and must find it there).
  sigaltstack(&g_previousStack, nullptr);
  g_installed = false;
}

void RegisterDumpObserver(CDumpCatchObserverBase* observer) {
  std::lock_guard lock(g_observersMutex);
  if (observer && std::find(g_observers.begin(), g_observers.end(), observer) == g_observers.end())
    g_observers.push_back(observer);
}

void UnregisterDumpObserver(CDumpCatchObserverBase* observer) {
  std::lock_guard lock(g_observersMutex);
  g_observers.erase(std::remove(g_observers.begin(), g_observers.end(), observer), g_observers.end());
}

// Fills the record from the "key=value" lines before the backtrace and succeeds only when the
// signal line holds a number. Once the file has been read, the text is set even if that line is
// missing.
bool ReadCrashReport(const std::string& path, CrashExceptionRecord* record, std::string* text) {
  FileReadResult file = ReadWholeFile(path);
  if (!file.ok) return false;
  *text = std::move(file.bytes);
  std::istringstream lines(*text);
  std::string line;
  bool haveSignal = false;
  *record = {};
  while (std::getline(lines, line) && line != "backtrace:") {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    char* end = nullptr;
    if (key == "signal") {
      record->code = static_cast<std::uint32_t>(std::strtol(value.c_str(), &end, 10));
      haveSignal = end != value.c_str();
    } else if (key == "code") {
      // A negative si_code wraps: -6 is stored as 4294967290, and casting it back to a 32-bit int
      // gives -6 again.
      record->flags = static_cast<std::uint32_t>(std::strtol(value.c_str(), nullptr, 10));
    } else if (key == "address") {
      record->address = static_cast<std::uintptr_t>(std::strtoull(value.c_str(), nullptr, 16));
    }
  }
  return haveSignal;
}

namespace {

// The tries of a report so far, kept beside it in "<report>.tries". What
// is there under that name and is no plain file (a link) counts none.
int ReadTries(const std::filesystem::path& report) {
  const std::string path = report.string() + ".tries";
  // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from waiting on a named pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  char text[32] = {};
  const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t length = plain ? ::read(fd, text, sizeof text - 1) : -1;
  close(fd);
  if (length <= 0) return 0;
  const long tries = std::strtol(text, nullptr, 10);
  return tries > 0 && tries <= INT_MAX ? static_cast<int>(tries) : 0;
}

// False when the count could not be kept.
bool WriteTries(const std::filesystem::path& report, int tries) {
  const std::string path = report.string() + ".tries";
  std::error_code ec;
  // No file stands for zero tries, which is what ReadTries answers when it cannot open one.
  if (tries <= 0) {
    std::filesystem::remove(path, ec);
    return true;
  }
  int fd = OpenPrivateFile(path, O_WRONLY | O_TRUNC);
  if (fd < 0) {
    // What is there under that name (a link) is no count of ours: without
    // a count the report would be tried at every start. It goes (a link,
    // not what it points to) and the count is written anew.
    std::filesystem::remove(path, ec);
    fd = OpenPrivateFile(path, O_WRONLY | O_TRUNC);
  }
  if (fd < 0) return false;
  const std::string text = std::to_string(tries) + '\n';
  const bool written = WriteAll(fd, text.data(), text.size());
  // close comes first so that it runs even after a failed write, and its own error also means the
  // count was not kept.
  return close(fd) == 0 && written;
}

void RemoveReport(const std::filesystem::path& report) {
  std::error_code ec;
  std::filesystem::remove(report, ec);
  std::filesystem::remove(report.string() + ".tries", ec);
}

void SetAside(const std::filesystem::path& report, const std::string& why) {
  std::error_code ec;
  const std::filesystem::path folder = UnsentFolder(report.parent_path());
  bool moved = false;
  if (EnsurePrivateFolder(folder)) {
    std::filesystem::rename(report, folder / report.filename(), ec);
    moved = !ec;
  }
  if (!moved) {
    // Kept where it is rather than lost, and not offered again (its count
    // of tries stays): the next start sets it aside once it can.
    OutputDebugStringA(("crash: a report that " + why + " cannot be set aside in " + folder.string() +
                        " (no private folder of this user's there); it is kept in " +
                        report.parent_path().string() + ": " + report.filename().string() + "\n")
                           .c_str());
    return;
  }
  std::filesystem::remove(report.string() + ".tries", ec);
  OutputDebugStringA(("crash: a report that " + why + " is set aside in " + folder.string() + ": " +
                      report.filename().string() + "\n")
                         .c_str());
}

std::string NotSent() { return "could not be sent in " + std::to_string(kCrashReportTries) + " tries"; }

}  // namespace

int DeliverPendingCrashReports(const std::string& spoolFolder) {
  std::error_code ec;
  // The paths are gathered first because the loop below moves and removes files in this folder. A
  // folder that cannot be opened gives an empty list and the result 0.
  std::vector<std::filesystem::path> reports;
  for (const auto& entry : std::filesystem::directory_iterator(spoolFolder, ec)) {
    if (entry.path().extension() == ".report" && entry.is_regular_file(ec)) reports.push_back(entry.path());
  }
  std::sort(reports.begin(), reports.end());
  int delivered = 0;
  for (const auto& path : reports) {
    CrashExceptionRecord record;
    std::string text;
    if (!ReadCrashReport(path.string(), &record, &text)) {
      OutputDebugStringA(("crash: an unreadable crash report is removed: " + path.filename().string() + "\n").c_str());
      RemoveReport(path);
      continue;
    }
    const int tries = ReadTries(path);
    if (tries >= kCrashReportTries) {
      SetAside(path, NotSent());
      continue;
    }
    // Copied under the lock and called without it, so OnDump may itself register or unregister
    // without blocking on the mutex.
    std::vector<CDumpCatchObserverBase*> observers;
    {
      std::lock_guard lock(g_observersMutex);
      observers = g_observers;
    }
    if (observers.empty()) break;  // nobody to take them: they wait as they are
    // The third try, for instance, is on disk as 3 before OnDump starts; if the process ends
    // there, the next start reads 3 and sets the report aside.
    if (!WriteTries(path, tries + 1)) {
      SetAside(path, "cannot count its tries");
      continue;
    }
    CrashExceptionPointers pointers{&record};
    const std::string name = path.filename().string();
    bool failed = false, taken = false;
    for (auto* observer : observers) {
      observer->OnDump(&pointers, name.c_str());
      const CrashReportOutcome outcome = observer->LastOutcome();
      // One Failed outweighs every Done: when the report is offered again, observers that were
      // done with it get it again too.
      failed = failed || outcome == CrashReportOutcome::Failed;
      taken = taken || outcome != CrashReportOutcome::NotTaken;
    }
    ++delivered;
    if (!taken) {
      // Nobody looked at the report, so the old count comes back; a count of 0 removes the file.
      WriteTries(path, tries);
    } else if (!failed) {
      RemoveReport(path);
    } else if (tries + 1 >= kCrashReportTries) {
      SetAside(path, NotSent());
    }
  }
  return delivered;
}
