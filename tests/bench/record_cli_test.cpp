// The command-line recorder refuses what it cannot record with one line on
// stderr and exit status 2, before it makes any file.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/audio_server.h"
#include "tests/support/temp_dir.h"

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

CliRun RecordCli(std::vector<std::string> args) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::string program = RECORD_CLI;
  std::vector<char*> argv{program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  CliRun run;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  // stderr is small; stdout stays empty for a refused run.
  run.err = ReadAll(err[0]);
  run.out = ReadAll(out[0]);
  close(out[0]);
  close(err[0]);
  if (spawned) waitpid(pid, &run.status, 0);
  return run;
}

}  // namespace

TEST(RecordCli, ArgumentsItCannotRecordAreRefusedWithOneLineAndNoFile) {
  // The device table comes from the test audio server; without one the
  // cases that name devices are left out.
  const bool devices = !testsupport::ConnectTestAudioServer().empty();
  const std::vector<std::vector<std::string>> cases = {
      {"--rate", "1", "2"},
      {"--rate", "44100x", "2"},
      {"--rate", "44100.5", "2"},
      {"--channels", "9", "--format", "wav", "2"},
      {"--channels", "two", "2"},
      {"--format", "amr", "--rate", "44100", "2"},
      {"nan"},
      {"inf"},
      {"0"},
      {"-3"},
      {"2s"},
      {"--split", "nan", "2"},
      {"--quality", "-5", "2"},
      {"--quality", "11", "--format", "ogg", "2"},
      {"--format", "xyz", "2"},
      {"--source", "loud", "2"},
      {"--mic-id", "no-such-microphone", "2"},
      {"--speaker", "No Such Speakers", "2"},
      {"--bogus", "2"},
      {"2", "3"},
      {"2", "--rate"},
  };
  for (std::vector<std::string> args : cases) {
    const bool namesDevice = args[0] == "--mic-id" || args[0] == "--speaker";
    if (namesDevice && !devices) continue;
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    testsupport::TempDir dir;
    args.insert(args.begin(), {"--out", dir.path().string()});
    const CliRun run = RecordCli(args);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("record-cli: ", 0), 0u) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// A folder that cannot be written: the end line keeps the code and the text
// of the recorder's table and adds the system's cause with the path.
TEST(RecordCliAudio, AFailureNamesItsCause) {
  REQUIRE_TEST_AUDIO_SERVER();
  const std::string folder = geteuid() == 0 ? "/sys" : "/proc/quillmark-no-such-folder";
  const CliRun run = RecordCli({"--source", "mic", "--format", "wav", "--out", folder, "1"});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  const std::string expected = geteuid() == 0 ? "failed (code -13): 编码器找不到 (Permission denied: /sys/"
                                              : "failed (code -2): 打开编码器失败 (No such file or directory: ";
  EXPECT_EQ(run.out.rfind(expected, 0), 0u) << run.out;
  EXPECT_NE(run.out.find(".wav)\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("file"), std::string::npos) << run.out;  // no file line
}
