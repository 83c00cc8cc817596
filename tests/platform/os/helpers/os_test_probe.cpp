// A small program that the platform tests start:
//   os_test_probe args OUT [ARG...]      writes each ARG followed by a zero byte to OUT
//   os_test_probe env OUT [ARG...]       writes "cwd=FOLDER" and then its environment to OUT,
//                                        each followed by a zero byte
//   os_test_probe second-instance NAME OUT   runs as a later instance of NAME and
//                                            writes "activated", "not-found" or "first" to OUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

extern char** environ;

#include "platform/os/single_instance.h"

namespace {

// Written aside and renamed, so that a reader never sees half a file.
void WriteResult(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  if (mode == "args") {
    std::string bytes;
    for (int i = 3; i < argc; ++i) {
      bytes += argv[i];
      bytes.push_back('\0');
    }
    WriteResult(argv[2], bytes);
    return 0;
  }
  if (mode == "env") {
    std::string bytes = "cwd=" + std::filesystem::current_path().string();
    bytes.push_back('\0');
    for (char** e = environ; *e; ++e) {
      bytes += *e;
      bytes.push_back('\0');
    }
    WriteResult(argv[2], bytes);
    return 0;
  }
  if (mode == "second-instance" && argc >= 4) {
    SingleInstance instance(argv[2]);
    if (instance.IsFirst()) {
      WriteResult(argv[3], "first");
      return 3;
    }
    bool found = instance.RequestActivation(L"RuviVezEZIrozo", L"Quillmark Voice Recorder");
    WriteResult(argv[3], found ? "activated" : "not-found");
    return 0;
  }
  return 2;
}
