// The crash catcher in child processes: a fatal signal writes a report into
// the spool folder and still ends the child with that signal; the next start
// hands each report once to the observers.
#include "platform/crash/crash_catcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/os/debug_output.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
  bool hadRecord = false;
  CrashExceptionRecord record;
  std::string name;
};

class RecordingObserver : public CDumpCatchObserverBase {
 public:
  int OnDump(CrashExceptionPointers* pointers, const char* dumpName) override {
    Seen seen;
    seen.hadRecord = pointers && pointers->record;
    if (seen.hadRecord) seen.record = *pointers->record;
    seen.name = dumpName;
    calls.push_back(seen);
    if (onDump) onDump(dumpName);
    return 1;
  }
  CrashReportOutcome LastOutcome() const override { return outcome; }
  std::vector<Seen> calls;
  CrashReportOutcome outcome = CrashReportOutcome::Done;
  std::function<void(const std::string&)> onDump;
};

std::vector<fs::path> Reports(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path());
  return out;
}

// Runs `crash` in a child with the handler installed; returns the signal that ended it.
template <typename F>
int CrashChild(const fs::path& spool, F crash) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!InstallCrashHandler(spool.string())) _exit(90);
    crash();
    _exit(91);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST(CrashCatcher, EachFatalSignalWritesOneReportAndStillEndsTheProcess) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(sig);
    testsupport::TempDir spool;
    EXPECT_EQ(CrashChild(spool.path(), [sig] { raise(sig); }), sig);
    const auto reports = Reports(spool.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].extension(), ".report");
    CrashExceptionRecord record;
    std::string text;
    ASSERT_TRUE(ReadCrashReport(reports[0].string(), &record, &text));
    EXPECT_EQ(record.code, static_cast<std::uint32_t>(sig));
    EXPECT_EQ(record.numberParameters, 0u);
    const auto trace = text.find("backtrace:\n");
    ASSERT_NE(trace, std::string::npos);
    EXPECT_GT(text.size(), trace + 12) << "no frames in the backtrace";
  }
}

TEST(CrashCatcher, AFaultReportsItsAddressAndIsDeliveredOnceAtTheNextStart) {
  testsupport::TempDir spool;
  EXPECT_EQ(CrashChild(spool.path(),
                       [] {
                         volatile int* bad = reinterpret_cast<int*>(0x10);
                         *bad = 1;
                       }),
            SIGSEGV);
  RecordingObserver observer;
  RegisterDumpObserver(&observer);
  EXPECT_EQ(DeliverPendingCrashReports(spool.path().string()), 1);
  EXPECT_EQ(DeliverPendingCrashReports(spool.path().string()), 0);
  UnregisterDumpObserver(&observer);
  ASSERT_EQ(observer.calls.size(), 1u);
  EXPECT_TRUE(observer.calls[0].hadRecord);
  EXPECT_EQ(observer.calls[0].record.code, static_cast<std::uint32_t>(SIGSEGV));
  EXPECT_EQ(observer.calls[0].record.flags, static_cast<std::uint32_t>(SEGV_MAPERR));
  EXPECT_EQ(observer.calls[0].record.address, 0x10u);
  EXPECT_EQ(observer.calls[0].name.rfind("crash-", 0), 0u);
  EXPECT_TRUE(Reports(spool.path()).empty());
}

TEST(CrashCatcher, UnreadableReportsAreRemovedWithoutACall) {
  testsupport::TempDir spool;
  std::ofstream(spool / "crash-x.report") << "garbage";
  std::ofstream(spool / "crash-y.tmp") << "signal=11\n";  // half written: not a report
  RecordingObserver observer;
  RegisterDumpObserver(&observer);
  EXPECT_EQ(DeliverPendingCrashReports(spool.path().string()), 0);
  UnregisterDumpObserver(&observer);
  EXPECT_TRUE(observer.calls.empty());
  EXPECT_FALSE(fs::exists(spool / "crash-x.report"));
  EXPECT_EQ(DeliverPendingCrashReports((spool / "missing").string()), 0);
}

