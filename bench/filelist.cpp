// The recorded-file list with many rows: fills a list database with N rows
// whose files exist, then times loading it, adding one record (what a
// finished recording does), removing one (the remove button) and the exit,
// and prints the memory with the list loaded (proportional set size, the
// resident set beside it) and the peak resident set. Each size runs in a
// child process of its own, so each figure is that size's alone.
//
//   filelist [rows ...]        (default: 1000 10000 100000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/record_file_list.h"
#include "bench/list_rows.h"
#include "bench/proc_memory.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"

namespace {

namespace fs = std::filesystem;

// Wall and CPU time of one step: the machine may be shared, so the CPU time
// tells what the step itself costs.
class Stopwatch {
 public:
  Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(CpuNow()) {}
  double WallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count();
  }
  double CpuMs() const { return (CpuNow() - cpu_) * 1000.0; }

 private:
  static double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

struct Step {
  double wallMs = 0, cpuMs = 0;
  void Take(const Stopwatch& w) {
    wallMs = w.WallMs();
    cpuMs = w.CpuMs();
  }
};

// The files and a database of `rows` records in the table's own layout, the
// newest first, as the program has always stored them.
bool Fill(const fs::path& folder, long rows) {
  fs::create_directories(ToFsPath(GetProgramDataDir()));
  return benchlist::Fill(ToFsPath(GetFileListDbPath()), folder, rows, true);
}

struct Figures {
  Step load, add, remove, exit;
  size_t rows = 0;
  MemoryKb loaded;  // with the whole list in memory
};

Figures Measure(const fs::path& folder) {
  Figures f;
  Stopwatch watch;
  auto* list = new CRecordFileList;
  list->FinishLoad();  // the read runs on a thread of its own: to its end
  f.load.Take(watch);
  f.rows = list->Count();
  f.loaded = ReadMemoryKb();

  const std::string name = "new recording.mp3";
  std::ofstream((folder / name).string(), std::ios::binary) << "ID3";
  const CRecordFileInfo added{Utf8ToUnicodeStr(name), Utf8ToUnicodeStr((folder / name).string()), L"00:00:05",
                              L"80.00KB", L"2026-03-06-09-00-00"};
  watch = Stopwatch();
  list->Insert(0, added);
  f.add.Take(watch);

  watch = Stopwatch();
  list->RemoveAt(list->Count() / 2);
  f.remove.Take(watch);

  watch = Stopwatch();
  delete list;
  f.exit.Take(watch);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};

  const fs::path work = fs::temp_directory_path() / ("filelist-bench-" + std::to_string(getpid()));
  std::printf("milliseconds as wall (cpu), MiB\n%8s %18s %18s %18s %18s %9s %9s %13s\n", "rows", "load", "add",
              "remove", "exit", "pss_MiB", "rss_MiB", "peak_rss_MiB");
  int status = 0;
  for (long rows : sizes) {
    const fs::path root = work / std::to_string(rows);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    const fs::path folder = root / "recordings";
    // The database is filled by one child and measured by another, so the
    // measured peak holds nothing of the filling.
    pid_t pid = fork();
    if (pid == 0) _exit(Fill(folder, rows) ? 0 : 1);
    int rc = 0;
    waitpid(pid, &rc, 0);
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
      std::fprintf(stderr, "cannot fill a list of %ld rows\n", rows);
      status = 1;
      continue;
    }
    std::fflush(stdout);
    pid = fork();
    if (pid == 0) {
      const Figures f = Measure(folder);
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      std::printf("%8zu", f.rows);
      for (const Step* s : {&f.load, &f.add, &f.remove, &f.exit}) std::printf(" %9.2f (%6.2f)", s->wallMs, s->cpuMs);
      std::printf(" %9.1f %9.1f %13.1f\n", MiB(f.loaded.pss), MiB(f.loaded.rss), usage.ru_maxrss / 1024.0);
      std::fflush(stdout);
      _exit(f.rows == static_cast<size_t>(rows) ? 0 : 1);
    }
    waitpid(pid, &rc, 0);
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) status = 1;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return status;
}
