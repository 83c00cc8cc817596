#pragma once
// Collects the exit status of programs the recorder started, so that none
// stays behind as a zombie. One thread, started with the first child and
// owned here, waits on a pidfd per child; Stop() (or the destructor) ends
// and joins it. Children still running then are left to run: once the
// recorder exits, the system reaps them.
#include <sys/types.h>

#include <mutex>
#include <thread>
#include <vector>

class CChildReaper {
 public:
  CChildReaper() = default;
  ~CChildReaper();
  CChildReaper(const CChildReaper&) = delete;
  CChildReaper& operator=(const CChildReaper&) = delete;

  // Takes over waiting for `pid`, a child of this process. False when the
  // reaper has stopped or cannot watch it: the child is then left as it is.
  bool Watch(pid_t pid);
  // Ends the thread and joins it; later Watch calls are refused.
  void Stop();
  // Children watched and not yet ended.
  size_t Pending() const;

 private:
  void Run();
  void Wake();

  mutable std::mutex mu_;
  std::vector<int> added_;    // pidfds handed over, not yet taken by the thread
  size_t watching_ = 0;       // pidfds the thread holds
  int wakeFd_ = -1;           // eventfd: new children or stop
  bool stopping_ = false;
  bool stopped_ = false;
  std::thread thread_;
};
