// The program's start-up and shut-down on the offscreen back-end, with a
// stand-in main window on the program's own layout and the real hub.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <ctime>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/bll_main.h"
#include "foundation/app_paths.h"
#include "foundation/utf16le.h"
#include "platform/kit/named_id.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/session_end.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/ui_def.h"
#include "platform/kit/win_api.h"
#include "platform/crash/process_snapshot.h"
#include "platform/os/single_instance.h"
#include "tests/support/temp_dir.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/controls/global_ui_defs.h"
#include "ui/shell/startup.h"

namespace {

using namespace SOUI;

// What the stand-in main window saw, kept past its end.
struct MainWindowLog {
  bool initialised = false;
  std::vector<bool> hotKeyRegistrations;
  std::vector<int> ballCommands;
  bool destroyed = false;
  bool hubAliveAtDestroy = false;
  std::string moreIniAtDestroy;  // config-more.ini as it was on disk then
};

class StandInMainWindow : public SDlgBaseWnd, public IViewMain {
 public:
  explicit StandInMainWindow(MainWindowLog* log) : SDlgBaseWnd(L"LAYOUT:dlg_main"), m_log(log) {}
  ~StandInMainWindow() override {
    if (CBllMain::HasInstance()) CBllMain::GetInstance()->m_pViewMain = nullptr;
  }
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID) override {
    if (msg == WM_INITDIALOG) {
      m_log->initialised = true;
      CBllMain::GetInstance()->m_pViewMain = this;
    }
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
  }
  void OnDestroy() override {
    m_log->destroyed = true;
    m_log->hubAliveAtDestroy = CBllMain::HasInstance();
    m_log->moreIniAtDestroy = testsupport::ReadFileBytes(WideToPath(GetProgramDataDir() + L"config-more.ini"));
    SDlgBaseWnd::OnDestroy();
  }
  HWND GetMainHwnd() override { return m_hWnd; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int cmdShow) override { m_log->ballCommands.push_back(cmdShow); }
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override {}
  void RegisterHotKeys(const std::map<int, CHotKeyInfo>&, bool reg) override {
    m_log->hotKeyRegistrations.push_back(reg);
  }

 private:
  static std::filesystem::path WideToPath(const std::wstring& w) { return std::filesystem::path(w); }
  MainWindowLog* m_log;
};

CProgramSetup OffscreenSetup(MainWindowLog* log, const std::string& instanceName) {
  CProgramSetup setup;
  setup.resources = RECORDER_SOURCE_DIR "/resources";
  setup.instanceName = instanceName;
  setup.makeMainWindow = [log] { return std::make_unique<StandInMainWindow>(log); };
  return setup;
}

bool Contains(const std::string& bytes, const std::wstring& text) {
  return bytes.find(EncodeUtf16Le(text)) != std::string::npos;
}

class StartupTest : public ::testing::Test {
 protected:
  // Started in a folder of its own, where the start-up snapshot goes.
  void SetUp() override {
    before_ = std::filesystem::current_path();
    std::filesystem::current_path(startFolder_.path());
  }
  void TearDown() override {
    std::filesystem::current_path(before_);
    SNamedID::Clear();
  }
  testsupport::IsolatedEnvironment env_;
  testsupport::TempDir startFolder_;
  std::filesystem::path before_;
  std::string instance_ = "quillmark-startup-test-" + std::to_string(getpid());
};

TEST(StartupDpi, PercentOfTheScreensDotsPerInch) {
  const struct {
    int logPixels, percent;
  } cases[] = {{96, 100}, {120, 125}, {144, 150}, {192, 200}};
  for (auto c : cases) EXPECT_EQ(DpiPercentOfLogPixels(c.logPixels), c.percent) << c.logPixels;
}

