#pragma once
// A tone played into a sink of the test audio server, in the background,
// for as long as the player lives.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

class TonePlayer {
 public:
  // A mono sine of `frequency` Hz at `amplitude` into `sink` for at most
  // `seconds`, from a raw file written into `dir`. Playing has begun on the
  // server when the constructor returns, or Playing() is false: the player
  // did not start, ended, or the server showed no stream of it in time.
  TonePlayer(const TempDir& dir, const std::string& sink, double frequency, double seconds, double amplitude = 0.4);
  // Mono `samples` at 44.1 kHz, played as `name` (unique in the process).
  TonePlayer(const TempDir& dir, const std::string& sink, const std::string& name, const std::vector<float>& samples);
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  bool Playing() const { return m_playing; }

 private:
  pid_t m_pid = -1;
  bool m_playing = false;
};

}  // namespace testsupport