// A failed delivery keeps the report for a later start; each try counts
// before it begins (a try that ends the process counts too), and after the
// last one the report is set aside. A report the observer did not take
// waits untried.
TEST(CrashCatcher, AReportIsTriedABoundedNumberOfTimesThenSetAside) {
  testsupport::TempDir spool;
  ASSERT_EQ(CrashChild(spool.path(), [] { raise(SIGSEGV); }), SIGSEGV);
  const fs::path report = Reports(spool.path()).at(0);
  const std::string tries = report.string() + ".tries";
  RecordingObserver observer;
  RegisterDumpObserver(&observer);

  observer.outcome = CrashReportOutcome::NotTaken;
  EXPECT_EQ(DeliverPendingCrashReports(spool.path().string()), 1);
  EXPECT_TRUE(fs::exists(report));
  EXPECT_FALSE(fs::exists(tries));  // not tried

  observer.outcome = CrashReportOutcome::Failed;
  std::vector<std::string> countedBefore;
  observer.onDump = [&](const std::string&) { countedBefore.push_back(testsupport::ReadFileBytes(tries)); };
  for (int start = 1; start <= kCrashReportTries; ++start) {
    SCOPED_TRACE(start);
    EXPECT_EQ(DeliverPendingCrashReports(spool.path().string()), 1);
    EXPECT_EQ(fs::exists(report), start < kCrashReportTries);
  }
  EXPECT_EQ(countedBefore, (std::vector<std::string>{"1\n", "2\n", "3\n"}));
  EXPECT_TRUE(fs::exists(spool / "unsent" / report.filename()));
  EXPECT_FALSE(fs::exists(tries));
  EXPECT_EQ(DeliverPendingCrashReports(spool.path().string()), 0);

  // A try that ended the process was counted: the report is not offered again.
  ASSERT_EQ(CrashChild(spool.path(), [] { raise(SIGBUS); }), SIGBUS);
  fs::path second;
  for (const auto& path : Reports(spool.path()))
    if (path.extension() == ".report") second = path;
  ASSERT_FALSE(second.empty());
  std::ofstream(second.string() + ".tries") << kCrashReportTries << "\n";
  const size_t callsBefore = observer.calls.size();
  EXPECT_EQ(DeliverPendingCrashReports(spool.path().string()), 0);
  EXPECT_EQ(observer.calls.size(), callsBefore);
  EXPECT_TRUE(fs::exists(spool / "unsent" / second.filename()));
  UnregisterDumpObserver(&observer);
}

// A count of tries that is a link (to a file of the user's, or to nothing)
// is not followed, read or written through: it is replaced by a count of
// the spool's own, so the report is still set aside after its last try
// instead of being tried at every start.
TEST(CrashCatcher, ACountOfTriesThatIsALinkIsReplacedAndTheTriesStayBounded) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a link to nothing" : "a link to a file of the user's");
    testsupport::TempDir dir;
    const fs::path spool = dir / "crash";
    ASSERT_EQ(CrashChild(spool, [] { raise(SIGSEGV); }), SIGSEGV);
    const fs::path report = Reports(spool).at(0);
    const fs::path target = dir / "elsewhere";
    if (!dangling) testsupport::WriteFileBytes(target, "0\n");
    fs::create_symlink(target, report.string() + ".tries");

    RecordingObserver observer;
    observer.outcome = CrashReportOutcome::Failed;
    RegisterDumpObserver(&observer);
    for (int start = 0; start < kCrashReportTries + 2; ++start) DeliverPendingCrashReports(spool.string());
    UnregisterDumpObserver(&observer);
    EXPECT_EQ(observer.calls.size(), static_cast<size_t>(kCrashReportTries));
    EXPECT_TRUE(fs::exists(spool / "unsent" / report.filename()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(report.string() + ".tries")));
    if (dangling) EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    else EXPECT_EQ(testsupport::ReadFileBytes(target), "0\n");
  }
}