TEST_F(StartupTest, ShowsTheMainWindowInTheProgramsLanguageAndShutsDownSettingsFirstHubLast) {
  MainWindowLog log;
  {
    CProgram program(OffscreenSetup(&log, instance_));
    ASSERT_EQ(program.Startup(), CProgram::StartResult::Running) << program.Error();
    SHostWnd* main = program.MainWindow();
    ASSERT_TRUE(main && main->m_hWnd);
    EXPECT_TRUE(log.initialised);
    // The snapshot of this start, in the folder it was started in.
    std::vector<std::string> snapshots;
    for (const auto& entry : std::filesystem::directory_iterator(startFolder_.path()))
      snapshots.push_back(entry.path().filename().string());
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_TRUE(snapshots[0].ends_with("_minidump.dmp")) << snapshots[0];
    EXPECT_TRUE(IsWindowVisible(main->m_hWnd));
    EXPECT_EQ(main->GetWindowRect().CenterPoint(), CRect(0, 0, 1920, 1080).CenterPoint());
    EXPECT_EQ(FindWindowW(kHostClassName, kMainWindowTitle), main->m_hWnd);
    // Settings applied after the window's initialisation: hot keys on, the ball as set (shown).
    EXPECT_EQ(log.hotKeyRegistrations, std::vector<bool>{true});
    EXPECT_EQ(log.ballCommands, std::vector<int>{SW_SHOW});
    // The kit's texts go through the English packs, the program's own and the global one.
    EXPECT_EQ(SApplication::tr(L"停止", L"text"), L"Stop");
    EXPECT_EQ(SApplication::tr(L"取消", L""), L"Cancel");
    // Global definitions: the theme's default classes are in the style pool.
    EXPECT_TRUE(SUiDef::getSingleton().GetStylePool()->GetStyle(L"gts_mask_bkgnd"));

    // A change of this run, saved only by the shut-down.
    CBllMain::GetInstance()->m_files.moreSetting.closeHide = 1;
    program.Shutdown();
    EXPECT_FALSE(CBllMain::HasInstance());
    EXPECT_EQ(SApplication::getSingletonPtr(), nullptr);
  }
  ASSERT_TRUE(log.destroyed);
  EXPECT_TRUE(log.hubAliveAtDestroy) << "the hub went before the main window";
  EXPECT_TRUE(Contains(log.moreIniAtDestroy, L"common_close_hide=1"))
      << "the settings were not saved before the main window went";
}

// The start folder is the user's: files there under the snapshot names of
// the coming seconds, and an older one, are neither written into nor removed
// by a start; the start removes only the snapshot the start before it wrote.
TEST_F(StartupTest, FilesUnderSnapshotNamesInTheStartFolderAreLeftAndOnlyTheLastSnapshotGoes) {
  auto start = [&] {
    MainWindowLog log;
    CProgram program(OffscreenSetup(&log, instance_));
    ASSERT_EQ(program.Startup(), CProgram::StartResult::Running) << program.Error();
    program.Shutdown();
  };
  start();
  std::vector<std::filesystem::path> first;
  for (const auto& entry : std::filesystem::directory_iterator(startFolder_.path())) first.push_back(entry.path());
  ASSERT_EQ(first.size(), 1u);

  // Each planted file as it is: its inode and its text.
  std::map<std::string, std::pair<ino_t, std::string>> planted;
  auto plant = [&](std::time_t when) {
    const std::filesystem::path path = startFolder_.path() / StartupSnapshotName(when);
    if (path == first[0]) return;  // the last start's own, of this very second
    testsupport::WriteFileBytes(path, "the user's file of " + path.filename().string());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    planted[path.filename().string()] = {st.st_ino, testsupport::ReadFileBytes(path)};
  };
  const std::time_t now = std::time(nullptr);
  plant(now - 24 * 3600);
  for (std::time_t second = now; second < now + 120; ++second) plant(second);

  start();
  EXPECT_FALSE(std::filesystem::exists(first[0])) << "the last start's own snapshot stayed";
  for (const auto& [name, was] : planted) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = startFolder_.path() / name;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << "a planted file was removed";
    EXPECT_EQ(st.st_ino, was.first);
    EXPECT_EQ(testsupport::ReadFileBytes(path), was.second) << "a planted file was written into";
  }
}

