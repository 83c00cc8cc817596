#include "platform/os/descriptor_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events`, at most until `deadline`.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// The one write loop. Without a deadline it is write(2) and nothing else,
// which a signal handler may call; with one, each piece waits for room and
// goes without blocking, so a full socket cannot hold it past the deadline.
bool PutAll(int fd, const char* data, std::size_t size, const Clock::time_point* deadline) {
  while (size > 0) {
    if (deadline && !WaitReady(fd, POLLOUT, *deadline)) return false;
    const ssize_t n = deadline ? ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR || (deadline && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
      return false;
    }
    if (n == 0) {  // nothing taken: trying again would spin
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
  return PutAll(fd, static_cast<const char*>(data), size, nullptr);
}

bool SendAll(int fd, const void* data, std::size_t size, Clock::time_point deadline) {
  return PutAll(fd, static_cast<const char*>(data), size, &deadline);
}

bool ReceiveAll(int fd, void* data, std::size_t size, Clock::time_point deadline) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    if (!WaitReady(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

FileReadResult ReadWholeFile(const std::filesystem::path& path) {
  FileReadResult result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.missing = (errno == ENOENT);
    return result;
  }
  // Read straight into a string of the file's size: a large file is not
  // copied chunk by chunk.
  struct stat st {};
  const std::size_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  std::string& bytes = result.bytes;
  bytes.resize(size + 1);  // one more: a file that grew meanwhile is noticed
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2 + 64 * 1024);
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      bytes.clear();
      return result;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  ::close(fd);
  result.ok = true;
  return result;
}
