#include "platform/crash/process_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "platform/os/descriptor_io.h"
#include "platform/os/private_files.h"

namespace {

constexpr char kSuffix[] = "_minidump.dmp";

// What tells the file the program wrote from any other under its name: the
// same file (device and inode), untouched since (size and change time; a
// file made later in the freed inode has a later change time).
struct FileIdentity {
  unsigned long long device = 0, inode = 0, size = 0;
  long long changeSeconds = 0, changeNanoseconds = 0;

  static FileIdentity Of(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            static_cast<unsigned long long>(st.st_size), static_cast<long long>(st.st_ctim.tv_sec),
            static_cast<long long>(st.st_ctim.tv_nsec)};
  }
  bool operator==(const FileIdentity&) const = default;
};

// The record: the identity on its first line, then the path to the end.
std::string RecordText(const FileIdentity& id, const std::filesystem::path& path) {
  std::ostringstream out;
  out << id.device << ' ' << id.inode << ' ' << id.size << ' ' << id.changeSeconds << ' ' << id.changeNanoseconds
      << '\n'
      << path.native();
  return out.str();
}

bool ParseRecord(const std::string& text, FileIdentity* id, std::filesystem::path* path) {
  const size_t newline = text.find('\n');
  if (newline == std::string::npos || newline + 1 >= text.size()) return false;
  std::istringstream head(text.substr(0, newline));
  if (!(head >> id->device >> id->inode >> id->size >> id->changeSeconds >> id->changeNanoseconds)) return false;
  *path = text.substr(newline + 1);
  return path->is_absolute() && path->has_filename();
}

// Removes `path` only while it is the plain file of this user's that `id`
// names; the check and the removal go through one handle on its folder, so a
// folder swapped in meanwhile is not what is removed from.
void RemoveIfStill(const std::filesystem::path& path, const FileIdentity& id) {
  const int folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  const std::string name = path.filename().native();
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == ::geteuid() && FileIdentity::Of(st) == id)
    ::unlinkat(folder, name.c_str(), 0);
  ::close(folder);
}

void RemovePrevious(const std::filesystem::path& record) {
  FileIdentity id;
  std::filesystem::path previous;
  if (ParseRecord(ReadWholeFile(record).bytes, &id, &previous)) RemoveIfStill(previous, id);
}

// A new file only (never one that is there, never through a link); its
// identity once the whole text is in, else false and it is gone again.
bool CreateNew(const std::filesystem::path& path, const std::string& text, FileIdentity* id) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  const bool written = WriteAll(fd, text.data(), text.size()) && ::fstat(fd, &st) == 0;
  const bool closed = ::close(fd) == 0;
  if (written) *id = FileIdentity::Of(st);
  if (written && closed) return true;
  if (written) RemoveIfStill(path, *id);
  return false;
}

void KeepRecord(const std::filesystem::path& record, const std::string& text) {
  if (!CreatePrivateFolders(record.parent_path())) return;
  const int fd = OpenPrivateFile(record, O_WRONLY | O_TRUNC);
  if (fd < 0) return;
  WriteAll(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace

std::string DescribeProcess() {
  std::ostringstream out;
  std::error_code ec;
  out << "pid=" << getpid() << '\n';
  out << "program=" << std::filesystem::read_symlink("/proc/self/exe", ec).string() << '\n';
  std::string cmdline = ReadWholeFile("/proc/self/cmdline").bytes;
  std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
  while (!cmdline.empty() && cmdline.back() == ' ') cmdline.pop_back();
  out << "cmdline=" << cmdline << '\n';
  std::istringstream status(ReadWholeFile("/proc/self/status").bytes);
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

std::filesystem::path WriteStartupSnapshot(const std::filesystem::path& folder, const std::filesystem::path& record,
                                           std::time_t utc) {
  if (!record.empty()) RemovePrevious(record);
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(folder, ec) / StartupSnapshotName(utc);
  FileIdentity id;
  const bool written = !ec && CreateNew(path, DescribeProcess(), &id);
  if (!record.empty()) KeepRecord(record, written ? RecordText(id, path) : std::string());
  return written ? path : std::filesystem::path();
}
