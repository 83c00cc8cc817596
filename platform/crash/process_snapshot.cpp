#include "platform/crash/process_snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <system_error>

namespace {

constexpr char kSuffix[] = "_minidump.dmp";

std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsSnapshotName(const std::string& name) {
  static const std::regex pattern(R"(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}_minidump\.dmp)");
  return std::regex_match(name, pattern);
}

// The whole text written, or false (the file is then removed again).
bool WriteNew(const std::filesystem::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = ::close(fd) == 0 && done == text.size();
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace

std::string DescribeProcess() {
  std::ostringstream out;
  std::error_code ec;
  out << "pid=" << getpid() << '\n';
  out << "program=" << std::filesystem::read_symlink("/proc/self/exe", ec).string() << '\n';
  std::string cmdline = ReadWhole("/proc/self/cmdline");
  std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
  while (!cmdline.empty() && cmdline.back() == ' ') cmdline.pop_back();
  out << "cmdline=" << cmdline << '\n';
  std::istringstream status(ReadWhole("/proc/self/status"));
  std::string line;
  while (std::getline(status, line)) {
    for (const char* key : {"VmPeak:", "VmSize:", "VmRSS:", "Threads:"}) {
      if (line.rfind(key, 0) == 0) out << line << '\n';
    }
  }
  int descriptors = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++descriptors;
  out << "open_descriptors=" << descriptors << '\n';
  return out.str();
}

std::string StartupSnapshotName(std::time_t utc) {
  std::tm t{};
  gmtime_r(&utc, &t);
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d %02d-%02d-%02d%s", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, kSuffix);
  return name;
}

std::filesystem::path WriteStartupSnapshot(const std::filesystem::path& folder, std::time_t utc) {
  const std::string name = StartupSnapshotName(utc);
  const std::filesystem::path path = folder / name;
  if (!WriteNew(path, DescribeProcess())) return {};
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string other = it->path().filename().string();
    std::error_code typeError;
    if (other != name && IsSnapshotName(other) && it->is_regular_file(typeError) && !it->is_symlink(typeError)) {
      std::error_code removeError;
      std::filesystem::remove(it->path(), removeError);
    }
  }
  return path;
}
