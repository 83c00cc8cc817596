#pragma once
// Access to the private test audio server of scripts/test-audio-server.
//
// REQUIRE_TEST_AUDIO_SERVER() at the top of a test (whose suite name ends in
// "Audio") makes sure PULSE_SERVER points at the server. When no server is
// reachable the test fails with a clear message under CI (CI=true) and is
// skipped otherwise.
#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Sets PULSE_SERVER from the server's address file when it is not set yet;
// answers the address, or "" when no server can be reached.
std::string ConnectTestAudioServer();
bool RunningUnderCi();
// Runs pactl with `args` against the server; what it printed, less the
// last line's end (a module's index, for load-module).
std::string Pactl(const std::string& args);

}  // namespace testsupport

#define REQUIRE_TEST_AUDIO_SERVER()                                                     \
  do {                                                                                  \
    if (::testsupport::ConnectTestAudioServer().empty()) {                              \
      if (::testsupport::RunningUnderCi()) {                                            \
        FAIL() << "the test audio server is not reachable: start it with "              \
                  "scripts/test-audio-server start (scripts/test does this)";           \
      } else {                                                                          \
        GTEST_SKIP() << "no test audio server (scripts/test-audio-server start)";      \
      }                                                                                 \
    }                                                                                   \
  } while (0)
