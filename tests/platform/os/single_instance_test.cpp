// One instance per user: the lock, and bring-to-front from a second process.
#include "platform/os/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The lock's folder is the user's alone: a runtime folder others may enter
// or own is passed over for a private one, which is made fresh where another
// user has taken its name. Each case runs the lock there, once.
TEST(SingleInstance, OnlyAFolderOfTheUsersAloneHoldsTheLock) {
  const uid_t other = 65534;  // nobody
  const bool canChown = geteuid() == 0;
  struct Case {
    const char* what;
    mode_t runtimeMode;
    bool runtimeOtherOwner;
    bool tempTakenByOther;
    const char* expected;  // "runtime", "temp" or "cache"
  } cases[] = {
      {"a private runtime folder", 0700, false, false, "runtime"},
      {"a runtime folder others may enter", 0755, false, false, "temp"},
      {"a runtime folder others may write", 0777, false, false, "temp"},
      {"another user's runtime folder", 0700, true, false, "temp"},
      {"the temporary name taken by another user", 0755, false, true, "cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.runtimeOtherOwner || c.tempTakenByOther) && !canChown) continue;  // needs root to play the other user
    testsupport::IsolatedEnvironment env;
    const auto root = env.root().path();
    const auto runtime = root / "runtime", temp = root / "tmp", cache = root / "cache";
    std::filesystem::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ASSERT_EQ(chmod(runtime.c_str(), c.runtimeMode), 0);
    if (c.runtimeOtherOwner) {
      ASSERT_EQ(chown(runtime.c_str(), other, other), 0);
    }
    const std::string own = "quillmark-" + std::to_string(geteuid());
    if (c.tempTakenByOther) {
      ASSERT_EQ(mkdir((temp / own).c_str(), 0777), 0);
      ASSERT_EQ(chown((temp / own).c_str(), other, other), 0);
    }
    const std::filesystem::path expected =
        std::string(c.expected) == "runtime" ? runtime : (std::string(c.expected) == "temp" ? temp : cache) / own;

    EXPECT_EQ(SingleInstance::RuntimeFolder(), expected);
    struct stat st {};
    ASSERT_EQ(lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    SingleInstance first(kName);
    EXPECT_TRUE(first.IsFirst());
    EXPECT_TRUE(first.Error().empty()) << first.Error();
    EXPECT_TRUE(std::filesystem::exists(expected / (std::string(kName) + ".lock")));
    SingleInstance second(kName);
    EXPECT_TRUE(second.AlreadyExists());
    if (c.tempTakenByOther) {
      EXPECT_FALSE(std::filesystem::exists(temp / own / (std::string(kName) + ".lock")));
    }
    unsetenv("TMPDIR");
    unsetenv("XDG_CACHE_HOME");
  }
}

// With no private folder anywhere the program still starts, and says that it
// runs without the lock.
TEST(SingleInstance, NoPrivateFolderIsSaidAndCountsAsFirst) {
  testsupport::IsolatedEnvironment env;
  const auto root = env.root().path();
  ASSERT_EQ(chmod((root / "runtime").c_str(), 0755), 0);
  // The private folder's name is a plain file in the temporary and the cache folder.
  const std::string own = "quillmark-" + std::to_string(geteuid());
  for (const char* folder : {"tmp", "cache"}) {
    std::filesystem::create_directories(root / folder);
    testsupport::WriteFileBytes(root / folder / own, "");
  }
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  SingleInstance only(kName);
  EXPECT_TRUE(only.IsFirst());
  EXPECT_NE(only.Error().find("no private runtime folder"), std::string::npos) << only.Error();
  unsetenv("TMPDIR");
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
