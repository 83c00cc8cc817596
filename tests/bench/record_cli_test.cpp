// The command-line recorder refuses what it cannot record with one line on
// stderr and exit status 2, before it makes any file.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/alsa_config.h"
#include "tests/support/audio_server.h"
#include "tests/support/media_decode.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_player.h"

extern char** environ;

namespace {

struct CliRun {
  int status = -1;
  std::string out, err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// A started record-cli, its stdout and stderr at the read ends of pipes.
struct CliChild {
  pid_t pid = -1;
  int out = -1, err = -1;
};

// `heldToModes`: root runs it without its right to override file modes.
CliChild SpawnRecordCli(std::vector<std::string> args, bool heldToModes = false) {
  int out[2], err[2];
  if (pipe(out) != 0) return {};
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::string program = RECORD_CLI;
  std::vector<std::string> prefix;
  if (heldToModes && geteuid() == 0) {
    prefix = {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search,-fowner",
              "--bounding-set=-dac_override,-dac_read_search,-fowner", program};
    program = prefix[0];
  }
  std::vector<char*> argv{program.data()};
  for (size_t i = 1; i < prefix.size(); ++i) argv.push_back(prefix[i].data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CliChild child;
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  child.out = out[0];
  child.err = err[0];
  return child;
}

// Reads the rest of both outputs, then waits for the child's end.
CliRun FinishRecordCli(CliChild child, std::string errSoFar = {}) {
  CliRun run;
  // stderr is small; stdout stays empty for a refused run.
  run.err = std::move(errSoFar) + ReadAll(child.err);
  run.out = ReadAll(child.out);
  close(child.out);
  close(child.err);
  if (child.pid > 0) waitpid(child.pid, &run.status, 0);
  return run;
}

CliRun RecordCli(std::vector<std::string> args, bool heldToModes = false) {
  const CliChild child = SpawnRecordCli(std::move(args), heldToModes);
  if (child.out < 0) return {};
  return FinishRecordCli(child);
}

}  // namespace

TEST(RecordCli, ArgumentsItCannotRecordAreRefusedWithOneLineAndNoFile) {
  // The device table comes from the test audio server; without one the
  // cases that name devices are left out.
  const bool devices = !testsupport::ConnectTestAudioServer().empty();
  struct Case {
    std::vector<std::string> args;
    const char* says = "";  // a part of the line, when it matters
  };
  const std::vector<Case> cases = {
      {{"--rate", "1", "2"}},
      {{"--rate", "44100x", "2"}},
      {{"--rate", "44100.5", "2"}},
      {{"--channels", "9", "--format", "wav", "2"}},
      {{"--channels", "two", "2"}},
      {{"--format", "amr", "--rate", "44100", "2"}},
      {{"nan"}},
      {{"inf"}},
      {{"0"}},
      {{"-3"}, "SECONDS must be more than 0"},
      {{"-5"}, "SECONDS must be more than 0"},
      {{"2s"}},
      // Numbers are decimal.
      {{"0x2"}, "SECONDS must be a number, not \"0x2\""},
      {{"--split", "0x1p3", "2"}, "--split must be a number"},
      {{"--quality", " 128", "2"}, "--quality must be a number"},
      {{"--split", "nan", "2"}},
      {{"--quality", "-5", "2"}},
      {{"--quality", "11", "--format", "ogg", "2"}},
      {{"--quality", "5", "--format", "wav", "2"}, "wav has a single quality (Lossless) and takes no --quality"},
      // No empty values.
      {{"--mic", "", "2"}, "--mic needs a value"},
      {{"--out", "", "2"}, "--out needs a value"},
      // Shorter than the shortest file of the format.
      {{"--split", "0.001", "2"}, "--split must be at least 0.1829 for mp3, the shortest file it plays"},
      {{"--split", "1e-9", "--format", "wav", "2"}, "--split must be at least 0.0233 for wav"},
      {{"1e-9"}, "SECONDS must be at least 0.1829 for mp3"},
      {{"--format", "xyz", "2"}},
      {{"--source", "loud", "2"}},
      {{"--mic-id", "no-such-microphone", "2"}},
      {{"--speaker", "No Such Speakers", "2"}},
      {{"--bogus", "2"}},
      {{"2", "3"}},
      {{"2", "--rate"}},
      // SECONDS itself.
      {{""}, "SECONDS is empty"},
      {{"--format", "wav"}, "SECONDS is missing"},
      {{"2", ""}, "an empty argument after SECONDS"},
  };
  for (Case c : cases) {
    const bool namesDevice = c.args[0] == "--mic-id" || c.args[0] == "--speaker";
    if (namesDevice && !devices) continue;
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    testsupport::TempDir dir;
    c.args.insert(c.args.begin(), {"--out", dir.path().string()});
    const CliRun run = RecordCli(c.args);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("record-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// The options are read on stdout, as a pager gets them, with status 0.
// A path to the output folder that runs through a file is told by that
// file's name, before anything is recorded.
TEST(RecordCli, HelpIsOnStandardOutputAndAPathThroughAFileIsToldByItsName) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const CliRun run = RecordCli({help});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.out.rfind("usage: record-cli [options] SECONDS\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--out DIR"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  testsupport::TempDir dir;
  const std::filesystem::path file = dir / "plain";
  testsupport::WriteFileBytes(file, "a file");
  for (const std::filesystem::path& out : {file, file / "sub" / "deeper"}) {
    SCOPED_TRACE(out.string());
    const CliRun run = RecordCli({"--source", "mic", "--format", "wav", "--out", out.string(), "1"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.err, "record-cli: --out: \"" + file.string() + "\" is a file, not a folder\n");
    EXPECT_EQ(testsupport::ReadFileBytes(file), "a file");
  }
}

// A folder that cannot be written: the end line has the code and the
// English text of the cause, with the file or folder it concerns. A folder
// of mode 555 is one without write permission, never a missing encoder
// (root is run without its right to override file modes).
TEST(RecordCliAudio, AFailureNamesItsCause) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "locked");
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
  struct Case {
    std::string folder;
    std::string line;  // the start of the end line
  };
  const Case cases[] = {
      {(dir / "locked").string(), "failed (code -13): No permission to write there; File: " + (dir / "locked").string() + "/"},
      {"/proc/quillmark-no-such-folder",
       "failed (code -2): The folder does not exist; Folder: /proc/quillmark-no-such-folder/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const CliRun run = RecordCli({"--source", "mic", "--format", "wav", "--out", c.folder, "1"}, /*heldToModes=*/true);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.out.rfind(c.line, 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("file"), std::string::npos) << run.out;  // no file line
    EXPECT_EQ(run.err, "");
  }
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
}

// Without ALSA's plug-ins no stream opens, though the devices are listed:
// exit 1 with a line that names the cause, and no file.
TEST(RecordCliAudio, WithoutTheAlsaPlugInItFailsAndNamesIt) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  const testsupport::ScopedAlsaWithoutPlugins noPlugins(dir.path());
  ASSERT_TRUE(noPlugins.ok());
  std::filesystem::create_directories(dir / "out");
  const CliRun run = RecordCli({"--out", (dir / "out").string(), "1"});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_EQ(run.out,
            "failed (code 1): Cannot open the device; System sound: Speakers; ALSA's \"pulse\" plug-in is missing "
            "(Debian package libasound2-plugins), so no sound device can be opened\n");
  EXPECT_EQ(run.err, "");  // PortAudio's and ALSA's complaints are debug lines
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

// A plain recording: a line per file and the end line in English, nothing
// on stderr; --debug adds the engine's lines there.
TEST(RecordCliAudio, ARecordingPrintsItsLinesAndDebugLinesOnlyWhenAsked) {
  REQUIRE_TEST_AUDIO_SERVER();
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "--debug" : "plain");
    testsupport::TempDir dir;
    std::vector<std::string> args = {"--source", "mic", "--format", "wav", "--out", dir.path().string(), "0.5"};
    if (debug) args.insert(args.begin(), "--debug");
    const CliRun run = RecordCli(args);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("file 1: " + dir.path().string() + "/", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(".wav\nfinished: 1 file(s)\n"), std::string::npos) << run.out;
    if (debug) {
      EXPECT_NE(run.err, "");
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

// SECONDS of "all sound" give a file of that length, with both sources to
// its last 10 ms; split files add up to it, with no stub of a file after.
TEST(RecordCliAudio, BothSourcesHoldTheAskedLengthToTheirEnd) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  testsupport::TonePlayer mic(dir, "micsink", 1000, 60);
  testsupport::TonePlayer system(dir, "spk", 3000, 60);
  ASSERT_TRUE(mic.Playing() && system.Playing());
  struct Case {
    std::vector<std::string> args;
    std::vector<double> files;  // their lengths
  };
  const Case cases[] = {
      {{"3"}, {3.0}},
      {{"--split", "1", "3"}, {1.0, 1.0, 1.0}},
      {{"2.5"}, {2.5}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.args.front());
    testsupport::TempDir out;
    c.args.insert(c.args.begin(), {"--source", "both", "--format", "wav", "--out", out.path().string()});
    const CliRun run = RecordCli(c.args);
    ASSERT_TRUE(WIFEXITED(run.status));
    ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), c.files.size()) << run.out;
    for (size_t i = 0; i < files.size(); ++i) {
      const auto audio = testsupport::DecodeAudioFile(files[i]);
      ASSERT_TRUE(audio.ok()) << audio.error;
      EXPECT_NEAR(audio.duration(), c.files[i], 0.02) << files[i];
      if (i + 1 < files.size()) continue;
      const auto left = testsupport::Channel(audio.samples, audio.channels, 0);
      const size_t window = audio.rate / 100;
      ASSERT_GT(left.size(), 50 * window);
      const std::vector<float> middle(left.begin() + 10 * static_cast<long>(window),
                                      left.begin() + 30 * static_cast<long>(window));
      const std::vector<float> tail(left.end() - 20 * static_cast<long>(window), left.end());
      for (const double tone : {1000.0, 3000.0}) {
        const double level = testsupport::ToneLevel(middle, audio.rate, tone);
        ASSERT_GT(level, 0.1) << tone;
        EXPECT_EQ(testsupport::LongestToneGap(tail, audio.rate, tone, level * 0.7, 0.01), 0.0) << tone;
      }
    }
  }
}

namespace {

// Runs a pactl command; its output (a module's index for load-module).
std::string Pactl(const std::string& args) {
  std::string text;
  if (FILE* p = popen(("pactl " + args + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    pclose(p);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

}  // namespace

// A microphone that goes away in the middle of a recording and comes back:
// told on stderr as it happens, and the last line says how long it gave
// nothing. (A microphone of its own: the server's others stay as they are.)
// Each step waits for the one before it, so the silence told is checked
// against the moments the source was gone, however slow the machine.
TEST(RecordCliAudio, ALostAndReturningSourceIsToldAsItHappens) {
  REQUIRE_TEST_AUDIO_SERVER();
  using Clock = std::chrono::steady_clock;
  const std::string remap = "module-remap-source master=lostsink.monitor source_name=lostmic "
                            "source_properties=device.description=LostMic";
  const std::string sink = Pactl("load-module module-null-sink sink_name=lostsink norewinds=1 "
                                 "sink_properties=device.description=LostFeed");
  std::string source = Pactl("load-module " + remap);
  ASSERT_FALSE(sink.empty());
  ASSERT_FALSE(source.empty());
  testsupport::TempDir dir;
  constexpr double kLength = 8.0;
  const CliChild child = SpawnRecordCli(
      {"--source", "mic", "--mic", "LostMic", "--format", "wav", "--out", dir.path().string(), "8"});
  ASSERT_GT(child.pid, 0);
  std::mutex mutex;
  std::condition_variable told;
  std::string err;
  std::thread reader([&] {
    char buffer[512];
    for (ssize_t n; (n = read(child.err, buffer, sizeof buffer)) > 0;) {
      std::lock_guard<std::mutex> lock(mutex);
      err.append(buffer, static_cast<size_t>(n));
      told.notify_all();
    }
  });
  const auto waitForText = [&](const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex);
    return told.wait_for(lock, std::chrono::seconds(60), [&] { return err.find(text) != std::string::npos; });
  };
  const auto recording = [&] {
    std::error_code ec;
    return !std::filesystem::is_empty(dir.path(), ec) && !ec;
  };
  for (const auto deadline = Clock::now() + std::chrono::seconds(60); !recording() && Clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool started = recording();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Clock::time_point goneFrom = Clock::now();
  Pactl("unload-module " + source);
  const Clock::time_point goneBy = Clock::now();
  const bool lostTold = waitForText("delivers nothing");
  // Gone for a second and a half at least.
  std::this_thread::sleep_until(goneBy + std::chrono::milliseconds(1500));
  const Clock::time_point backFrom = Clock::now();
  source = Pactl("load-module " + remap);
  const bool backTold = waitForText("delivers again");
  const Clock::time_point backBy = Clock::now();
  reader.join();
  const CliRun run = FinishRecordCli(child, err);
  Pactl("unload-module " + source);
  Pactl("unload-module " + sink);
  ASSERT_TRUE(started) << "no recording began: " << run.err;
  ASSERT_TRUE(lostTold) << run.err;
  ASSERT_TRUE(backTold) << run.err;

  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
  std::vector<std::string> lines;
  for (size_t at = 0; at < run.err.size();) {
    const size_t end = run.err.find('\n', at);
    lines.push_back(run.err.substr(at, end - at));
    at = end == std::string::npos ? run.err.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << run.err;
  EXPECT_EQ(lines[0].rfind("record-cli: the microphone delivers nothing (since ", 0), 0u) << run.err;
  EXPECT_EQ(lines[1].rfind("record-cli: the microphone delivers again (at ", 0), 0u) << run.err;
  double silent = 0, recorded = 0;
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "record-cli: the microphone had no signal for %lf s of %lf s", &silent,
                        &recorded),
            2)
      << lines[2];
  // No signal while the source was surely gone, and none after it was told back
  // (a tenth for the told figure's rounding; the device's last buffer may
  // still come once it is gone).
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  EXPECT_GE(silent, seconds(backFrom - goneBy) - 0.25);
  EXPECT_LE(silent, seconds(backBy - goneFrom) + 0.1);
  EXPECT_NEAR(recorded, kLength, 0.25);
}
