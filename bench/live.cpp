// A live recording by the project against the same recording by the tools a
// user would otherwise take, on the same test audio server (scripts/test-
// audio-server start), in alternating pairs, while tones play into its
// virtual microphone and speakers:
//   both: record-cli --source both  against
//         ffmpeg -f pulse -i micsrc -f pulse -i spk.monitor -filter_complex amix=inputs=2 -b:a 128k
//   mic:  record-cli --source mic   against  parec -d micsrc | lame -r -b 128
// For every pair one line each with CPU seconds, peak memory (proportional
// set size, with the resident set beside it), the sound server's CPU seconds
// and, for the project, the blocks it lost; then the CPU and peak-memory
// ratios of the pair; at the end the medians.
// Beside the whole run's CPU stands its CPU per minute once the first
// WARMUP seconds are over (loading, opening the devices and the encoder):
// what a long recording costs, which a short pair's start-up would hide.
//   bench/live [SECONDS=15] [PAIRS=3] [both|mic] [KBPS=128] [WARMUP=3]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc_memory.h"

extern char** environ;

namespace {

struct Usage {
  double cpu = 0;        // seconds, user and system
  double steadyPerMinute = 0;  // CPU seconds per minute after the warm-up
  double peakPssMiB = 0;  // the largest proportional set size; a pipeline's processes added up
  double peakRssMiB = 0;  // the largest resident set, likewise
  double serverCpu = 0;  // seconds the sound server worked meanwhile
  long long lost = 0;    // blocks the project lost (record-cli says so on stderr)
  bool ok = false;
};

using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// A live process's CPU seconds so far (user and system, all its threads).
double ProcessCpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (pid <= 0 || !std::getline(stat, line)) return 0;
  // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 1; i <= 13 && rest >> field; ++i) {
    if (i == 12) utime = std::atoll(field.c_str());
    if (i == 13) stime = std::atoll(field.c_str());
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU of `pids` at the end of the warm-up, and when.
struct WarmMark {
  double cpu = 0;
  Clock::time_point at;
};
WarmMark MarkAfter(double warmup, std::initializer_list<pid_t> pids, Clock::time_point started) {
  std::this_thread::sleep_until(started + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(warmup)));
  WarmMark mark;
  mark.at = Clock::now();
  for (pid_t pid : pids) mark.cpu += ProcessCpu(pid);
  return mark;
}

double PerMinuteSince(const WarmMark& mark, double totalCpu) {
  const double wall = std::chrono::duration<double>(Clock::now() - mark.at).count();
  return wall > 0 ? (totalCpu - mark.cpu) * 60.0 / wall : 0;
}

std::filesystem::path TestAudioDir() {
  if (const char* dir = std::getenv("RECORDER_TEST_AUDIO_DIR")) return dir;
  return std::filesystem::path(RECORDER_SOURCE_DIR) / "build" / "test-audio";
}

// The CPU seconds the test server's processes have used so far.
double ServerCpu() {
  std::ifstream pids(TestAudioDir() / "pids");
  double total = 0;
  for (pid_t pid; pids >> pid;) total += ProcessCpu(pid);
  return total;
}

struct Child {
  pid_t pid = -1;
  int errFd = -1;  // the child's stderr, when kept
};

