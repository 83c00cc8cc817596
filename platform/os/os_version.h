#pragma once
// What the system tells about itself: the distribution from os-release and
// the kernel and machine from uname.
#include <filesystem>
#include <string>
#include <vector>

struct OsVersionInfo {
  std::string name;     // PRETTY_NAME of os-release, else NAME and VERSION; may be empty
  std::string sysname;  // uname: "Linux"
  std::string release;  // uname: kernel release
  std::string machine;  // uname: "x86_64", "aarch64", ...
};

// The distribution's display name in an os-release text: PRETTY_NAME, else
// NAME followed by VERSION (or VERSION_ID); quotes and escapes removed.
std::string ParseOsReleaseName(const std::string& text);

// Fills the record from the first readable os-release file and uname; false
// when neither gave anything.
bool ReadOsVersionInfo(OsVersionInfo& info,
                       const std::vector<std::filesystem::path>& osReleaseFiles = {"/etc/os-release",
                                                                                  "/usr/lib/os-release"});

// Whether a uname machine name is a 64-bit architecture.
bool IsMachine64Bit(const std::string& machine);
