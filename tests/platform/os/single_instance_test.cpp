// One instance per user: the lock, and bring-to-front from a second process.
#include "platform/os/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/debug_output.h"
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
  bool activated = true;
  std::atomic<bool> finished{false};
  std::thread client([&] {
    activated = fourth.RequestActivation(L"RuviVezEZIrozo", L"Quillmark Voice Recorder");
    finished = true;
  });
  PumpUntil([&] { return finished.load(); });
  client.join();
  EXPECT_FALSE(activated);  // the window was not found
  EXPECT_EQ(requests.got.size(), 1u);
}

// A client of the user's own that connects and then sends part of a request
// at its own pace.
int ConnectPart(const std::filesystem::path& socketPath, const std::string& bytes) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << std::strerror(errno);
  EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  // The window's loop takes the connection in.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return fd;
}

// Whether the instance has ended the connection (nothing is ever answered
// to these clients).
bool Dropped(int fd) {
  char byte;
  const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Clients that connect and send a byte of a request never hold the window:
// with three times as many as are kept waiting, each allowed far longer than
// this test to finish, a later start is answered at once.
TEST(SingleInstance, StallingClientsNeverHoldTheWindowFromALaterStart) {
  testsupport::IsolatedEnvironment env;
  SingleInstance first(kName);
  ASSERT_TRUE(first.IsFirst());
  Requests requests;
  ASSERT_TRUE(first.ServeActivation(requests.Handler(), 600 * 1000));
  const auto socketPath = env.root().path() / "runtime" / (std::string(kName) + ".sock");
  std::vector<int> stalling;
  for (size_t i = 0; i < 3 * SingleInstance::kMaxPendingRequests; ++i) stalling.push_back(ConnectPart(socketPath, "Q"));

  SingleInstance later(kName);
  ASSERT_TRUE(later.AlreadyExists());
  std::atomic<bool> activated{false}, finished{false};
  std::thread client([&] {
    activated = later.RequestActivation(L"RuviVezEZIrozo", L"Quillmark Voice Recorder", 60 * 1000);
    finished = true;
  });
  PumpUntil([&] { return finished.load(); });
  client.join();
  EXPECT_TRUE(activated);
  ASSERT_EQ(requests.got.size(), 1u);
  EXPECT_EQ(requests.got[0].second, L"Quillmark Voice Recorder");
  for (int fd : stalling) close(fd);
}

// An unfinished request goes when its time is up, a malformed one at once,
// and of more unfinished ones than are kept the oldest; the handler hears of
// none of them.
TEST(SingleInstance, UnfinishedMalformedAndSurplusRequestsAreDropped) {
  testsupport::IsolatedEnvironment env;
  SingleInstance first(kName);
  ASSERT_TRUE(first.IsFirst());
  Requests requests;
  const auto socketPath = env.root().path() / "runtime" / (std::string(kName) + ".sock");

  constexpr int kTimeoutMs = 300;
  ASSERT_TRUE(first.ServeActivation(requests.Handler(), kTimeoutMs));
  const auto connected = std::chrono::steady_clock::now();
  const int late = ConnectPart(socketPath, "QMA1");
  PumpUntil([&] { return Dropped(late); });
  EXPECT_TRUE(Dropped(late));
  EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(kTimeoutMs));
  close(late);

  ASSERT_TRUE(first.ServeActivation(requests.Handler(), 600 * 1000));
  std::string wrongMagic("QMA2", 4);
  wrongMagic.append(8, '\0');
  std::string tooLong("QMA1", 4);
  const std::uint32_t lengths[2] = {1u << 20, 0};
  tooLong.append(reinterpret_cast<const char*>(lengths), sizeof lengths);
  for (const std::string& bytes : {wrongMagic, tooLong}) {
    const int fd = ConnectPart(socketPath, bytes);
    PumpUntil([&] { return Dropped(fd); });
    EXPECT_TRUE(Dropped(fd));
    close(fd);
  }

  std::vector<int> waiting;
  for (size_t i = 0; i <= SingleInstance::kMaxPendingRequests; ++i) waiting.push_back(ConnectPart(socketPath, "Q"));
  EXPECT_TRUE(Dropped(waiting[0]));
  for (size_t i = 1; i < waiting.size(); ++i) EXPECT_FALSE(Dropped(waiting[i])) << i;
  for (int fd : waiting) close(fd);
  EXPECT_TRUE(requests.got.empty());
}

// A flood of requests gives a few lines, not one each: the first drop is
// told at once, the others as counts that add up to all of them.
TEST(SingleInstance, AFloodOfDroppedRequestsIsToldAsCounts) {
  testsupport::IsolatedEnvironment env;
  const auto log = env.root().path() / "debug.log";
  constexpr int kFlood = 300;
  size_t lines = 0;
  long told = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    SingleInstance first(kName);
    ASSERT_TRUE(first.IsFirst());
    Requests requests;
    ASSERT_TRUE(first.ServeActivation(requests.Handler(), 600 * 1000));
    const auto socketPath = env.root().path() / "runtime" / (std::string(kName) + ".sock");
    SetDebugOutputFile(log.string());
    std::string malformed("QMA2", 4);
    malformed.append(8, '\0');
    for (int i = 0; i < kFlood; ++i) {
      const int fd = ConnectPart(socketPath, malformed);
      PumpUntil([&] { return Dropped(fd); });
      close(fd);
    }
    EXPECT_TRUE(requests.got.empty());
  }  // what is still untold goes at the end
  SetDebugOutputFile("");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::istringstream in(testsupport::ReadFileBytes(log));
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("single instance: dropped ");
    if (at == std::string::npos) continue;
    ++lines;
    const std::string rest = line.substr(at + std::strlen("single instance: dropped "));
    told += std::isdigit(static_cast<unsigned char>(rest[0])) ? std::stol(rest) : 1;
  }
  EXPECT_EQ(told, kFlood);
  EXPECT_LE(lines, 2 + static_cast<size_t>(seconds * 1000 / SingleInstance::kDropReportIntervalMs));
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
// or own is passed over (and left as it is) for a private one, which is
// closed where the user left it open and made fresh where another user has
// taken its name. Each case runs the lock there, once.
TEST(SingleInstance, OnlyAFolderOfTheUsersAloneHoldsTheLock) {
  const uid_t other = 65534;  // nobody
  const bool canChown = geteuid() == 0;
  struct Case {
    const char* what;
    mode_t runtimeMode;
    bool runtimeOtherOwner;
    bool tempTakenByOther;
    const char* expected;  // "runtime", "temp" or "cache"
    bool tempLeftOpen = false;
  } cases[] = {
      {"a private runtime folder", 0700, false, false, "runtime"},
      {"a runtime folder others may enter", 0755, false, false, "temp"},
      {"a runtime folder others may write", 0777, false, false, "temp"},
      {"another user's runtime folder", 0700, true, false, "temp"},
      {"the temporary name taken by another user", 0755, false, true, "cache"},
      {"the user's temporary folder left open to others", 0755, false, false, "temp", true},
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
    if (c.tempLeftOpen) {
      ASSERT_EQ(mkdir((temp / own).c_str(), 0755), 0);
      ASSERT_EQ(chmod((temp / own).c_str(), 0755), 0);
    }
    const std::filesystem::path expected =
        std::string(c.expected) == "runtime" ? runtime : (std::string(c.expected) == "temp" ? temp : cache) / own;

    EXPECT_EQ(SingleInstance::RuntimeFolder(), expected);
    struct stat st {};
    ASSERT_EQ(lstat(runtime.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.runtimeMode) << "the session's folder is never changed";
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
