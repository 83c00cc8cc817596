// The settings files at start and exit with a large "config-output.ini":
// times loading the three files (what the hub's start does), storing them
// with nothing changed and with one change (what the main window's tick
// does), and the exit's save, against a file of ordinary size. A large file
// is made two ways: one very long value, and many keys the program does not
// know.
//
//   settings [megabytes]       (default: 4)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/data_files.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/utf16le.h"

namespace {

namespace fs = std::filesystem;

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
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

std::string Utf16File(const std::wstring& text) { return std::string(kUtf16LeBom) + EncodeUtf16Le(text); }

void Run(const char* shape, const std::wstring& text) {
  const fs::path folder = ToFsPath(GetProgramDataDir());
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string bytes = Utf16File(text);
  if (!ReplaceFileAtomically(folder / "config-output.ini", bytes)) {
    std::fprintf(stderr, "settings: cannot write the file\n");
    std::exit(1);
  }
  double loadMs = 0, loadCpu = 0, sameMs = 0, changeMs = 0, exitMs = 0;
  {
    Stopwatch load;
    CBllDataFiles files;
    loadMs = load.WallMs();
    loadCpu = load.CpuMs();
    files.SaveChangedSettings();  // the first store of a run writes all
    Stopwatch same;
    files.SaveChangedSettings();
    sameMs = same.WallMs();
    files.outputArgument.args.channels = 1;
    Stopwatch change;
    files.SaveChangedSettings();
    changeMs = change.WallMs();
    Stopwatch exit;
    files.moreSetting.Save();
    files.outputArgument.Save();
    files.timerTaskDefaults.Save();
    exitMs = exit.WallMs();
  }
  std::printf("%-22s %7.2f MB  load %7.1f ms (cpu %7.1f)  store unchanged %6.2f ms  store one change %7.1f ms  exit save %7.1f ms\n",
              shape, static_cast<double>(bytes.size()) / 1e6, loadMs, loadCpu, sameMs, changeMs, exitMs);
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 4.0;
  const size_t chars = static_cast<size_t>(megabytes * 1e6 / 2);
  char folder[] = "/tmp/settings-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("XDG_DATA_HOME", folder, 1);

  Run("ordinary", L"[OUTPUT]\r\noutput_format=1\r\noutput_channel=2\r\n");
  Run("one long value", L"[OUTPUT]\r\noutput_id3_title=" + std::wstring(chars, L'x') + L"\r\n");
  std::wstring keys = L"[OUTPUT]\r\n";
  for (int i = 0; keys.size() < chars; ++i) keys += L"unknown_key_" + std::to_wstring(i) + L"=some value\r\n";
  Run("many unknown keys", keys);
  fs::remove_all(folder);
  return 0;
}
