#include "foundation/task_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A task that records its Run and Stop calls; with `blockUntilStop` its Run
// waits (bounded) until Stop is called.
class ProbeTask : public ITask {
 public:
  explicit ProbeTask(std::function<void()> work = {}, bool blockUntilStop = false)
      : work_(std::move(work)), block_(blockUntilStop) {}

  bool Run() override {
    {
      std::lock_guard lock(m_);
      ++runs_;
      m_running = true;
    }
    m_cv.notify_all();
    if (work_) work_();
    std::unique_lock lock(m_);
    if (block_) m_cv.wait_for(lock, 20s, [&] { return stops_ > 0; });
    m_running = false;
    finished_ = true;
    return true;
  }
  bool Stop() override {
    {
      std::lock_guard lock(m_);
      ++stops_;
      stoppedWhileRunning_ = m_running;
    }
    m_cv.notify_all();
    return true;
  }

  bool WaitRunning() {
    std::unique_lock lock(m_);
    return m_cv.wait_for(lock, 20s, [&] { return m_running; });
  }
  int runs() { std::lock_guard lock(m_); return runs_; }
  int stops() { std::lock_guard lock(m_); return stops_; }
  bool finished() { std::lock_guard lock(m_); return finished_; }
  bool stoppedWhileRunning() { std::lock_guard lock(m_); return stoppedWhileRunning_; }

 private:
  std::function<void()> work_;
  bool block_;
  std::mutex m_;
  std::condition_variable m_cv;
  int runs_ = 0, stops_ = 0;
  bool m_running = false, finished_ = false, stoppedWhileRunning_ = false;
};

bool WaitFor(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// Counts finished tasks down to zero; waits on that, bounded far beyond what
// any run needs.
class Countdown {
 public:
  explicit Countdown(int count) : left_(count) {}
  void CountOne() {
    {
      std::lock_guard lock(m_);
      --left_;
    }
    cv_.notify_all();
  }
  bool WaitZero() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 120s, [&] { return left_ <= 0; });
  }
  int left() {
    std::lock_guard lock(m_);
    return left_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int left_;
};

// Pushes `perThread` tasks from each of `threads` threads, task `id` under
// the name "t<id>", and waits for the pushers; with `pauses` each pusher
// sleeps now and then so that workers run out of work and leave.
void PushFromThreads(CTaskPool& pool, int threads, int perThread, bool pauses,
                     const std::function<std::shared_ptr<ITask>(int id)>& make) {
  std::vector<std::thread> pushers;
  for (int t = 0; t < threads; ++t)
    pushers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) {
        const int id = t * perThread + i;
        pool.Push(L"t" + std::to_wstring(id), make(id));
        if (pauses && i % 100 == 0) std::this_thread::sleep_for(1ms);
      }
    });
  for (auto& p : pushers) p.join();
}

}  // namespace

TEST(TaskPool, RefusesListedNamesOnly) {
  CTaskPool pool;
  auto first = std::make_shared<ProbeTask>(nullptr, true);
  pool.Push(L"open", first);
  ASSERT_TRUE(first->WaitRunning());

  // While "open" runs (or waits behind it), a second "open" is dropped.
  auto queued = std::make_shared<ProbeTask>();
  auto duplicateOfRunning = std::make_shared<ProbeTask>();
  auto duplicateOfQueued = std::make_shared<ProbeTask>();
  auto otherCase = std::make_shared<ProbeTask>();
  pool.Push(L"close", queued);
  pool.Push(L"open", duplicateOfRunning);
  pool.Push(L"close", duplicateOfQueued);
  pool.Push(L"Open", otherCase);
  EXPECT_EQ(pool.GetTaskCount(), 3u);

  first->Stop();  // lets the first Run end
  ASSERT_TRUE(WaitFor([&] { return otherCase->finished() && pool.GetTaskCount() == 0; }));
  EXPECT_EQ(queued->runs(), 1);
  EXPECT_EQ(otherCase->runs(), 1);

  // The name is free again once its task finished.
  auto again = std::make_shared<ProbeTask>();
  pool.Push(L"open", again);
  ASSERT_TRUE(WaitFor([&] { return again->finished(); }));

  pool.StopAll();
  for (auto& dropped : {duplicateOfRunning, duplicateOfQueued}) {
    EXPECT_EQ(dropped->runs(), 0);
    EXPECT_EQ(dropped->stops(), 0);
  }
}

TEST(TaskPool, OneWorkerRunsInPushOrderOneAtATime) {
  CTaskPool pool;
  std::mutex m;
  std::vector<std::string> trace;
  std::vector<std::shared_ptr<ProbeTask>> tasks;
  for (int i = 0; i < 3; ++i) {
    auto task = std::make_shared<ProbeTask>([&, i] {
      { std::lock_guard lock(m); trace.push_back("begin" + std::to_string(i)); }
      std::this_thread::sleep_for(5ms);
      { std::lock_guard lock(m); trace.push_back("end" + std::to_string(i)); }
    });
    tasks.push_back(task);
    pool.Push(L"task" + std::to_wstring(i), task);
  }
  ASSERT_TRUE(WaitFor([&] { return tasks[2]->finished(); }));
  pool.StopAll();
  std::lock_guard lock(m);
  EXPECT_EQ(trace, (std::vector<std::string>{"begin0", "end0", "begin1", "end1", "begin2", "end2"}));
}