// Starts `args`, its stdin and stdout from/to the given descriptors (-1: inherited).
Child Spawn(const std::vector<std::string>& args, int in, int out, bool keepStderr) {
  std::vector<char*> argv;
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  int err[2] = {-1, -1};
  if (keepStderr && pipe2(err, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
  }
  Child child;
  if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (err[1] >= 0) close(err[1]);
  child.errFd = err[0];
  return child;
}

// Waits for a child; its own CPU and peak memory.
std::optional<rusage> Wait(pid_t pid, bool* succeeded = nullptr) {
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  if (succeeded) *succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return usage;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  if (fd >= 0) close(fd);
  return text;
}

Usage Measure(const std::vector<std::string>& args, double warmup) {
  Usage u;
  const double server = ServerCpu();
  const auto started = Clock::now();
  Child child = Spawn(args, -1, -1, true);
  PeakMemory memory({child.pid});
  // What it writes to stderr meanwhile fits the pipe.
  const WarmMark mark = MarkAfter(warmup, {child.pid}, started);
  const std::string err = ReadAll(child.errFd);
  const auto usage = Wait(child.pid, &u.ok);
  memory.Stop();
  u.serverCpu = ServerCpu() - server;
  if (!usage) return Usage{};
  u.cpu = Seconds(usage->ru_utime) + Seconds(usage->ru_stime);
  u.steadyPerMinute = PerMinuteSince(mark, u.cpu);
  u.peakPssMiB = MiB(memory.Peak().pss);
  u.peakRssMiB = usage->ru_maxrss / 1024.0;
  const auto lostAt = err.find(" block(s) lost");
  if (lostAt != std::string::npos) {
    const auto start = err.rfind(' ', lostAt - 1);
    u.lost = std::atoll(err.c_str() + (start == std::string::npos ? 0 : start + 1));
  }
  return u;
}

// parec | lame for `seconds`: both processes together.
Usage MeasureParecLame(double seconds, int kbps, const std::string& output, double warmup) {
  Usage u;
  int pipeFds[2];
  // Close-on-exec, so that lame alone holds the reading end and parec alone
  // the writing one: lame sees the end of its input when parec exits.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return u;
  const double server = ServerCpu();
  const auto started = Clock::now();
  Child parec = Spawn({"parec", "-d", "micsrc", "--format=s16le", "--rate=44100", "--channels=2"}, -1,
                      pipeFds[1], false);
  Child lame = Spawn({"lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "-b", std::to_string(kbps), "-",
                      output},
                     pipeFds[0], -1, false);
  close(pipeFds[0]);
  close(pipeFds[1]);
  PeakMemory memory({parec.pid, lame.pid});
  const WarmMark mark = MarkAfter(warmup, {parec.pid, lame.pid}, started);
  std::this_thread::sleep_until(started + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(seconds)));
  if (parec.pid > 0) kill(parec.pid, SIGINT);
  const auto a = Wait(parec.pid);
  bool lameOk = false;
  const auto b = Wait(lame.pid, &lameOk);
  memory.Stop();
  u.serverCpu = ServerCpu() - server;
  if (!a || !b) return Usage{};
  u.ok = lameOk;
  u.cpu = Seconds(a->ru_utime) + Seconds(a->ru_stime) + Seconds(b->ru_utime) + Seconds(b->ru_stime);
  u.peakPssMiB = MiB(memory.Peak().pss);
  u.peakRssMiB = (a->ru_maxrss + b->ru_maxrss) / 1024.0;
  u.steadyPerMinute = PerMinuteSince(mark, u.cpu);
  return u;
}

