/*
 * Finds a sound server that the tests can reach and runs pactl against it. An address already in
 * PULSE_SERVER is kept if its Unix socket accepts a connection; otherwise the first line of the
 * address file is tried and, if it answers, put into the environment, where the pactl child
 * processes inherit it.
 */
#include "tests/support/audio_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace testsupport {
namespace {

bool SocketAnswers(const std::string& address) {
  const std::string prefix = "unix:";
  if (address.rfind(prefix, 0) != 0) return false;
  std::string path = address.substr(prefix.size());
  sockaddr_un addr{};
  // The path must fit with its closing zero, which the copy below includes: where sun_path has 108
  // bytes, 107 characters is the longest path that passes.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

std::string AddressFromFile() {
  const char* dir = std::getenv("RECORDER_TEST_AUDIO_DIR");
  std::string base = dir ? dir : std::string(RECORDER_BINARY_DIR) + "/test-audio";
  std::ifstream in(base + "/pulse-server");
  // Stays empty when the file is missing, which the caller takes as no server.
  std::string address;
  std::getline(in, address);
  return address;
}

}  // namespace

std::string ConnectTestAudioServer() {
  const char* current = std::getenv("PULSE_SERVER");
  if (current && SocketAnswers(current)) return current;
  std::string address = AddressFromFile();
  if (address.empty() || !SocketAnswers(address)) return "";
  setenv("PULSE_SERVER", address.c_str(), 1);
  return address;
}

bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

std::string Pactl(const std::string& args) {
  std::string text;
  if (FILE* p = popen(("pactl " + args + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
    pclose(p);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace testsupport