TEST(TaskPool, StopAllStopsRunningAndQueuedTasks) {
  CTaskPool pool;
  auto running = std::make_shared<ProbeTask>(nullptr, true);
  auto queued1 = std::make_shared<ProbeTask>(), queued2 = std::make_shared<ProbeTask>();
  pool.Push(L"running", running);
  ASSERT_TRUE(running->WaitRunning());
  pool.Push(L"queued1", queued1);
  pool.Push(L"queued2", queued2);

  EXPECT_TRUE(pool.StopAll());
  EXPECT_TRUE(running->finished());  // StopAll waited for its Run
  EXPECT_EQ(running->stops(), 1);
  EXPECT_TRUE(running->stoppedWhileRunning());
  EXPECT_EQ(running->GetState(), TASK_STATE_RUNNING | TASK_STATE_STOPPED);
  for (auto& q : {queued1, queued2}) {
    EXPECT_EQ(q->runs(), 0);
    EXPECT_EQ(q->stops(), 1);
    EXPECT_EQ(q->GetState(), TASK_STATE_STOPPED);
  }
  EXPECT_EQ(pool.GetTaskCount(), 0u);
  EXPECT_EQ(pool.GetActiveWorkers(), 0);

  // The pool works again afterwards, also under a name used before.
  auto after = std::make_shared<ProbeTask>();
  pool.Push(L"queued1", after);
  ASSERT_TRUE(WaitFor([&] { return after->finished(); }));
}

TEST(TaskPool, DestructorWaitsForRunningTaskAndThrowingTaskDoesNotStopPool) {
  auto running = std::make_shared<ProbeTask>(nullptr, true);
  {
    CTaskPool pool;
    struct Throwing : ITask {
      bool Run() override { throw std::runtime_error("boom"); }
      bool Stop() override { return true; }
    };
    auto after = std::make_shared<ProbeTask>();
    pool.Push(L"throws", std::make_shared<Throwing>());
    pool.Push(L"after", after);
    ASSERT_TRUE(WaitFor([&] { return after->finished(); }));
    pool.Push(L"running", running);
    ASSERT_TRUE(running->WaitRunning());
  }
  EXPECT_TRUE(running->finished());
  EXPECT_EQ(running->stops(), 1);
}

// Many threads push while workers keep running out of work and leaving: every
// task must run exactly once, and never more workers than allowed at once.
TEST(TaskPool, ConcurrentPushesRunEveryTaskOnce) {
  constexpr int kThreads = 4, kPerThread = 1000, kMax = 2;
  CTaskPool pool;
  pool.SetMaxWorkers(kMax);
  std::atomic<int> inRun{0}, maxInRun{0};
  Countdown left(kThreads * kPerThread);
  std::vector<std::atomic<int>> runs(kThreads * kPerThread);
  struct Counting : ITask {
    std::atomic<int>* runs; std::atomic<int>* inRun; std::atomic<int>* maxInRun; Countdown* left;
    bool Run() override {
      int now = ++*inRun;
      for (int seen = *maxInRun; now > seen && !maxInRun->compare_exchange_weak(seen, now);) {}
      ++*runs;
      --*inRun;
      left->CountOne();
      return true;
    }
    bool Stop() override { return true; }
  };
  PushFromThreads(pool, kThreads, kPerThread, /*pauses=*/true, [&](int id) {
    auto task = std::make_shared<Counting>();
    task->runs = &runs[id]; task->inRun = &inRun; task->maxInRun = &maxInRun; task->left = &left;
    return task;
  });
  ASSERT_TRUE(left.WaitZero()) << left.left() << " tasks have not run";
  pool.StopAll();
  for (auto& r : runs) ASSERT_EQ(r.load(), 1);
  EXPECT_LE(maxInRun.load(), kMax);
}

// While its workers are busy, a stream of tasks from several threads queues
// behind them and is run by those same workers: no thread is started for a
// task once the limit is reached, however many come.
TEST(TaskPool, AStreamOfTasksRunsOnTheWorkersAlreadyThere) {
  constexpr int kThreads = 4, kPerThread = 1000, kMax = 2;
  CTaskPool pool;
  pool.SetMaxWorkers(kMax);
  std::mutex m;
  std::set<std::thread::id> workers, runners;
  // Each worker is held in a task of its own until the stream is queued.
  std::vector<std::shared_ptr<ProbeTask>> holds;
  for (int i = 0; i < kMax; ++i) {
    holds.push_back(std::make_shared<ProbeTask>(
        [&] {
          std::lock_guard lock(m);
          workers.insert(std::this_thread::get_id());
        },
        true));
    pool.Push(L"hold" + std::to_wstring(i), holds.back());
  }
  for (auto& hold : holds) ASSERT_TRUE(hold->WaitRunning());

  Countdown left(kThreads * kPerThread);
  struct Noting : ITask {
    std::mutex* m; std::set<std::thread::id>* runners; Countdown* left;
    bool Run() override {
      {
        std::lock_guard lock(*m);
        runners->insert(std::this_thread::get_id());  // the worker that runs it
      }
      left->CountOne();
      return true;
    }
    bool Stop() override { return true; }
  };
  PushFromThreads(pool, kThreads, kPerThread, /*pauses=*/false, [&](int) {
    auto task = std::make_shared<Noting>();
    task->m = &m; task->runners = &runners; task->left = &left;
    return task;
  });
  EXPECT_EQ(pool.GetTaskCount(), static_cast<size_t>(kMax + kThreads * kPerThread));
  for (auto& hold : holds) hold->Stop();  // lets the held workers go on
  ASSERT_TRUE(left.WaitZero()) << left.left() << " tasks have not run";
  pool.StopAll();
  std::lock_guard lock(m);
  EXPECT_EQ(workers.size(), static_cast<size_t>(kMax));
  EXPECT_FALSE(runners.empty());
  EXPECT_TRUE(std::includes(workers.begin(), workers.end(), runners.begin(), runners.end()));
}
