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

std::ptrdiff_t ReadWholeFileWith(const std::filesystem::path& path, void* buffer,
                                 char* (*room)(void* buffer, std::size_t length), bool* missing) {
  if (missing) *missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT;
    return -1;
  }
  // Read straight into a buffer of the file's size: a large file is not
  // copied chunk by chunk.
  struct stat st {};
  const std::size_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  std::size_t length = size + 1;  // one more: a file that grew meanwhile is noticed
  char* bytes = room(buffer, length);
  std::size_t have = 0;
  for (;;) {
    if (have == length) bytes = room(buffer, length = length * 2 + 64 * 1024);
    const ssize_t n = ::read(fd, bytes + have, length - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return static_cast<std::ptrdiff_t>(have);
}

FileReadResult ReadWholeFile(const std::filesystem::path& path) {
  FileReadResult result;
  result.ok = ReadWholeFileInto(path, result.bytes, &result.missing);
  return result;
}