// Where the folder for reports set aside cannot be had (the name is taken
// by a file), a report past its last try stays in the spool, is not offered
// again, and the log says so instead of telling it set aside.
TEST(CrashCatcher, AReportThatCannotBeSetAsideIsKeptAndNotOfferedAgain) {
  testsupport::TempDir dir;
  const fs::path spool = dir / "crash";
  ASSERT_EQ(CrashChild(spool, [] { raise(SIGSEGV); }), SIGSEGV);
  const fs::path report = Reports(spool).at(0);
  testsupport::WriteFileBytes(spool / "unsent", "not a folder");
  const fs::path log = dir / "debug.log";
  SetDebugOutputFile(log.string());
  RecordingObserver observer;
  observer.outcome = CrashReportOutcome::Failed;
  RegisterDumpObserver(&observer);
  for (int start = 0; start < kCrashReportTries + 2; ++start) DeliverPendingCrashReports(spool.string());
  UnregisterDumpObserver(&observer);
  SetDebugOutputFile("");
  EXPECT_EQ(observer.calls.size(), static_cast<size_t>(kCrashReportTries));
  EXPECT_TRUE(fs::exists(report));
  const std::string said = testsupport::ReadFileBytes(log);
  EXPECT_EQ(said.find("is set aside"), std::string::npos) << said;
  EXPECT_NE(said.find("it is kept in " + spool.string()), std::string::npos) << said;
  EXPECT_EQ(testsupport::ReadFileBytes(spool / "unsent"), "not a folder");
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Reports tell about the user's work: the spool, the folder of reports set
// aside and the count of tries beside a report are the user's alone whatever
// the umask, also where an earlier start left them open to others.
TEST(CrashCatcher, TheSpoolItsTriesAndTheReportsSetAsideAreTheUsersAlone) {
  const mode_t umaskBefore = umask(022);
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "left open by an earlier start" : "made now");
    testsupport::TempDir dir;
    const fs::path spool = dir / "data" / "crash";
    fs::path leftReport;
    if (earlier) {
      fs::create_directories(spool / "unsent");
      leftReport = spool / "crash-000000000001-1.report";
      testsupport::WriteFileBytes(leftReport, "signal=11\nbacktrace:\n");
      ASSERT_EQ(chmod(leftReport.c_str(), 0600), 0);  // as the catcher writes them
      testsupport::WriteFileBytes(leftReport.string() + ".tries", "1\n");
      ASSERT_EQ(ModeOf(spool / "unsent"), 0755u);
      ASSERT_EQ(ModeOf(leftReport.string() + ".tries"), 0644u);
    }
    ASSERT_EQ(CrashChild(spool, [] { raise(SIGSEGV); }), SIGSEGV);
    EXPECT_EQ(ModeOf(spool), 0700u);
    if (earlier) {
      EXPECT_EQ(ModeOf(spool / "unsent"), 0700u);
    } else {
      EXPECT_EQ(ModeOf(dir / "data"), 0700u);
    }

    RecordingObserver observer;
    observer.outcome = CrashReportOutcome::Failed;
    std::vector<mode_t> triesModes;
    observer.onDump = [&](const std::string& name) { triesModes.push_back(ModeOf(spool / (name + ".tries"))); };
    RegisterDumpObserver(&observer);
    for (int start = 0; start < kCrashReportTries; ++start) DeliverPendingCrashReports(spool.string());
    UnregisterDumpObserver(&observer);
    ASSERT_FALSE(triesModes.empty());
    for (mode_t mode : triesModes) EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(ModeOf(spool / "unsent"), 0700u);
    size_t setAside = 0;
    for (const auto& report : Reports(spool / "unsent")) {
      EXPECT_EQ(ModeOf(report), 0600u) << report;
      ++setAside;
    }
    EXPECT_EQ(setAside, earlier ? 2u : 1u);
  }
  umask(umaskBefore);
}

}  // namespace
