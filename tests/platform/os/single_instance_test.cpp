// One instance per user: the lock, and bring-to-front from a second process.
#include "platform/os/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/os/window_messages.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kName[] = "MUTEX_RIRirurOdadudezPROJECT";

struct Requests {
  std::vector<std::pair<std::wstring, std::wstring>> got;
  bool answer = true;
  SingleInstance::ActivateHandler Handler() {
    return [this](const std::wstring& cls, const std::wstring& title) {
      got.emplace_back(cls, title);
      return answer;
    };
  }
};

// Serves the UI loop until `done` or a generous limit.
template <typename Done>
void PumpUntil(Done done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    PumpUiMessages();
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(SingleInstance, SecondProcessAsksTheFirstToComeToFrontAndExitsWithZero) {
  testsupport::IsolatedEnvironment env;
  SingleInstance first(kName);
  ASSERT_TRUE(first.IsFirst()) << first.Error();
  Requests requests;
  ASSERT_TRUE(first.ServeActivation(requests.Handler())) << first.Error();
  EXPECT_TRUE(std::filesystem::exists(env.root().path() / "runtime" / (std::string(kName) + ".lock")));

  std::string out = (env.root().path() / "second-result").string();
  gchar* argv[] = {const_cast<gchar*>(OS_TEST_PROBE), const_cast<gchar*>("second-instance"),
                   const_cast<gchar*>(kName), out.data(), nullptr};
  GPid pid = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr));
  int status = -1;
  PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  ASSERT_TRUE(WIFEXITED(status)) << "the second instance did not finish";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(out), "activated");
  ASSERT_EQ(requests.got.size(), 1u);
  EXPECT_EQ(requests.got[0].first, L"RuviVezEZIrozo");
  EXPECT_EQ(requests.got[0].second, L"Quillmark Voice Recorder");
}

TEST(SingleInstance, LockIsHeldUntilTheFirstGoesAndALeftSocketIsReplaced) {
  testsupport::IsolatedEnvironment env;
  auto first = std::make_unique<SingleInstance>(kName);
  ASSERT_TRUE(first->IsFirst());
  ASSERT_TRUE(first->ServeActivation(nullptr));
  SingleInstance second(kName);
  EXPECT_TRUE(second.AlreadyExists());
  EXPECT_FALSE(second.ServeActivation(nullptr));  // only the holder listens

  // Nobody serves: a later instance gives up after its wait and says so.
  first.reset();
  std::filesystem::path sock = env.root().path() / "runtime" / (std::string(kName) + ".sock");
  testsupport::WriteFileBytes(sock, "left by a crash");
  SingleInstance third(kName);
  ASSERT_TRUE(third.IsFirst());
  Requests requests;
  requests.answer = false;
  ASSERT_TRUE(third.ServeActivation(requests.Handler()));

  SingleInstance fourth(kName);
  ASSERT_TRUE(fourth.AlreadyExists());
  bool activated = true, finished = false;
  std::thread client([&] {
    activated = fourth.RequestActivation(L"RuviVezEZIrozo", L"Quillmark Voice Recorder");
    finished = true;
  });
  PumpUntil([&] { return finished; });
  client.join();
  EXPECT_FALSE(activated);  // the window was not found
  EXPECT_EQ(requests.got.size(), 1u);
}

TEST(SingleInstance, RequestWithoutAListenerTimesOut) {
  testsupport::IsolatedEnvironment env;
  SingleInstance first(kName);  // holds the lock, does not listen
  SingleInstance second(kName);
  ASSERT_TRUE(second.AlreadyExists());
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.RequestActivation(L"c", L"t", 300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(SingleInstance, RefusesNamesThatAreNotPlainWords) {
  testsupport::IsolatedEnvironment env;
  for (const char* name : {"", "../x", "a/b", "a b"}) {
    SingleInstance bad(name);
    EXPECT_TRUE(bad.IsFirst());
    EXPECT_FALSE(bad.Error().empty()) << name;
  }
}

}  // namespace
