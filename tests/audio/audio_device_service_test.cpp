/*
 * Drives the device service and its task pool against a fake backend whose table lists the
 * devices. Calls that open or list devices become tasks that a worker thread runs one at a time
 * while the caller waits; restarts and the preparation are queued without waiting. The fixture's
 * tests share one service instance, so they have to leave no device open, and the restart callback
 * is cleared after each. The last two tests use a pool of their own instead.
 */
#include "audio/audio_device_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "audio/audio_device.h"
#include "audio/audio_device_tasks.h"
#include "tests/support/fake_audio_backend.h"

namespace {

using namespace std::chrono_literals;

class DeviceServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend->table.rows = {OutputRow("Speakers", "spk"), TwinRow("Speakers", "spk"),
                           MicRow("Microphone", "mic")};
    // The defaults are row numbers: 0 is the output, 2 the microphone, and row 1 between them is
    // the output's loopback twin.
    backend->table.defaultOut = 0;
    backend->table.defaultIn = 2;
  }
  // The callbacks capture locals of a test, and the service outlives the test, so one left set
  // would refer to dead variables.
  void TearDown() override { CqAudioDevSrv::Instance().SetAfterRestartCallback(nullptr); }

  static void Describe(CqAudioDev& dev, int type, const std::wstring& name, const std::wstring& id) {
    dev.ModifyInfo([&](CqDevInfo& info) {
      info.type = type;
      info.name = name;
      info.id = id;
    });
  }

  std::shared_ptr<FakeAudioBackend> backend = std::make_shared<FakeAudioBackend>();
  ScopedBackend scoped{backend};
  CqAudioDevSrv& service = CqAudioDevSrv::Instance();
};

TEST_F(DeviceServiceTest, ConcurrentOpensRunOneAtATimeOnTheWorker) {
  CqAudioDev mic, loopback, missingOutput;
  Describe(mic, DEV_TYPE_MIC, L"Microphone", L"mic");
  // The default name with an empty id resolves through the default output to its twin, which is
  // why the opened name below is "Speakers (loopback)".
  Describe(loopback, DEV_TYPE_LOOPBACK, kDeviceInRenderDefault, L"");
  Describe(missingOutput, DEV_TYPE_OUTPUT, L"Gone", L"gone");
  CqAudioDev* devices[3] = {&mic, &loopback, &missingOutput};
  // 1 is neither success (0) nor an error (below 0), so a result that was never written fails the
  // checks.
  int results[3] = {1, 1, 1};
  std::thread::id callerIds[3];
  std::barrier start(3);
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i)
    callers.emplace_back([&, i] {
      callerIds[i] = std::this_thread::get_id();
      start.arrive_and_wait();
      results[i] = service.OpenDevice(devices[i]);
    });
  for (auto& t : callers) t.join();

  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_LT(results[2], 0);  // each caller gets its own device's answer
  auto opened = backend->OpenedStreams();
  ASSERT_EQ(opened.size(), 2u);
  // One worker at a time runs the device tasks (it may be a new thread after
  // the pool's worker idled out between two tasks), never the callers.
  EXPECT_EQ(backend->maxConcurrentOpens, 1);
  for (const auto& o : opened)
    for (const auto& caller : callerIds) EXPECT_NE(o.thread, caller);
  EXPECT_EQ(loopback.GetOpenedInfo().name, L"Speakers (loopback)");
  for (CqAudioDev* d : devices) EXPECT_EQ(service.CloseDevice(d), 0);
  EXPECT_EQ(backend->LiveStreams(), 0);
  EXPECT_EQ(service.OpenDevice(nullptr), -1);
  EXPECT_EQ(service.CloseDevice(nullptr), -1);
}

// The pool drops a push whose name is still listed, so a repeated name could lose a task. Four
// threads with 2000 names each must give 8000 different ones.
TEST_F(DeviceServiceTest, TaskNamesStayUniqueAcrossThreads) {
  CDeviceTaskNamer namer(L"启动设备");
  EXPECT_EQ(namer.Next(), L"启动设备1");
  EXPECT_EQ(namer.Next(), L"启动设备2");
  std::vector<std::vector<std::wstring>> names(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) names[t].push_back(namer.Next());
    });
  for (auto& t : threads) t.join();
  std::set<std::wstring> all;
  for (auto& list : names) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 8000u);
}

