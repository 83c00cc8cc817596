// Whole transfers through a descriptor: nothing lost to a short write or a
// signal, and a socket's deadline holds when its peer reads nothing.
#include "platform/os/descriptor_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 4096);
  return bytes;
}

void Interrupt(int) {}

// A writer kept waiting on a pipe of one page and interrupted by a signal
// (set without SA_RESTART) again and again: its writes come back short, or
// with EINTR before their first byte, and every byte still arrives once, in
// order.
TEST(DescriptorIo, WriteAllGoesOnThroughShortWritesAndSignals) {
  struct sigaction action {}, previous{};
  action.sa_handler = Interrupt;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  const std::string sent = Pattern(1 << 20);

  std::atomic<bool> finished{false};
  bool written = false;
  int error = 0;
  std::thread writer([&] {
    written = WriteAll(fds[1], sent.data(), sent.size());
    error = errno;
    close(fds[1]);
    finished = true;
  });
  std::string got;
  char chunk[1000];
  for (;;) {
    if (!finished) pthread_kill(writer.native_handle(), SIGUSR1);
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  writer.join();
  close(fds[0]);
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_TRUE(written) << std::strerror(error);
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

// Far more than a socket holds: sent and received whole while the peer
// reads; given up at the deadline, not blocked in send, while it reads
// nothing; a failure, not a SIGPIPE ending the process, once it has gone.
TEST(DescriptorIo, SendAllHoldsItsDeadlineOnAFullSocketAndFailsWhenThePeerHasGone) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const std::string sent = Pattern(8 << 20);
  const auto later = Clock::now() + std::chrono::minutes(2);

  std::string got(sent.size(), '\0');
  bool received = false;
  std::thread reader([&] { received = ReceiveAll(pair[1], got.data(), got.size(), later); });
  EXPECT_TRUE(SendAll(pair[0], sent.data(), sent.size(), later)) << std::strerror(errno);
  reader.join();
  EXPECT_TRUE(received);
  EXPECT_TRUE(got == sent);

  const auto deadline = Clock::now() + std::chrono::milliseconds(200);
  EXPECT_FALSE(SendAll(pair[0], sent.data(), sent.size(), deadline));
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_GE(Clock::now(), deadline);

  close(pair[1]);
  EXPECT_FALSE(SendAll(pair[0], sent.data(), 1, later));
  EXPECT_EQ(errno, EPIPE);
  char answer = 0;
  EXPECT_FALSE(ReceiveAll(pair[0], &answer, 1, later));
  close(pair[0]);
}

}  // namespace
