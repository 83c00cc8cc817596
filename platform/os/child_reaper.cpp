/*
 * Waits for child processes on one background thread, which polls a pidfd per child and collects
 * those that have ended. Watch queues a pidfd under mu_ and writes to an eventfd; this breaks the
 * poll, and the thread takes the queue into its own list. Stop wakes it the same way and joins it
 * before closing what is left.
 */
#include "platform/os/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/os/debug_output.h"

namespace {

int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// The child's status once it has ended (the pidfd is readable then).
void Collect(int pidfd) {
  siginfo_t info{};
  while (waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) < 0 && errno == EINTR) {
  }
  close(pidfd);
}

}  // namespace

CChildReaper::~CChildReaper() { Stop(); }

bool CChildReaper::Watch(pid_t pid) {
  const int pidfd = OpenPidfd(pid);
  {
    std::lock_guard lock(mu_);
    if (pidfd >= 0 && !stopping_ && !stopped_) {
      if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (wakeFd_ >= 0) {
        added_.push_back(pidfd);
        if (!thread_.joinable()) thread_ = std::thread(&CChildReaper::Run, this);
        Wake();
        return true;
      }
    }
  }
  if (pidfd >= 0) close(pidfd);
  // Never a blocking wait here: the caller is the window's thread.
  OutputDebugStringA("launcher: a started program is not watched; it is reaped when the recorder exits\n");
  return false;
}

void CChildReaper::Wake() {
  const std::uint64_t one = 1;
  if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

void CChildReaper::Stop() {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopping_ = true;
    Wake();
  }
  // Joined without the lock: the thread needs mu_ to see stopping_, and holding it here would
  // deadlock.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mu_);
  for (int fd : added_) close(fd);
  added_.clear();
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
  stopped_ = true;
}

size_t CChildReaper::Pending() const {
  std::lock_guard lock(mu_);
  // Two pidfds queued while the thread holds three give 5. An ended child still counts until the
  // thread's next round sets watching_ anew.
  return added_.size() + watching_;
}

void CChildReaper::Run() {
  std::vector<int> children;
  for (;;) {
    int wake = -1;
    {
      std::lock_guard lock(mu_);
      children.insert(children.end(), added_.begin(), added_.end());
      added_.clear();
      watching_ = children.size();
      // The queue is taken over before this check, so pidfds added just before the stop are closed
      // below with the rest.
      if (stopping_) break;
      wake = wakeFd_;
    }
    std::vector<pollfd> fds{{wake, POLLIN, 0}};
    for (int fd : children) fds.push_back({fd, POLLIN, 0});
    // After a signal interrupts the poll, revents are still the zeros set above, so every child
    // counts as running and the loop goes round again.
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      (void)!read(wake, &count, sizeof count);
    }
    std::vector<int> running;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) Collect(fds[i].fd);
      else running.push_back(fds[i].fd);
    }
    children.swap(running);
  }
  // Still running at the end: left to the system.
  for (int fd : children) close(fd);
  std::lock_guard lock(mu_);
  watching_ = 0;
}