TEST_F(DeviceServiceTest, RestartReopensExactlyTheOpenDevices) {
  CqAudioDev open, closed, silent;
  Describe(open, DEV_TYPE_MIC, L"Microphone", L"mic");
  Describe(closed, DEV_TYPE_LOOPBACK, L"Speakers", L"spk");
  // No row matches this microphone, yet opening it gives 0 and marks it opened without a stream,
  // unlike the missing output in the first test. So two open devices make one live stream, and the
  // restart adds one stream, not two.
  Describe(silent, DEV_TYPE_MIC, L"Gone", L"gone");
  ASSERT_EQ(service.OpenDevice(&open), 0);
  ASSERT_EQ(service.OpenDevice(&silent), 0);
  ASSERT_EQ(backend->LiveStreams(), 1);

  std::atomic<int> callbacks{0};
  std::atomic<bool> sawOpen{false};
  service.SetAfterRestartCallback([&] {
    // Stored before the count goes up, because the test reads it as soon as the poll below sees
    // the count.
    sawOpen = open.opened && silent.opened && !closed.opened;
    ++callbacks;
  });
  // As an endpoint event would: queued, not waited for.
  service.OnDeviceUnplugged(EndpointRecord{L"Microphone", L"mic"});
  auto end = std::chrono::steady_clock::now() + 60s;
  while (callbacks == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(callbacks, 1);
  EXPECT_TRUE(sawOpen);
  EXPECT_TRUE(open.opened);
  EXPECT_TRUE(silent.opened);
  EXPECT_FALSE(closed.opened);
  EXPECT_EQ(backend->OpenedStreams().size(), 2u);  // the open one was opened again
  EXPECT_EQ(backend->LiveStreams(), 1);
  service.CloseDevice(&open);
  service.CloseDevice(&silent);
  EXPECT_EQ(backend->initCount, 0);
}

TEST_F(DeviceServiceTest, GetDevicesListsOutputTwinAndMicrophone) {
  auto list = service.GetDevices();
  ASSERT_EQ(list.size(), 3u);
  const CqDevInfo out = list[0]->GetInfo(), twin = list[1]->GetInfo(), mic = list[2]->GetInfo();
  EXPECT_EQ(out.type, DEV_TYPE_OUTPUT);
  EXPECT_EQ(out.outChannels, 2);
  EXPECT_EQ(twin.type, DEV_TYPE_LOOPBACK);
  EXPECT_EQ(twin.name, L"Speakers (loopback)");
  // Twin and output share an id, so the id alone does not tell which of the two is meant.
  EXPECT_EQ(twin.id, out.id);
  EXPECT_EQ(twin.inChannels, 2);
  EXPECT_EQ(mic.type, DEV_TYPE_MIC);
  EXPECT_EQ(mic.id, L"mic");
  EXPECT_FALSE(list[0]->opened);
}

// Prepared at the program's start, the backend is started once on the
// worker and ended again; no stream opens, and the call does not wait.
TEST_F(DeviceServiceTest, PrepareStartsTheBackendWithoutAStream) {
  service.Prepare();
  service.GetDevices();  // runs after the queued preparation
  EXPECT_EQ(backend->initializations, 1);
  EXPECT_EQ(backend->initCount, 0);
  EXPECT_TRUE(backend->OpenedStreams().empty());
  EXPECT_EQ(backend->starts, 0);
}

// There is no CloseDevice call here: leaving the inner block destroys the device, and that alone
// must stop the stream and end the backend.
TEST_F(DeviceServiceTest, DestroyingAnOpenDeviceClosesItsStream) {
  {
    CqAudioDev dev;
    Describe(dev, DEV_TYPE_MIC, L"Microphone", L"mic");
    dev.ModifyInfo([](CqDevInfo& info) { info.onData = [](void*, unsigned long, CqSmplFmt, int, int, void*) { return 0; }; });
    ASSERT_EQ(service.OpenDevice(&dev), 0);
  }
  EXPECT_EQ(backend->LiveStreams(), 0);
  EXPECT_EQ(backend->initCount, 0);
}

// Shutting the service down is for good, so it runs in a child process.
TEST_F(DeviceServiceTest, ShutdownFinishesTheRunningTaskDropsTheQueuedAndJoinsTheWorker) {
  // This style starts the test program afresh for the child, which then has its own service and
  // worker; a plain fork would carry over only the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto child = [&] {
    bool ok = true;
    // A failed expectation in the child would not reach the parent, so failures go to stderr and
    // into the exit code.
    auto check = [&ok](bool condition, const char* what) {
      if (!condition) std::fprintf(stderr, "failed: %s\n", what);
      ok = ok && condition;
    };
    CqAudioDev open, later;
    Describe(open, DEV_TYPE_MIC, L"Microphone", L"mic");
    Describe(later, DEV_TYPE_MIC, L"Microphone", L"mic");
    check(service.OpenDevice(&open) == 0, "open before the shutdown");

    // A restart that is still busy when the shutdown comes, and an open queued behind it.
    std::atomic<bool> restarting{false}, restartDone{false}, shutdownCalled{false};
    service.SetAfterRestartCallback([&] {
      restarting = true;
      // Busy on past the shutdown's start, however late the test thread gets there.
      for (int i = 0; i < 60000 && !shutdownCalled; ++i) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(300ms);
      restartDone = true;
    });
    service.OnDefaultDeviceChanged(EndpointRecord{}, L"eCapture");
    while (!restarting) std::this_thread::sleep_for(1ms);
    std::atomic<int> queuedResult{1};
    std::thread opener([&] { queuedResult = service.OpenDevice(&later); });
    // Gives the other thread time to queue its open behind the busy restart; nothing signals that
    // it has.
    std::this_thread::sleep_for(50ms);

    // Must be set before Shutdown, which waits for the running restart while the restart waits for
    // this flag. The other way round, the two would hold each other up until the loop's 60000
    // turns ran out.
    shutdownCalled = true;
    service.Shutdown();
    check(restartDone, "the running restart finished before Shutdown returned");
    opener.join();  // released, not left waiting
    check(queuedResult == -1, "the queued open was dropped");
    check(!later.opened, "the dropped open opened nothing");

    check(service.OpenDevice(&later) == -1, "no open after the shutdown");
    check(service.GetDevices().empty(), "no list after the shutdown");
    check(service.CloseDevice(&open) == 0 && backend->LiveStreams() == 0, "a close still stops the stream");
    service.Shutdown();  // again: nothing happens
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

TEST(DeviceTaskPool, StoppingReleasesTheCallersOfTasksThatNeverRan) {
  struct Blocker : CDeviceTask {
    std::binary_semaphore release{0};
    std::atomic<bool> ran{false};
    bool Run() override {
      ran = true;
      release.acquire();
      // Run reports its own end; for a task that never runs, the pool releases done instead.
      done.release();
      return false;
    }
  };
  CTaskPool pool;
  auto running = std::make_shared<Blocker>();
  auto queued = std::make_shared<Blocker>();
  pool.Push(L"启动设备1", running);
  while (!running->ran) std::this_thread::sleep_for(1ms);
  pool.Push(L"启动设备2", queued);
  // On a thread of its own, since StopAll blocks until the running task ends, and that task is let
  // go only further down.
  std::thread stopper([&] { pool.StopAll(); });
  // Passes while the first task is still held, so waiting callers are freed before the running
  // task has ended.
  queued->done.acquire();  // released by Stop without running
  EXPECT_FALSE(queued->ran);
  running->release.release();
  stopper.join();  // StopAll waited for the running task
  EXPECT_TRUE(running->done.try_acquire());
  EXPECT_EQ(pool.GetActiveWorkers(), 0);
}

TEST(DeviceTaskPool, ARefusedPushIsSeenAtOnce) {
  struct Blocker : CDeviceTask {
    std::binary_semaphore release{0};
    bool Run() override {
      release.acquire();
      done.release();
      return false;
    }
  };
  CTaskPool pool;
  auto first = std::make_shared<Blocker>();
  auto twin = std::make_shared<Blocker>();
  pool.Push(L"启动设备1", first);
  EXPECT_FALSE(RefusedByPool(first));
  // It has the name of the task still running, so its Run is never called and its release
  // semaphore needs no signal.
  pool.Push(L"启动设备1", twin);  // still listed: dropped
  EXPECT_TRUE(RefusedByPool(twin));
  first->release.release();
  first->done.acquire();
  EXPECT_FALSE(RefusedByPool(first));  // ran, even once the pool let go of it
}

}  // namespace
