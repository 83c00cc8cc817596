/*
 * Plays a tone by writing it as raw 16-bit samples and handing the file to a pacat child process.
 * The constructor then polls the server through pactl until the stream is listed and its sink
 * runs, the child exits, or the time is up. The destructor stops the child and reaps it.
 */
#include "tests/support/tone_player.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/audio_server.h"
#include "tests/support/signal.h"

extern char** environ;

namespace testsupport {

namespace {

constexpr int kRate = 44100;

// Whether the server lists a playback stream of that name, and the sink
// renders a stream.
bool ServerPlays(const std::string& name, const std::string& sink) {
  if (Pactl("list sink-inputs").find("application.name = \"" + name + "\"") == std::string::npos) return false;
  const std::string sinks = Pactl("list short sinks");
  for (size_t at = 0; at < sinks.size();) {
    // A last line without a newline gives npos, which min cuts to the end of the text.
    const size_t end = std::min(sinks.find('\n', at), sinks.size());
    const std::string line = sinks.substr(at, end - at);
    // The tabs on both sides make the whole name match: "out" does not find the line of "out2".
    if (line.find("\t" + sink + "\t") != std::string::npos) return line.find("RUNNING") != std::string::npos;
    at = end + 1;
  }
  return false;
}

}  // namespace

TonePlayer::TonePlayer(const TempDir& dir, const std::string& sink, double frequency, double seconds,
                       double amplitude)
    : TonePlayer(dir, sink,
                 "tone-" + sink + "-" + std::to_string(static_cast<long>(frequency)) + "-" +
                     std::to_string(static_cast<long>(getpid())),
                 MakeSine(frequency, amplitude, kRate, seconds)) {}

TonePlayer::TonePlayer(const TempDir& dir, const std::string& sink, const std::string& name,
                       const std::vector<float>& tone) {
  const auto path = dir / (name + ".raw");
  const auto samples = ToS16(tone);
  // The temporary stream closes at the end of this statement, so the file is complete before pacat
  // opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  // A long buffer: the tone plays on whole while the machine is busy.
  std::vector<std::string> args = {"pacat", "--playback", "-d", sink, "--latency-msec=400", "--format=s16le",
                                   "--rate=" + std::to_string(kRate), "--channels=1",
                                   "--property=application.name=" + name, path.string()};
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn has
  // returned.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "pacat", nullptr, nullptr, argv.data(), environ) != 0) return;
  m_pid = pid;
  // A generous bound for a busy machine.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The assignment inside the condition leaves the last answer in m_playing, also when the
  // deadline ends the loop.
  while (!(m_playing = ServerPlays(name, sink)) && std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {  // pacat gave up (no server, no such sink)
      // The child is already reaped and its pid may be reused, so the destructor must not signal
      // it.
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TonePlayer::~TonePlayer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  waitpid(m_pid, &status, 0);
}

}  // namespace testsupport