// A termination signal during the start ends it at the next step, as one
// later ends the running program: exit 0, no window shown, the settings saved.
TEST_F(StartupTest, ATerminationSignalDuringTheStartEndsItThereWithTheSettingsSaved) {
  {
    // Before the start: nothing is made.
    MainWindowLog log;
    bool made = false;
    CProgramSetup setup = OffscreenSetup(&log, instance_);
    setup.makeMainWindow = [&] {
      made = true;
      return std::make_unique<StandInMainWindow>(&log);
    };
    ASSERT_TRUE(InstallSessionEndHandler());
    ASSERT_EQ(raise(SIGTERM), 0);
    CProgram program(std::move(setup));
    EXPECT_EQ(program.Startup(), CProgram::StartResult::SessionEnded);
    EXPECT_FALSE(made);
    EXPECT_FALSE(CBllMain::HasInstance());
    program.Shutdown();
  }
  MainWindowLog log;
  {
    // While the main window is made: it is never shown, and what this run
    // changed is saved.
    CProgramSetup setup = OffscreenSetup(&log, instance_);
    setup.makeMainWindow = [&] {
      CBllMain::GetInstance()->m_files.moreSetting.closeHide = 1;
      EXPECT_EQ(raise(SIGHUP), 0);
      return std::make_unique<StandInMainWindow>(&log);
    };
    CProgram program(std::move(setup));
    EXPECT_EQ(program.Startup(), CProgram::StartResult::SessionEnded);
    ASSERT_TRUE(program.MainWindow() && program.MainWindow()->m_hWnd);
    EXPECT_FALSE(IsWindowVisible(program.MainWindow()->m_hWnd));
    program.Shutdown();
  }
  ASSERT_TRUE(log.destroyed);
  EXPECT_TRUE(Contains(log.moreIniAtDestroy, L"common_close_hide=1"));
  // The signals' own handling is back: nothing else is held.
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A later start while one runs: it asks the first to come to the front and
// ends with 0, with no window and no setting touched.
TEST_F(StartupTest, SecondInstanceActivatesTheFirstAndTouchesNothing) {
  const std::filesystem::path ini = env_.dataHome() / "RIRirurOdadudez" / "config-more.ini";
  std::filesystem::create_directories(ini.parent_path());
  testsupport::WriteFileBytes(ini, std::string(kUtf16LeBom) + EncodeUtf16Le(L"[Common]\r\ncommon_close_hide=1\r\n"));
  const std::string written = testsupport::ReadFileBytes(ini);

  const struct {
    bool windowFound;
  } cases[] = {{true}, {false}};
  for (auto c : cases) {
    SingleInstance first(instance_);
    ASSERT_TRUE(first.IsFirst());
    std::vector<std::pair<std::wstring, std::wstring>> asked;
    first.ServeActivation([&](const std::wstring& cls, const std::wstring& title) {
      asked.emplace_back(cls, title);
      return c.windowFound;
    });

    MainWindowLog log;
    std::atomic<bool> done{false};
    CProgram::StartResult result = CProgram::StartResult::Failed;
    size_t hosts = 1;
    std::thread second([&] {
      CProgram program(OffscreenSetup(&log, instance_));
      result = program.Startup();
      hosts = SHostWnd::AllHosts().size();
      program.Shutdown();
      done = true;
    });
    // The first instance answers on this thread's main loop.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < limit) g_main_context_iteration(nullptr, FALSE);
    second.join();

    EXPECT_EQ(result, CProgram::StartResult::SecondInstance) << c.windowFound;
    ASSERT_EQ(asked.size(), 1u) << c.windowFound;
    EXPECT_EQ(asked[0].first, kHostClassName);
    EXPECT_EQ(asked[0].second, kMainWindowTitle);
    EXPECT_EQ(hosts, 0u) << "a second instance made a window";
    EXPECT_FALSE(log.initialised);
    EXPECT_FALSE(CBllMain::HasInstance());
    EXPECT_EQ(testsupport::ReadFileBytes(ini), written) << "a second instance changed the settings";
  }
}

// Where no folder of the user's alone can hold the instance lock, the
// program still starts, and says that it runs without it.
TEST_F(StartupTest, RunningWithoutTheInstanceLockIsSaid) {
  const auto root = env_.root().path();
  ASSERT_EQ(chmod((root / "runtime").c_str(), 0755), 0);
  const std::string own = "quillmark-" + std::to_string(geteuid());
  for (const char* folder : {"tmp", "cache"}) {
    std::filesystem::create_directories(root / folder);
    testsupport::WriteFileBytes(root / folder / own, "");  // the private folder's name, taken by a file
  }
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  MainWindowLog log;
  testing::internal::CaptureStderr();
  CProgram::StartResult result;
  {
    CProgram program(OffscreenSetup(&log, instance_));
    result = program.Startup();
    program.Shutdown();
  }
  const std::string said = testing::internal::GetCapturedStderr();
  unsetenv("TMPDIR");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(result, CProgram::StartResult::Running);
  EXPECT_NE(said.find("quillmark-recorder: running without the single-instance lock: no private runtime folder"),
            std::string::npos)
      << said;
}

// Reads through the program's resources of one folder and notes each global
// definition asked for and whether it was there.
class NotingProvider : public SResProviderFiles {
 public:
  NotingProvider(std::vector<std::wstring>* found, std::vector<std::wstring>* missing)
      : found_(found), missing_(missing) {}
  bool GetRawBuffer(const wchar_t* type, const wchar_t* name, std::string* bytes) const override {
    const bool ok = SResProviderFiles::GetRawBuffer(type, name, bytes);
    if (SStringW(type).CompareNoCase(L"UIDEFGLOBAL") == 0) (ok ? found_ : missing_)->push_back(name);
    return ok;
  }

 private:
  std::vector<std::wstring>* found_;
  std::vector<std::wstring>* missing_;
};

TEST(StartupUiDefs, MissingColourIsSkippedSilentlyTheOthersLoadInOrderAndProvidersGoWithTheLoaders) {
  SApplication app(kHostClassName);
  int messageBoxes = 0;
  SetMessageBoxHook([&](HWND, const wchar_t*, const wchar_t*, UINT) { return ++messageBoxes, IDOK; });
  std::vector<std::wstring> found, missing;
  const std::filesystem::path folder = RECORDER_SOURCE_DIR "/tests/ui/shell/fixtures/uidef_no_color";
  {
    CGlobalUiDefLoader loader;
    EXPECT_FALSE(loader.Load([&]() -> IResProvider* {
      auto* res = new NotingProvider(&found, &missing);
      EXPECT_TRUE(res->Init(folder));
      return res;
    }));
    EXPECT_TRUE(app.GetResProviderMgr().HasResource(L"UIDEFGLOBAL", L"global_skin"));
    EXPECT_EQ(found, (std::vector<std::wstring>{L"global_skin", L"global_style", L"global_theme_style"}));
    EXPECT_FALSE(missing.empty());
    for (const std::wstring& name : missing) EXPECT_EQ(name, L"global_color");
  }
  EXPECT_FALSE(app.GetResProviderMgr().HasResource(L"UIDEFGLOBAL", L"global_skin")) << "a loader left its provider";
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(messageBoxes, 0);
  SUiDef& def = SUiDef::getSingleton();
  EXPECT_NE(def.GetSkin(L"nc_skin", 100), nullptr);
  EXPECT_TRUE(def.GetStylePool()->GetStyle(L"nc_style"));
  EXPECT_TRUE(def.GetStylePool()->GetStyle(L"nc_theme_default"));
  EXPECT_FALSE(def.GetStylePool()->GetStyle(L"nc_theme_dark"));
  def.Clear();
}

}  // namespace