// A tone played into a sink of the server until killed.
pid_t Play(const std::filesystem::path& dir, const char* sink, double frequency, double seconds) {
  const auto path = dir / (std::string(sink) + ".raw");
  {
    std::ofstream out(path, std::ios::binary);
    const int rate = 44100;
    const auto n = static_cast<int64_t>(seconds * rate);
    for (int64_t i = 0; i < n; ++i) {
      const auto v = static_cast<int16_t>(10000 * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate));
      out.write(reinterpret_cast<const char*>(&v), 2);
    }
  }
  return Spawn({"pacat", "--playback", "-d", sink, "--latency-msec=30", "--format=s16le", "--rate=44100",
                "--channels=1", path.string()},
               -1, -1, false)
      .pid;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print(const char* who, int pair, const Usage& u, bool project) {
  std::printf("%s pair %d cpu_seconds %.3f cpu_seconds_per_minute_after_warmup %.3f peak_pss_mib %.1f "
              "peak_rss_mib %.1f server_cpu_seconds %.3f",
              who, pair, u.cpu, u.steadyPerMinute, u.peakPssMiB, u.peakRssMiB, u.serverCpu);
  if (project) std::printf(" blocks_lost %lld", u.lost);
  std::printf("%s\n", u.ok ? "" : " FAILED");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string source = argc > 3 ? argv[3] : "both";
  const int kbps = argc > 4 ? std::atoi(argv[4]) : 128;
  const double warmup = argc > 5 ? std::atof(argv[5]) : 3.0;
  if (seconds <= 0 || pairs < 1 || (source != "both" && source != "mic") || kbps <= 0 || warmup < 0 ||
      warmup >= seconds) {
    std::fprintf(stderr, "usage: live [SECONDS=15] [PAIRS=3] [both|mic] [KBPS=128] [WARMUP=3, under SECONDS]\n");
    return 2;
  }
  if (!std::getenv("PULSE_SERVER")) {
    std::ifstream in(TestAudioDir() / "pulse-server");
    std::string address;
    if (std::getline(in, address) && !address.empty()) setenv("PULSE_SERVER", address.c_str(), 1);
  }
  if (!std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "live: no test audio server (scripts/test-audio-server start)\n");
    return 1;
  }
  const std::string recordCli = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "record-cli").string();
  const auto dir = std::filesystem::temp_directory_path() / ("bench-live-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const double total = pairs * 2 * (seconds + 3) + 5;
  const pid_t players[] = {Play(dir, "micsink", 1000, total), Play(dir, "spk", 440, total)};
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const std::string rate = std::to_string(kbps);
  const std::string length = std::to_string(seconds);
  const std::vector<std::string> project = {recordCli, "--source", source, "--format", "mp3", "--quality",
                                            rate, "--out", dir.string(), length};
  const char* peerName = source == "both" ? "ffmpeg" : "parec_lame";
  std::vector<double> cpuRatios, steadyRatios, pssRatios, rssRatios;
  long long lost = 0;
  bool failed = false;
  for (int pair = 1; pair <= pairs; ++pair) {
    Usage ours, theirs;
    auto runPeer = [&] {
      const std::string out = (dir / "peer.mp3").string();
      theirs = source == "both"
                   ? Measure({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "pulse", "-i", "micsrc",
                              "-f", "pulse", "-i", "spk.monitor", "-filter_complex", "amix=inputs=2", "-b:a",
                              rate + "k", "-t", length, out},
                             warmup)
                   : MeasureParecLame(seconds, kbps, out, warmup);
    };
    // Which goes first alternates, so that neither always meets a warmer cache or a calmer machine.
    if (pair % 2) {
      ours = Measure(project, warmup);
      runPeer();
    } else {
      runPeer();
      ours = Measure(project, warmup);
    }
    Print("project", pair, ours, true);
    Print(peerName, pair, theirs, false);
    failed = failed || !ours.ok || !theirs.ok;
    lost += ours.lost;
    if (ours.ok && theirs.ok && theirs.cpu > 0 && theirs.peakPssMiB > 0 && theirs.peakRssMiB > 0) {
      cpuRatios.push_back(ours.cpu / theirs.cpu);
      steadyRatios.push_back(theirs.steadyPerMinute > 0 ? ours.steadyPerMinute / theirs.steadyPerMinute : 0);
      pssRatios.push_back(ours.peakPssMiB / theirs.peakPssMiB);
      rssRatios.push_back(ours.peakRssMiB / theirs.peakRssMiB);
      std::printf("ratio pair %d cpu %.2f cpu_after_warmup %.2f peak_pss %.2f peak_rss %.2f\n", pair,
                  cpuRatios.back(), steadyRatios.back(), pssRatios.back(), rssRatios.back());
      std::fflush(stdout);
    }
  }
  std::printf("median %s %s over %d pairs of %.0f s: cpu_ratio %.2f cpu_ratio_after_%.0fs %.2f peak_pss_ratio %.2f "
              "peak_rss_ratio %.2f blocks_lost %lld\n",
              source.c_str(), peerName, static_cast<int>(cpuRatios.size()), seconds, Median(cpuRatios), warmup,
              Median(steadyRatios), Median(pssRatios), Median(rssRatios), lost);
  std::fflush(stdout);
  for (pid_t player : players) {
    if (player > 0) kill(player, SIGTERM);
    Wait(player);
  }
  std::filesystem::remove_all(dir);
  return failed ? 1 : 0;
}
