// A stream of tiny tasks through one task pool: several threads push them
// at once, as fast as they can or with a pause now and then that lets the
// workers run out of work and leave. Prints the wall time from the first
// push to the last task's end, and how many threads ran tasks (the pool
// starts a worker only when fewer than its limit are at work).
//
//   taskpool [tasks per thread=1000] [threads=4] [workers=2] [rounds=5]
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/task_pool.h"
#include "platform/os/debug_output.h"

namespace {

struct Tally {
  std::mutex m;
  std::condition_variable cv;
  int left = 0;
  std::set<long> threads;  // kernel ids of the threads that ran tasks
};

class Tiny : public ITask {
 public:
  explicit Tiny(Tally* tally) : m_tally(tally) {}
  bool Run() override {
    const long tid = static_cast<long>(syscall(SYS_gettid));
    {
      std::lock_guard lock(m_tally->m);
      m_tally->threads.insert(tid);
      --m_tally->left;
    }
    m_tally->cv.notify_all();
    return true;
  }
  bool Stop() override { return true; }

 private:
  Tally* m_tally;
};

struct Result {
  double ms = 0;
  size_t threads = 0;
};

Result RunStream(int perThread, int threads, int workers, bool pauses) {
  CTaskPool pool;
  pool.SetMaxWorkers(workers);
  Tally tally;
  tally.left = perThread * threads;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pushers;
  for (int t = 0; t < threads; ++t)
    pushers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) {
        pool.Push(L"t" + std::to_wstring(t * perThread + i), std::make_shared<Tiny>(&tally));
        if (pauses && i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  for (auto& p : pushers) p.join();
  std::unique_lock lock(tally.m);
  tally.cv.wait(lock, [&] { return tally.left == 0; });
  Result r;
  r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  r.threads = tally.threads.size();
  lock.unlock();
  pool.StopAll();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int perThread = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  const int workers = argc > 3 ? std::atoi(argv[3]) : 2;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  if (perThread < 1 || threads < 1 || workers < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: taskpool [TASKS PER THREAD] [THREADS] [WORKERS] [ROUNDS]\n");
    return 2;
  }
  SetDebugOutputToStderr(false);  // a line for every worker joined
  std::printf("%d tasks from %d threads, at most %d workers; median (min-max) of %d rounds\n",
              perThread * threads, threads, workers, rounds);
  for (bool pauses : {false, true}) {
    std::vector<double> ms;
    std::vector<size_t> started;
    for (int i = 0; i < rounds; ++i) {
      const Result r = RunStream(perThread, threads, workers, pauses);
      ms.push_back(r.ms);
      started.push_back(r.threads);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(started.begin(), started.end());
    std::printf("%-26s %8.1f ms (%.1f-%.1f)   threads that ran tasks %zu (%zu-%zu)\n",
                pauses ? "pause 1 ms every 100:" : "pushed without pause:", ms[ms.size() / 2],
                ms.front(), ms.back(), started[started.size() / 2], started.front(), started.back());
  }
  return 0;
}
