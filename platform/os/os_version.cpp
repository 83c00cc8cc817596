/*
 * Builds a system description from two sources, os-release text and uname. ReadOsVersionInfo takes
 * the text of the first file that opens, ParseOsReleaseName turns its lines into a map and picks a
 * display name, and Unquote cleans each value. Either source may fail alone without failing the
 * whole.
 */
#include "platform/os/os_version.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// One os-release value: unquoted, with the shell escapes of double quotes undone.
std::string Unquote(std::string value) {
  while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      // A backslash inside double quotes gives way to the character after it, so "a\"b" yields
      // a"b; one right before the closing quote is kept. Single quotes keep their backslashes.
      if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return value;
}

}  // namespace

std::string ParseOsReleaseName(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const auto equals = line.find('=', start);
    if (equals == std::string::npos) continue;
    // A name given twice keeps its last value.
    fields[line.substr(start, equals - start)] = Unquote(line.substr(equals + 1));
  }
  if (!fields["PRETTY_NAME"].empty()) return fields["PRETTY_NAME"];
  std::string name = fields["NAME"];
  const std::string version = fields["VERSION"].empty() ? fields["VERSION_ID"] : fields["VERSION"];
  if (!name.empty() && !version.empty()) name += " ";
  return name + version;
}

bool ReadOsVersionInfo(OsVersionInfo& info, const std::vector<std::filesystem::path>& osReleaseFiles) {
  info = {};
  for (const auto& path : osReleaseFiles) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::stringstream text;
    text << in.rdbuf();
    info.name = ParseOsReleaseName(text.str());
    // Stops at the first file that opens, even if it gave no name.
    break;
  }
  utsname names{};
  if (uname(&names) == 0) {
    info.sysname = names.sysname;
    info.release = names.release;
    info.machine = names.machine;
  }
  return !info.name.empty() || !info.sysname.empty();
}

bool IsMachine64Bit(const std::string& machine) {
  // "64" covers names such as x86_64 and ppc64le; the other two are 64-bit without saying so.
  return machine.find("64") != std::string::npos || machine == "s390x" || machine == "alpha";
}
