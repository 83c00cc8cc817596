#pragma once
// What a process's memory costs the machine: its proportional set size (each
// resident page divided among the processes that map it, so the shared
// libraries count once over all their users), with the resident set beside
// it, both from one read of /proc/PID/smaps_rollup. PSS is the figure to
// compare; RSS counts every shared page whole.
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

struct MemoryKb {
  long pss = 0;
  long rss = 0;
  bool ok() const { return pss > 0; }
};

// The memory of `pid` now (0: this process); zeros once it has ended.
inline MemoryKb ReadMemoryKb(pid_t pid = 0) {
  std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/smaps_rollup" : std::string("/proc/self/smaps_rollup"));
  MemoryKb memory;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Rss:", 0) == 0) memory.rss = std::atol(line.c_str() + 4);
    if (line.rfind("Pss:", 0) == 0) memory.pss = std::atol(line.c_str() + 4);
  }
  return memory;
}

inline double MiB(long kb) { return static_cast<double>(kb) / 1024.0; }

// The largest PSS and RSS of a set of processes (summed at each look, as a
// pipeline's processes run together), looked at every `period` on a thread
// of its own until Stop. PSS has no high-water mark of its own, so its peak
// is the largest sample; a process's own VmHWM or ru_maxrss stays the exact
// peak of its RSS.
class PeakMemory {
 public:
  explicit PeakMemory(std::vector<pid_t> pids, std::chrono::milliseconds period = std::chrono::milliseconds(100))
      : pids_(std::move(pids)), period_(period), thread_([this] { Run(); }) {}
  ~PeakMemory() { Stop(); }
  PeakMemory(const PeakMemory&) = delete;
  PeakMemory& operator=(const PeakMemory&) = delete;

  // Takes a last look and ends the thread; the peaks stay readable.
  void Stop() {
    if (!thread_.joinable()) return;
    running_ = false;
    thread_.join();
  }
  MemoryKb Peak() const { return {peakPss_.load(), peakRss_.load()}; }
  // CPU the looks cost, in seconds: a bench that measures its own process
  // takes it off.
  double CpuSeconds() const { return cpu_; }

 private:
  void Look() {
    MemoryKb sum;
    for (pid_t pid : pids_) {
      const MemoryKb one = ReadMemoryKb(pid);
      sum.pss += one.pss;
      sum.rss += one.rss;
    }
    peakPss_ = std::max(peakPss_.load(), sum.pss);
    peakRss_ = std::max(peakRss_.load(), sum.rss);
  }
  void Run() {
    while (running_) {
      Look();
      std::this_thread::sleep_for(period_);
    }
    Look();
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    cpu_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }

  std::vector<pid_t> pids_;
  std::chrono::milliseconds period_;
  std::atomic<bool> running_{true};
  std::atomic<long> peakPss_{0}, peakRss_{0};
  double cpu_ = 0;
  std::thread thread_;
};
