// The real program under a private X server and the test audio server: it
// opens its main window, records a tone played into the virtual microphone
// between clicks on start and stop, keeps the file in its list across a
// restart, and a second start only brings the first window to the front; its
// settings, scheduled-task and list buttons open their windows; the session's
// SIGTERM ends it at once when idle, and after finishing the file when
// recording.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/language_packs.h"
#include "app/program_identity.h"
#include "app/record_file_list.h"
#include "app/translator.h"
#include "audio/arg_output.h"
#include "audio/format_catalog.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"
#include "platform/kit/named_id.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "tests/support/audio_server.h"
#include "tests/support/media_decode.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"
#include "tests/e2e/x_keys.h"
#include "tests/e2e/x_stacking.h"
#include "tests/support/test_display.h"
#include "ui/controls/control_registration.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/controls/global_ui_defs.h"
#include "ui/shell/shell_notify_icon.h"
#include "ui/shell/startup_language.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kToneHz = 1000;
constexpr auto kPatience = std::chrono::seconds(60);  // a loaded machine is slow, never this slow

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = kPatience) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// Runs a command to its end; its exit code (-1 when it could not run).
int RunCommand(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string line;
  for (const std::string& a : args) line += "'" + a + "' ";
  FILE* p = popen((line + "2>/dev/null").c_str(), "r");
  if (!p) return -1;
  char buf[256];
  std::string text;
  while (fgets(buf, sizeof(buf), p)) text += buf;
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The main thread's time in /proc/PID/schedstat, in seconds: on a processor,
// and runnable while waiting for one.
struct SchedTimes {
  double ran = 0, queued = 0;
};
std::optional<SchedTimes> ReadSchedTimes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ranNs = 0, queuedNs = 0;
  if (!(in >> ranNs >> queuedNs)) return std::nullopt;
  return SchedTimes{ranNs / 1e9, queuedNs / 1e9};
}

// How long an exit took, and how the main thread spent it: what is left of
// the time when its running and its waiting for a processor are taken off
// is the time it slept (on a timer, a join, the disk, a peer). A busy
// machine stretches the first two, not a wait on a fixed timer.
struct ExitTime {
  double seconds = 0;
  bool split = false;  // the main thread's figures were read
  double ran = 0, queued = 0;
  double Asleep() const { return split ? seconds - ran - queued : seconds; }
};

// The running program, its standard error in a file; `environment` adds
// NAME=VALUE entries to (or replaces them in) the test's own.
class Program {
 public:
  explicit Program(const fs::path& log, const std::vector<std::string>& environment = {}) : m_log(log) {
    std::vector<std::string> entries = environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('=') + 1);
      if (std::none_of(environment.begin(), environment.end(),
                       [&](const std::string& own) { return own.rfind(name, 0) == 0; }))
        entries.push_back(text);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    char* argv[] = {const_cast<char*>(QUILLMARK_RECORDER), nullptr};
    if (posix_spawn(&pid_, QUILLMARK_RECORDER, &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0 && !code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Its exit code once it ended (-1 for a signal), waiting at most `limit`.
  std::optional<int> Exit(std::chrono::seconds limit = kPatience) {
    WaitFor([&] { return Ended(); }, limit);
    return code_;
  }
  bool Ended() {
    if (code_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  void Terminate() { kill(pid_, SIGTERM); }
  // SIGTERM, then the wait for the process's end, measured: the ended
  // process is looked at before it is reaped, while its main thread's
  // figures are still there. Nothing once `limit` passed without an end.
  std::optional<ExitTime> TerminateMeasured(std::chrono::seconds limit = kPatience) {
    const std::optional<SchedTimes> before = ReadSchedTimes(pid_);
    const auto sent = Clock::now();
    Terminate();
    siginfo_t info{};
    const auto deadline = sent + limit;
    while (Clock::now() < deadline) {
      info.si_pid = 0;
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG) != 0 || info.si_pid == pid_)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (info.si_pid != pid_) return std::nullopt;
    ExitTime exit;
    exit.seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    const std::optional<SchedTimes> after = ReadSchedTimes(pid_);
    if (before && after) {
      exit.split = true;
      exit.ran = after->ran - before->ran;
      exit.queued = after->queued - before->queued;
    }
    Ended();
    return exit;
  }
  std::string Log() const { return testsupport::ReadFileBytes(m_log); }

 private:
  fs::path m_log;
  pid_t pid_ = 0;
  std::optional<int> code_;
};

// A visible top-level window of that exact title, or "".
std::string FindWindow(const std::string& title) {
  std::string out;
  if (RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &out) != 0) return {};
  return out.substr(0, out.find('\n'));
}

struct Point {
  int x = 0, y = 0;
};

// The window's position (or, with `size`, its width and height).
Point WindowGeometry(const std::string& id, bool size = false) {
  std::string out;
  RunCommand({"xdotool", "getwindowgeometry", "--shell", id}, &out);
  Point p;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    if (line.rfind(size ? "WIDTH=" : "X=", 0) == 0) p.x = std::atoi(line.c_str() + line.find('=') + 1);
    if (line.rfind(size ? "HEIGHT=" : "Y=", 0) == 0) p.y = std::atoi(line.c_str() + line.find('=') + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return p;
}

void Click(Point p) {
  RunCommand({"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"});
}

// Where a layout puts the centres of the named elements in a window of the
// given size drawn at `scale`, from the layout itself built on the offscreen
// back-end with the program's controls and language.
std::vector<Point> LayOut(const wchar_t* layout, Point size, int scale, const std::vector<const wchar_t*>& names) {
  using namespace SOUI;
  std::vector<Point> out(names.size());
  SApplication app(L"RuviVezEZIrozo");
  RegisterEarlyControls(app.GetObjectFactoryMgr());
  RegisterLateControls(app.GetObjectFactoryMgr(), TplSObjectFactory<SShellNotifyIcon>());
  auto* res = new SResProviderFiles;
  if (res->Init(RECORDER_SOURCE_DIR "/resources")) {
    app.LoadSystemNamedResource(res);
    app.AddResProvider(res, L"uidef:xml_init");
  }
  res->Release();
  RegisterCtrlNames();
  {
    CKitLanguageHost language(app, GetAppTranslatorMgr());
    LoadLanguagePacks(language, L"en", L"lang", L"en", L"LANGGLOBAL");
    CGlobalUiDefLoader defs;
    defs.Load();
    SDlgBaseWnd wnd(layout);  // with the layout's own style classes
    if (wnd.Create(nullptr, 0, 0, size.x, size.y)) {
      wnd.GetRoot()->SSendMessage(UM_SETSCALE, scale);
      wnd.UpdateLayoutNow();
      for (size_t i = 0; i < names.size(); ++i) {
        SWindow* w = wnd.FindChildByName(names[i]);
        CPoint c = w ? w->GetWindowRect().CenterPoint() : CPoint();
        out[i] = Point{c.x, c.y};
      }
      wnd.DestroyWindow();
    }
  }
  SNamedID::Clear();
  return out;
}

// Where the main layout puts its buttons in a window of the given size.
struct MainButtons {
  Point start, stop, settings, tasks, list, mono, micMute;
};

MainButtons LayOutMainWindow(Point size, int scale = 100) {
  const std::vector<Point> at = LayOut(L"LAYOUT:dlg_main", size, scale,
                                       {L"btn_start", L"btn_stop", L"btn_set", L"btn_renwu", L"btn_filelist",
                                        L"rb_channel1", L"btn_mic"});
  return MainButtons{at[0], at[1], at[2], at[3], at[4], at[5], at[6]};
}

// The newest non-empty file below `folder`.
fs::path NewestFile(const fs::path& folder) {
  fs::path newest;
  fs::file_time_type when{};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || it->file_size() == 0) continue;
    if (newest.empty() || it->last_write_time() > when) {
      newest = it->path();
      when = it->last_write_time();
    }
  }
  return newest;
}

bool HasFile(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) return true;
  return false;
}

constexpr const char* kTitle = "Quillmark Voice Recorder";
constexpr const char* kListTitle = "Recordings";  // "录音列表" in English

// A 1 kHz tone of that many seconds to play into the virtual microphone.
bool MakeTone(const fs::path& file, int seconds) {
  return RunCommand({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", file.string(), "synth",
                     std::to_string(seconds), "sine", std::to_string(kToneHz), "vol", "0.5"}) == 0;
}

// The program's main window once it is up; "" when the program ended first
// or the window never came.
std::string WaitForMainWindow(Program& program) {
  std::string main;
  WaitFor([&] { return program.Ended() || !(main = FindWindow(kTitle)).empty(); });
  return program.Ended() ? std::string() : main;
}

// Escape to that window, again while it stays; true once it is gone. The
// chain stops when the window can no longer take the focus.
bool CloseWithEscape(const std::string& id, const std::string& title) {
  auto gone = [&] { return FindWindow(title) != id; };
  for (int tries = 0; tries < 6 && !gone(); ++tries) {
    RunCommand({"xdotool", "windowfocus", id, "key", "Escape"});
    if (WaitFor(gone, std::chrono::seconds(10))) return true;
  }
  return gone();
}

TEST(ProgramAudio, RecordsAToneBetweenStartAndStopKeepsItAcrossARestartAndStaysOneInstance) {
  REQUIRE_TEST_AUDIO_SERVER();
  REQUIRE_TEST_DISPLAY();
  testsupport::IsolatedEnvironment env;
  const fs::path tone = env.root().path() / "tone.wav";
  ASSERT_TRUE(MakeTone(tone, 3));

  const fs::path output = env.home() / "Desktop";  // the default output folder is below it
  fs::path recorded;
  {
    Program first(env.root().path() / "first.log");
    ASSERT_TRUE(first.started());
    const std::string main = WaitForMainWindow(first);
    ASSERT_FALSE(main.empty()) << "no main window; the program said:\n" << first.Log();
    const Point at = WindowGeometry(main);
    const MainButtons buttons = LayOutMainWindow(WindowGeometry(main, true));
    ASSERT_GT(buttons.start.x, 0) << "btn_start is not in the main layout";

    Click({at.x + buttons.start.x, at.y + buttons.start.y});
    // Recording has begun once its output file is reserved.
    ASSERT_TRUE(WaitFor([&] { return HasFile(output); })) << "no recording started; the program said:\n"
                                                          << first.Log();
    // The sound server lists the two sources as two streams of their own.
    std::string streams;
    RunCommand({"pactl", "list", "source-outputs"}, &streams);
    // Each names the desktop entry's icon, so mixers show the program's.
    const std::string icon = "application.icon_name = \"" + std::string(kDesktopAppId) + "\"";
    for (const std::string& name : {std::string("media.name = \"Microphone\""),
                                    std::string("media.name = \"System Sound\""),
                                    std::string("application.name = \"Quillmark Voice Recorder\""), icon})
      EXPECT_NE(streams.find(name), std::string::npos) << name << " is not listed:\n" << streams;
    ASSERT_EQ(RunCommand({"paplay", "-d", "micsink", tone.string()}), 0) << "paplay could not play into micsink";
    Click({at.x + buttons.stop.x, at.y + buttons.stop.y});

    // Success shows the recorded-file list; a failure would show the error dialog instead.
    std::string list;
    ASSERT_TRUE(WaitFor([&] { return !(list = FindWindow(kListTitle)).empty(); }))
        << "the recorded-file list did not come up after stop; the program said:\n" << first.Log();
    recorded = NewestFile(output);
    ASSERT_FALSE(recorded.empty());

    // A second start: exit 0, the first window raised over the list.
    Program second(env.root().path() / "second.log");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.Exit(), std::optional<int>(0)) << second.Log();
    EXPECT_TRUE(WaitFor([&] { return StackedAbove(main, list); }, std::chrono::seconds(10)))
        << "the first instance's window was not brought to the front";
    EXPECT_FALSE(first.Ended()) << first.Log();

    first.Terminate();
    EXPECT_EQ(first.Exit(), std::optional<int>(0)) << first.Log();
  }

  const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(recorded);
  ASSERT_TRUE(audio.ok()) << recorded << ": " << audio.error;
  EXPECT_GT(audio.duration(), 2.0) << recorded;
  const std::vector<float> mono = testsupport::Channel(audio.samples, audio.channels, 0);
  EXPECT_NEAR(testsupport::DominantFrequency(mono, audio.rate), kToneHz, 5) << recorded;

  {
    Program again(env.root().path() / "again.log");
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(WaitFor([&] { return again.Ended() || !FindWindow(kTitle).empty(); }) && !again.Ended())
        << again.Log();
    // The format panel's encoder answers were kept by the first start: this
    // one opens FFmpeg only to record or convert.
    const std::string maps = testsupport::ReadFileBytes("/proc/" + std::to_string(again.pid()) + "/maps");
    ASSERT_NE(maps.find("libgtk-3.so"), std::string::npos) << "no mapped libraries read:\n" << maps;
    for (const char* library : {"libavformat.so", "libavcodec.so"})
      EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped at a later start";
    again.Terminate();
    EXPECT_EQ(again.Exit(), std::optional<int>(0)) << again.Log();
  }
  CRecordFileList list;
  EXPECT_GE(list.Find(recorded.wstring()), 0) << recorded << " is not in the list after a restart";
}

// The main window's settings, scheduled-task and list buttons each bring up
// their window; the two modal ones close again with Escape.
TEST(ProgramAudio, SettingsTasksAndListButtonsOpenTheirWindows) {
  REQUIRE_TEST_AUDIO_SERVER();
  REQUIRE_TEST_DISPLAY();
  testsupport::IsolatedEnvironment env;
  Program program(env.root().path() / "program.log");
  ASSERT_TRUE(program.started());
  std::string main;
  ASSERT_TRUE(WaitFor([&] { return program.Ended() || !(main = FindWindow(kTitle)).empty(); }) && !main.empty())
      << "no main window; the program said:\n" << program.Log();
  // The web engine, FFmpeg's filter and device libraries and libcurl are
  // opened when a page, a filter graph, a conversion or a request first
  // needs them, not at start.
  const std::string maps = testsupport::ReadFileBytes("/proc/" + std::to_string(program.pid()) + "/maps");
  ASSERT_NE(maps.find("libgtk-3.so"), std::string::npos) << "no mapped libraries read:\n" << maps;
  for (const char* library : {"libwebkit2gtk-4.1.so", "libavfilter.so", "libavdevice.so", "libcurl-gnutls.so"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped at start";

  // The window carries the desktop entry's StartupWMClass and an icon, so task
  // bars find the entry's name and logo for it (the icon comes once the
  // window's first picture is out).
  std::string props;
  EXPECT_TRUE(WaitFor([&] {
    props.clear();
    return RunCommand({"xprop", "-id", main, "WM_CLASS", "_NET_WM_ICON"}, &props) == 0 &&
           props.find("_NET_WM_ICON(CARDINAL) = ") != std::string::npos;
  })) << "xprop (x11-utils) failed or no icon came";
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"" + std::string(kDesktopAppId) + "\", \"" + kDesktopAppId + "\""),
            std::string::npos)
      << props;
  EXPECT_NE(props.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << props.substr(0, 200);
  const std::string entry = testsupport::ReadFileBytes(RECORDER_SOURCE_DIR "/resources/desktop/" +
                                                       std::string(kDesktopAppId) + ".desktop");
  EXPECT_NE(entry.find("\nStartupWMClass=" + std::string(kDesktopAppId) + "\n"), std::string::npos) << entry;

  const Point at = WindowGeometry(main);
  const MainButtons buttons = LayOutMainWindow(WindowGeometry(main, true));
  ASSERT_GT(buttons.settings.x, 0) << "btn_set is not in the main layout";

  const struct {
    Point button;
    const char* title;
    bool modal;
  } cases[] = {
      {buttons.settings, "Settings", true},          // "设置"
      {buttons.tasks, "Scheduled Tasks", true},      // "定时任务"
      {buttons.list, kListTitle, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Click({at.x + c.button.x, at.y + c.button.y});
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] { return program.Ended() || !(dialog = FindWindow(c.title)).empty(); }) &&
                !dialog.empty())
        << "no window came up; the program said:\n" << program.Log();
    if (c.modal) {
      ASSERT_TRUE(CloseWithEscape(dialog, c.title)) << "Escape did not close it; the program said:\n"
                                                    << program.Log();
    }
  }
  EXPECT_FALSE(program.Ended()) << program.Log();
  program.Terminate();
  EXPECT_EQ(program.Exit(), std::optional<int>(0)) << program.Log();
}

// DISPLAY names another server while one lives.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const std::string& display) {
    if (const char* d = std::getenv("DISPLAY")) old_ = d;
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~ScopedDisplay() { setenv("DISPLAY", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Whether all of the window lies on a screen of that size.
bool OnScreen(const std::string& id, Point screen) {
  const Point at = WindowGeometry(id), size = WindowGeometry(id, true);
  return at.x >= 0 && at.y >= 0 && at.x + size.x <= screen.x && at.y + size.y <= screen.y && size.x > 0;
}

std::string Geometry(const std::string& id) {
  const Point at = WindowGeometry(id), size = WindowGeometry(id, true);
  return std::to_string(size.x) + "x" + std::to_string(size.y) + " at " + std::to_string(at.x) + "," +
         std::to_string(at.y);
}

// At twice the scale on a 1920x1080 screen and at one and a half times on a
// 1366x768 one (Xft.dpi 192 and 144), the program's windows lie wholly on
// the screen, the scheduled-task editor among them, whose Create button then
// makes a task.
TEST(ProgramAudio, AtHighScalesOnSmallScreensEveryWindowLiesOnTheScreenAndATaskCanBeMade) {
  REQUIRE_TEST_AUDIO_SERVER();
  REQUIRE_TEST_DISPLAY();
  const struct {
    Point screen;
    int dpi;
  } cases[] = {{{1920, 1080}, 192}, {{1366, 768}, 144}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y) + " at " + std::to_string(c.dpi));
    testsupport::PrivateXServer x(c.screen.x, c.screen.y);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    ScopedDisplay display(x.display());
    // GTK reads the DPI from the server's resources where no settings daemon runs.
    ASSERT_EQ(RunCommand({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                          "Xft.dpi:\t" + std::to_string(c.dpi) + "\n"}),
              0);
    testsupport::IsolatedEnvironment env;
    {
      Program program(env.root().path() / "program.log");
      ASSERT_TRUE(program.started());
      const std::string main = WaitForMainWindow(program);
      ASSERT_FALSE(main.empty()) << "no main window; the program said:\n" << program.Log();
      EXPECT_TRUE(OnScreen(main, c.screen)) << Geometry(main);
      const Point at = WindowGeometry(main);
      const int scale = WindowGeometry(main, true).x * 100 / 696;
      EXPECT_EQ(scale, c.dpi * 100 / 96);
      const MainButtons buttons = LayOutMainWindow(WindowGeometry(main, true), scale);

      Click({at.x + buttons.tasks.x, at.y + buttons.tasks.y});
      std::string tasks;
      ASSERT_TRUE(WaitFor([&] { return program.Ended() || !(tasks = FindWindow("Scheduled Tasks")).empty(); }) &&
                  !tasks.empty())
          << "the task editor did not come up; the program said:\n" << program.Log();
      ASSERT_TRUE(OnScreen(tasks, c.screen)) << Geometry(tasks);
      const Point size = WindowGeometry(tasks, true), corner = WindowGeometry(tasks);
      const Point create = LayOut(L"LAYOUT:dlg_option_timerTask", size, size.x * 100 / 700, {L"btn_ok"})[0];
      ASSERT_GT(create.y, 0);
      Click({corner.x + create.x, corner.y + create.y});
      // The new task is stored at once.
      EXPECT_TRUE(WaitFor([&] {
        return testsupport::ReadFileBytes(ToFsPath(GetTimerTaskXmlPath())).find("Task-") != std::string::npos;
      })) << "Create made no task; the program said:\n" << program.Log();
      if (const char* shots = std::getenv("RECORDER_SCREENSHOTS"))  // the editor with its new task
        RunCommand({"import", "-window", tasks,
                    (fs::path(shots) / ("program-tasks-" + std::to_string(c.screen.x) + "x" +
                                        std::to_string(c.screen.y) + "-dpi" + std::to_string(c.dpi) + ".png"))
                        .string()});
      ASSERT_TRUE(CloseWithEscape(tasks, "Scheduled Tasks")) << program.Log();

      Click({at.x + buttons.settings.x, at.y + buttons.settings.y});
      std::string settings;
      ASSERT_TRUE(WaitFor([&] { return program.Ended() || !(settings = FindWindow("Settings")).empty(); }) &&
                  !settings.empty())
          << program.Log();
      EXPECT_TRUE(OnScreen(settings, c.screen)) << Geometry(settings);
      ASSERT_TRUE(CloseWithEscape(settings, "Settings")) << program.Log();

      Click({at.x + buttons.list.x, at.y + buttons.list.y});
      std::string list;
      ASSERT_TRUE(WaitFor([&] { return program.Ended() || !(list = FindWindow(kListTitle)).empty(); }) &&
                  !list.empty())
          << program.Log();
      EXPECT_TRUE(OnScreen(list, c.screen)) << Geometry(list);

      program.Terminate();
      EXPECT_EQ(program.Exit(), std::optional<int>(0)) << program.Log();
    }
  }
}

// "HH:MM:SS" as seconds; -1 for anything else.
double HmsSeconds(const std::wstring& text) {
  int h = 0, m = 0, s = 0;
  return std::swscanf(text.c_str(), L"%d:%d:%d", &h, &m, &s) == 3 ? h * 3600.0 + m * 60.0 + s : -1;
}

// A value of config-output.ini as the program stored it.
std::wstring StoredOutputSetting(const std::wstring& key) {
  CFileIni ini;
  ini.Open(GetProgramDataDir() + L"config-output.ini");
  ini.SetSection(L"OUTPUT");
  return ini.ReadString(key, L"");
}

// True once the process has a handler of its own for SIGTERM.
bool CatchesTermination(pid_t pid) {
  const std::string status = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("SigCgt:");
  return at != std::string::npos && (std::strtoull(status.c_str() + at + 7, nullptr, 16) >> (SIGTERM - 1) & 1);
}

// A program that ends in a test's own time: no leak check at its exit,
// which in a sanitizer build scans and symbolises for a second or more.
const std::vector<std::string> kNoLeakCheck = {
    "ASAN_OPTIONS=" + std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0"};

// The session manager's SIGTERM as soon as the program can take it, and once
// its window is up: each time the program ends by itself with 0, about as
// quickly, and the settings it started with are still there.
TEST(ProgramAudio, ATerminationSignalEarlyInTheStartEndsItAsQuicklyAsLaterWithTheSettingsKept) {
  REQUIRE_TEST_AUDIO_SERVER();
  REQUIRE_TEST_DISPLAY();
  testsupport::IsolatedEnvironment env;
  fs::create_directories(ToFsPath(GetProgramDataDir()));
  {
    CFileIni ini;
    ini.Open(GetProgramDataDir() + L"config-output.ini");
    ini.SetSection(L"OUTPUT");
    ASSERT_TRUE(ini.WriteInt(L"output_channel", 1));
  }
  const struct {
    const char* when;
    bool early;
  } cases[] = {{"early", true}, {"later", false}};
  double took[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.when);
    Program program(env.root().path() / (std::string(c.when) + ".log"), kNoLeakCheck);
    ASSERT_TRUE(program.started());
    if (c.early) {
      ASSERT_TRUE(WaitFor([&] { return program.Ended() || CatchesTermination(program.pid()); }) && !program.Ended())
          << program.Log();
    } else {
      ASSERT_FALSE(WaitForMainWindow(program).empty()) << "no main window; the program said:\n" << program.Log();
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const std::optional<ExitTime> exit = program.TerminateMeasured();
    ASSERT_TRUE(exit) << "it did not end; the program said:\n" << program.Log();
    EXPECT_EQ(program.Exit(), std::optional<int>(0)) << program.Log();
    took[i] = exit->Asleep();
    std::printf("SIGTERM %s: ended in %.0f ms, slept %.0f ms\n", c.when, exit->seconds * 1000, took[i] * 1000);
    EXPECT_EQ(StoredOutputSetting(L"output_channel"), L"1");
    for (const auto& entry : fs::directory_iterator(ToFsPath(GetProgramDataDir())))
      EXPECT_EQ(entry.path().filename().string().find(".ini."), std::string::npos) << entry.path();
  }
  // What the exits slept, which a busy machine does not stretch as it does
  // their work. Loose: the step of the start under way ends first.
  EXPECT_LT(took[0], took[1] + 1.5) << "early " << took[0] << " s, later " << took[1] << " s";
  EXPECT_LT(took[1], 10.0);
}

// SIGTERM to an idle program, at the moments a user's session may end it:
// once the first start's work (FFmpeg asked for the format panel) is done,
// as the window of a later start shows, and after a few idle seconds. Each
// time it ends by itself with 0 and sleeps through no fixed wait on the way:
// what its main thread spends neither running nor waiting for a processor
// stays far below the second and a half a clock in the exit would add,
// however busy the machine is. The exits are reported as measured.
TEST(ProgramAudio, ATerminationSignalEndsAnIdleProgramWithoutWaitingOnAClock) {
  REQUIRE_TEST_AUDIO_SERVER();
  REQUIRE_TEST_DISPLAY();
  testsupport::IsolatedEnvironment env;
  const fs::path offers = ToFsPath(GetProgramDataDir()) / "ffmpeg-encoders.txt";
  const struct {
    const char* when;
    std::chrono::seconds idle;
  } cases[] = {{"once the first start's work is done", std::chrono::seconds(0)},
               {"as a later start's window shows", std::chrono::seconds(0)},
               {"after three idle seconds", std::chrono::seconds(3)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    Program program(env.root().path() / "program.log", kNoLeakCheck);
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(WaitForMainWindow(program).empty()) << "no main window; the program said:\n" << program.Log();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(offers); })) << program.Log();
    std::this_thread::sleep_for(c.idle);
    const std::optional<ExitTime> exit = program.TerminateMeasured();
    ASSERT_TRUE(exit) << "it did not end; the program said:\n" << program.Log();
    EXPECT_EQ(program.Exit(), std::optional<int>(0)) << program.Log();
    std::printf("SIGTERM %s: ended in %.0f ms (main thread ran %.0f ms, waited for a processor %.0f ms, "
                "slept %.0f ms)\n",
                c.when, exit->seconds * 1000, exit->ran * 1000, exit->queued * 1000, exit->Asleep() * 1000);
    EXPECT_LT(exit->Asleep(), 1.0) << "the exit slept " << exit->Asleep() << " s of " << exit->seconds << " s";
  }
}

// SIGTERM in the middle of a recording ends it as an exit does: the
// recording finishes first, and its file is whole, holds the tone played,
// and is in the list at the next start.
TEST(ProgramAudio, ATerminationSignalDuringARecordingFinishesItAndKeepsTheFile) {
  REQUIRE_TEST_AUDIO_SERVER();
  REQUIRE_TEST_DISPLAY();
  testsupport::IsolatedEnvironment env;
  const fs::path tone = env.root().path() / "tone.wav";
  ASSERT_TRUE(MakeTone(tone, 3));
  const fs::path output = env.home() / "Desktop";
  fs::path recorded;
  double recordedSeconds = 0;
  {
    Program program(env.root().path() / "program.log", kNoLeakCheck);
    ASSERT_TRUE(program.started());
    const std::string main = WaitForMainWindow(program);
    ASSERT_FALSE(main.empty()) << "no main window; the program said:\n" << program.Log();
    const Point at = WindowGeometry(main);
    const MainButtons buttons = LayOutMainWindow(WindowGeometry(main, true));
    ASSERT_GT(buttons.start.x, 0) << "btn_start is not in the main layout";
    const auto clicked = Clock::now();
    Click({at.x + buttons.start.x, at.y + buttons.start.y});
    ASSERT_TRUE(WaitFor([&] { return HasFile(output); })) << "no recording started; the program said:\n"
                                                          << program.Log();
    ASSERT_EQ(RunCommand({"paplay", "-d", "micsink", tone.string()}), 0) << "paplay could not play into micsink";
    const std::optional<ExitTime> exit = program.TerminateMeasured();
    ASSERT_TRUE(exit) << "it did not end; the program said:\n" << program.Log();
    recordedSeconds = std::chrono::duration<double>(Clock::now() - clicked).count();
    EXPECT_EQ(program.Exit(), std::optional<int>(0)) << program.Log();
    std::printf("SIGTERM while recording: ended with the file finished in %.0f ms\n", exit->seconds * 1000);
    recorded = NewestFile(output);
    ASSERT_FALSE(recorded.empty());
  }
  const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(recorded);
  ASSERT_TRUE(audio.ok()) << recorded << ": " << audio.error;
  // The tone played for three seconds while it recorded, and the recording
  // cannot be longer than the time from the click to the end.
  EXPECT_GT(audio.duration(), 2.0) << recorded;
  EXPECT_LT(audio.duration(), recordedSeconds + 0.5) << recorded;
  const std::vector<float> mono = testsupport::Channel(audio.samples, audio.channels, 0);
  EXPECT_NEAR(testsupport::DominantFrequency(mono, audio.rate), kToneHz, 5) << recorded;
  {
    Program again(env.root().path() / "again.log");
    ASSERT_TRUE(again.started());
    ASSERT_FALSE(WaitForMainWindow(again).empty()) << again.Log();
    again.Terminate();
    EXPECT_EQ(again.Exit(), std::optional<int>(0)) << again.Log();
  }
  CRecordFileList list;
  EXPECT_GE(list.Find(recorded.wstring()), 0) << recorded << " is not in the list";
}

// A crash in the middle of a recording: the program, recording from its start
// button with Mono chosen, is killed once its file holds three and a half
// seconds and the microphone, muted after three, is stored as muted. Its next
// start lists the recording with the duration its audio has, and both choices
// are still set.
TEST(ProgramAudio, AKilledRecordingIsListedAtTheNextStartAndTheLastChoicesAreKept) {
  REQUIRE_TEST_AUDIO_SERVER();
  REQUIRE_TEST_DISPLAY();
  testsupport::IsolatedEnvironment env;
  const fs::path tone = env.root().path() / "tone.wav";
  ASSERT_TRUE(MakeTone(tone, 10));
  const fs::path output = env.home() / "Desktop";
  fs::path recorded;
  {
    Program first(env.root().path() / "first.log");
    ASSERT_TRUE(first.started());
    const std::string main = WaitForMainWindow(first);
    ASSERT_FALSE(main.empty()) << "no main window; the program said:\n" << first.Log();
    const Point at = WindowGeometry(main);
    const MainButtons buttons = LayOutMainWindow(WindowGeometry(main, true));
    ASSERT_GT(buttons.mono.x, 0) << "rb_channel1 is not in the main layout";
    ASSERT_GT(buttons.micMute.x, 0) << "btn_mic is not in the main layout";

    Click({at.x + buttons.mono.x, at.y + buttons.mono.y});
    ASSERT_TRUE(WaitFor([] { return StoredOutputSetting(L"output_channel") == L"1"; }))
        << "Mono did not reach config-output.ini; the program said:\n" << first.Log();
    Click({at.x + buttons.start.x, at.y + buttons.start.y});
    ASSERT_TRUE(WaitFor([&] { return HasFile(output); })) << "no recording started; the program said:\n"
                                                          << first.Log();
    const pid_t player = [&] {
      pid_t pid = 0;
      std::string program = "paplay", device = "-d", sink = "micsink", file = tone.string();
      char* argv[] = {program.data(), device.data(), sink.data(), file.data(), nullptr};
      posix_spawnp(&pid, "paplay", nullptr, nullptr, argv, environ);
      return pid;
    }();
    // The recording's file is read as it grows: what it holds, not the time
    // since the click, says how far the program got on a loaded machine.
    const auto heldSeconds = [&] {
      const testsupport::DecodedAudio sofar = testsupport::DecodeAudioFile(NewestFile(output));
      return sofar.ok() ? sofar.duration() : 0.0;
    };
    ASSERT_TRUE(WaitFor([&] { return heldSeconds() >= 3.0; })) << first.Log();
    Click({at.x + buttons.micMute.x, at.y + buttons.micMute.y});
    ASSERT_TRUE(WaitFor([] {
      const std::wstring volume = StoredOutputSetting(L"output_mic_volume");
      return !volume.empty() && std::wcstod(volume.c_str(), nullptr) == 0.0;
    })) << "the muted microphone did not reach config-output.ini; the program said:\n"
        << first.Log();
    ASSERT_TRUE(WaitFor([&] { return heldSeconds() >= 3.5; })) << first.Log();
    kill(first.pid(), SIGKILL);
    EXPECT_EQ(first.Exit(), std::optional<int>(-1));
    if (player > 0) {
      kill(player, SIGTERM);
      waitpid(player, nullptr, 0);
    }
    recorded = NewestFile(output);
    ASSERT_FALSE(recorded.empty());
  }
  // What the user chose is on disk although the program never ended.
  EXPECT_EQ(StoredOutputSetting(L"output_channel"), L"1");
  EXPECT_EQ(std::wcstod(StoredOutputSetting(L"output_mic_volume").c_str(), nullptr), 0.0);

  {
    Program again(env.root().path() / "again.log");
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(WaitFor([&] { return again.Ended() || !FindWindow(kTitle).empty(); }) && !again.Ended())
        << again.Log();
    again.Terminate();
    EXPECT_EQ(again.Exit(), std::optional<int>(0)) << again.Log();
  }
  const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(recorded);
  ASSERT_TRUE(audio.ok()) << recorded << ": " << audio.error;
  EXPECT_EQ(audio.channels, 1);
  EXPECT_GT(audio.duration(), 3.0);
  CRecordFileList list;
  const int row = list.Find(recorded.wstring());
  ASSERT_GE(row, 0) << recorded << " is not in the list after the next start";
  const std::wstring duration = list.At(static_cast<size_t>(row)).duration;
  EXPECT_LE(std::abs(HmsSeconds(duration) - audio.duration()), 0.5)
      << "listed " << UnicodeToUtf8Str(duration) << ", decodes " << audio.duration() << " s";
  // The choices were read at the start and are still the settings.
  EXPECT_EQ(StoredOutputSetting(L"output_channel"), L"1");
  EXPECT_EQ(std::wcstod(StoredOutputSetting(L"output_mic_volume").c_str(), nullptr), 0.0);
  for (const auto& entry : fs::directory_iterator(ToFsPath(GetProgramDataDir())))
    EXPECT_EQ(entry.path().filename().string().find(".ini."), std::string::npos) << entry.path();
}

// Every file in that folder and below that holds bytes.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->file_size() > 0) files.push_back(it->path());
  return files;
}

// A scheduled recording split into two-second parts, killed in its third
// part: the parts that ended are listed by the run itself, the cut one by the
// next start, each once, with the length its audio has in its header too.
TEST(ProgramAudio, EveryPartOfAKilledScheduledSplitRecordingIsListedAtTheNextStart) {
  REQUIRE_TEST_AUDIO_SERVER();
  REQUIRE_TEST_DISPLAY();
  testsupport::IsolatedEnvironment env;
  const fs::path tone = env.root().path() / "tone.wav";
  ASSERT_TRUE(MakeTone(tone, 20));
  const fs::path output = env.root().path() / "recordings";
  ASSERT_TRUE(CreateDirectoryPath(GetProgramDataDir()));
  {
    CFileIni ini;
    ini.Open(GetProgramDataDir() + L"config-output.ini");
    ini.SetSection(L"OUTPUT");
    ASSERT_TRUE(ini.WriteString(L"output_dir", output.wstring() + L"/"));
    ASSERT_TRUE(ini.WriteInt(L"output_open_split", 1));
    ASSERT_TRUE(ini.WriteInt64(L"output_split_time", 2000));
  }
  // Due a while after the start, so the window has loaded it on a busy machine.
  const std::time_t due = std::time(nullptr) + 12;
  std::tm at{};
  localtime_r(&due, &at);
  const std::string task = "<?xml version=\"1.0\"?>\n<content><dataRec name=\"night\"><date year=\"" +
                           std::to_string(at.tm_year + 1900) + "\" month=\"" + std::to_string(at.tm_mon + 1) +
                           "\" day=\"" + std::to_string(at.tm_mday) + "\" hour=\"" + std::to_string(at.tm_hour) +
                           "\" minute=\"" + std::to_string(at.tm_min) + "\" second=\"" + std::to_string(at.tm_sec) +
                           "\" duration=\"600000\" everyday=\"false\"/><outputArgument type=\"" +
                           std::to_string(SOURCE_MODE_MIC) + "\" format=\"" +
                           std::to_string(GetFileTypeByExt(L"flac").id) +
                           "\" quality=\"4\" samplerate=\"48000\" channelNum=\"1\"/></dataRec></content>\n";
  testsupport::WriteFileBytes(ToFsPath(GetTimerTaskXmlPath()), task);

  {
    Program first(env.root().path() / "first.log");
    ASSERT_TRUE(first.started());
    ASSERT_FALSE(WaitForMainWindow(first).empty()) << "no main window; the program said:\n" << first.Log();
    ASSERT_TRUE(WaitFor([&] { return HasFile(output); }, std::chrono::seconds(90)))
        << "the scheduled recording did not start; the program said:\n" << first.Log();
    const pid_t player = [&] {
      pid_t pid = 0;
      std::string program = "paplay", device = "-d", sink = "micsink", file = tone.string();
      char* argv[] = {program.data(), device.data(), sink.data(), file.data(), nullptr};
      posix_spawnp(&pid, "paplay", nullptr, nullptr, argv, environ);
      return pid;
    }();
    // Into the third part, and a while into it: as far as the parts on disk
    // tell, which a busy machine's late writes put behind the clock.
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<fs::path> sofar = FilesBelow(output);
      return sofar.size() >= 3 && std::all_of(sofar.begin(), sofar.end(), [](const fs::path& part) {
               const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(part);
               return audio.ok() && audio.duration() >= 0.8;
             });
    })) << first.Log();
    kill(first.pid(), SIGKILL);
    EXPECT_EQ(first.Exit(), std::optional<int>(-1));
    if (player > 0) {
      kill(player, SIGTERM);
      waitpid(player, nullptr, 0);
    }
  }
  const std::vector<fs::path> parts = FilesBelow(output);
  ASSERT_GE(parts.size(), 3u);

  {
    Program again(env.root().path() / "again.log");
    ASSERT_TRUE(again.started());
    ASSERT_FALSE(WaitForMainWindow(again).empty()) << again.Log();
    again.Terminate();
    EXPECT_EQ(again.Exit(), std::optional<int>(0)) << again.Log();
  }
  CRecordFileList list;
  EXPECT_EQ(list.Count(), parts.size());
  for (const fs::path& part : parts) {
    SCOPED_TRACE(part.string());
    const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(part);
    ASSERT_TRUE(audio.ok()) << audio.error;
    EXPECT_GT(audio.duration(), 0.5);
    EXPECT_NEAR(audio.containerDuration, audio.duration(), 0.1);  // FLAC's STREAMINFO tells it
    const int row = list.Find(part.wstring());
    ASSERT_GE(row, 0) << "not in the list after the next start";
    const std::wstring duration = list.At(static_cast<size_t>(row)).duration;
    EXPECT_LE(std::abs(HmsSeconds(duration) - audio.duration()), 0.5)
        << "listed " << UnicodeToUtf8Str(duration) << ", decodes " << audio.duration() << " s";
  }
}

// Without a display the program says so in one line and fails.
TEST(ProgramStart, WithoutADisplayOneLineAndNonZeroExit) {
  testsupport::IsolatedEnvironment env;
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Program program(env.root().path() / "log");
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_TRUE(program.started());
  const std::optional<int> code = program.Exit();
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  const std::string log = program.Log();
  EXPECT_NE(log.find("display"), std::string::npos) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "more than one line:\n" << log;
  EXPECT_FALSE(fs::exists(env.dataHome() / "RIRirurOdadudez" / "config-more.ini"));
}

// ---------------------------------------------------------------- on a desktop

// openbox on $DISPLAY while this lives, up and managing windows.
class ScopedWindowManager {
 public:
  ScopedWindowManager() {
    const fs::path ready = fs::temp_directory_path() / ("openbox-up-" + std::to_string(getpid()));
    fs::remove(ready);
    const std::string startup = "touch '" + ready.string() + "'";
    char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), const_cast<char*>("--startup"),
                    const_cast<char*>(startup.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "openbox", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    up_ = pid_ > 0 && WaitFor([&] { return fs::exists(ready); }, std::chrono::seconds(20));
    fs::remove(ready);
  }
  ~ScopedWindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const { return up_; }

 private:
  pid_t pid_ = 0;
  bool up_ = false;
};

// The window that has the keyboard, as xdotool names it.
std::string FocusedWindow() {
  std::string out;
  RunCommand({"xdotool", "getwindowfocus"}, &out);
  return out.substr(0, out.find('\n'));
}

// Keys as the user types them, to whichever window has the keyboard.
void Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"xdotool", "key", "--delay", "40"};
  args.insert(args.end(), keys.begin(), keys.end());
  RunCommand(args);
}

// What the screen shows where the window is: drawn, not one flat rectangle
// (a window that never painted shows black or what lay there before).
bool Painted(const std::string& id, const fs::path& picture, std::string* what) {
  const Point at = WindowGeometry(id), size = WindowGeometry(id, true);
  RunCommand({"import", "-window", "root", "-crop",
              std::to_string(size.x) + "x" + std::to_string(size.y) + "+" + std::to_string(at.x) + "+" +
                  std::to_string(at.y),
              picture.string()});
  std::string out;
  RunCommand({"convert", picture.string(), "-format", "%k %[fx:mean]", "info:"}, &out);
  *what = out;
  int colours = 0;
  double mean = 0;
  return std::sscanf(out.c_str(), "%d %lf", &colours, &mean) == 2 && colours >= 16 && mean > 0.5;
}

// A new window of that title, over the others, once it has the keyboard;
// "" when it did not come or never got the keys.
std::string WaitForFocusedWindow(const std::string& title) {
  std::string id;
  WaitFor([&] { return !(id = FindWindow(title)).empty() && FocusedWindow() == id; }, std::chrono::seconds(20));
  return FocusedWindow() == id ? id : std::string();
}

// A short MP3 in the program's list, as a recording leaves it.
fs::path ListedRecording(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path file = folder / "morning take.mp3";
  if (RunCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "libmp3lame",
                  file.string()}) != 0)
    return {};
  fs::create_directories(ToFsPath(GetProgramDataDir()));
  CRecordFileList list;
  list.Insert(0, CRecordFileInfo{file.filename().wstring(), file.wstring(), L"00:00:02", L"33.00KB", L"2026-12-16"});
  return file;
}

std::string TagOf(const fs::path& file, const std::string& tag) {
  std::string out;
  RunCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=" + tag, "-of", "default=nw=1:nk=1",
              file.string()},
             &out);
  return out.substr(0, out.find('\n'));
}

// The program on a 1920x1080 desktop with a window manager, at a scale: its
// windows at their first places.
class ProgramOnDesktop {
 public:
  explicit ProgramOnDesktop(int scale) : x_(1920, 1080), display_(x_.display()) {
    if (x_.display().empty()) return;
    RunCommand({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                "Xft.dpi:\t" + std::to_string(96 * scale / 100) + "\n"});
    wm_ = std::make_unique<ScopedWindowManager>();
  }
  bool DesktopUp() const { return !x_.display().empty() && wm_ && wm_->up(); }

 private:
  testsupport::PrivateXServer x_;
  ScopedDisplay display_;
  std::unique_ptr<ScopedWindowManager> wm_;
};

// Skips the test where the desktop could not be set up (fails it under CI,
// where scripts/setup installs Xvfb and openbox).
#define REQUIRE_DESKTOP(desktop)                                                       \
  do {                                                                                 \
    if (!(desktop).DesktopUp()) {                                                      \
      if (testsupport::RunningUnderCi()) FAIL() << "no Xvfb or openbox (scripts/setup)"; \
      GTEST_SKIP() << "no Xvfb or openbox";                                            \
    }                                                                                  \
  } while (0)

// A click on the main window where it shows beside the list (its edge above
// the list, at their first places) while a box is open over the list: the
// window manager raises the main window, and the box comes back over it with
// the keyboard, painted.
testing::AssertionResult ComesBackOverAClickBeside(const std::string& box, const std::string& main,
                                                   const std::string& list, const fs::path& picture) {
  const Point at = WindowGeometry(main), size = WindowGeometry(main, true), listAt = WindowGeometry(list);
  if (at.y >= listAt.y) return testing::AssertionFailure() << "the main window shows nowhere above the list";
  RestackWatch watch;
  Click({at.x + size.x / 2, (at.y + listAt.y) / 2});
  if (!watch.Saw(main, 5000)) return testing::AssertionFailure() << "the click did not raise the main window";
  if (!WaitFor([&] { return StackedAbove(box, main) && FocusedWindow() == box; }, std::chrono::seconds(10)))
    return testing::AssertionFailure() << "the box stays under the main window, the keyboard on " << FocusedWindow();
  std::string seen;
  if (!Painted(box, picture, &seen)) return testing::AssertionFailure() << "not painted: " << seen;
  return testing::AssertionSuccess();
}

// Where the list puts a row's buttons (0 play, 1 tags, 2 folder, 3 editor,
// 4 rename, 5 remove) in the first row, from the list window's corner.
Point ListRowButton(Point listSize, int scale, int index) {
  // The row's button box ends 20 dp inside the row; buttons of 24 dp, 14 dp apart.
  const int boxLeft = listSize.x - (1 + 234) * scale / 100;
  return {boxLeft + (12 + 38 * index) * scale / 100, (1 + 44 + 1 + 27) * scale / 100};
}

// On a real desktop (openbox on a 1920x1080 screen) every box the program
// opens over its windows at their first places is painted, has the keyboard
// at once (the tags box in its title field), stays over the list and the
// main window with it when the main window is clicked, and gives the
// keyboard back to the window under it when it closes; Settings let Tab walk
// through them and close with Escape, after a click on their list of pages
// too, and a single key stored as a hot key is refused at start with a
// notice and grabbed from no one.
TEST(ProgramGui, OnADesktopEveryBoxIsPaintedHasTheKeysAndGivesThemBack) {
  REQUIRE_TEST_DISPLAY();
  ProgramOnDesktop desktop(100);
  REQUIRE_DESKTOP(desktop);
  testsupport::IsolatedEnvironment env;
  const fs::path recording = ListedRecording(env.home() / "Desktop" / "Quillmark Voice Recorder");
  ASSERT_FALSE(recording.empty()) << "ffmpeg made no MP3";
  // Escape alone as a hot key, as a fault once stored it.
  const std::wstring more = GetProgramDataDir() + L"config-more.ini";
  {
    CFileIni ini;
    ini.Open(more);
    ini.SetSection(L"HotKey");
    ini.WriteInt(L"hotkey_openmain_key", 27);
    ini.WriteInt(L"hotkey_openmain_mod", 0);
  }
  const fs::path shots = env.root().path();
  std::string seen;
  Program program(env.root().path() / "program.log");
  ASSERT_TRUE(program.started());
  const std::string main = WaitForMainWindow(program);
  ASSERT_FALSE(main.empty()) << "no main window; the program said:\n" << program.Log();

  // The notice of the refused key, over the main window; the default key stored instead.
  std::string notice = WaitForFocusedWindow("Tips");
  ASSERT_FALSE(notice.empty()) << "no notice of the single key has the keyboard; the program said:\n" << program.Log();
  EXPECT_TRUE(Painted(notice, shots / "notice.png", &seen)) << seen;
  EXPECT_FALSE(KeyGrabbedOnRoot("Escape")) << "Escape is taken from every program";
  Keys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Tips").empty() && FocusedWindow() == main; }, std::chrono::seconds(20)))
      << "the main window did not get the keyboard back from the notice";
  {
    CFileIni ini;
    ini.Open(more);
    ini.SetSection(L"HotKey");
    EXPECT_EQ(ini.ReadInt(L"hotkey_openmain_key", 0), 112);  // Ctrl+F1
    EXPECT_EQ(ini.ReadInt(L"hotkey_openmain_mod", 0), 2);
  }
  const std::string hotKeys = testsupport::ReadFileBytes(ToFsPath(more));

  const Point at = WindowGeometry(main);
  const MainButtons buttons = LayOutMainWindow(WindowGeometry(main, true));
  // Settings: 24 Tabs walk through every field, Escape then closes them and no hot key changed.
  Click({at.x + buttons.settings.x, at.y + buttons.settings.y});
  std::string settings = WaitForFocusedWindow("Settings");
  ASSERT_FALSE(settings.empty()) << program.Log();
  Keys(std::vector<std::string>(24, "Tab"));
  Keys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Settings").empty(); }, std::chrono::seconds(20)))
      << "Escape after the Tab walk did not close Settings";
  EXPECT_EQ(testsupport::ReadFileBytes(ToFsPath(more)), hotKeys) << "the Tab walk changed a hot key";
  EXPECT_TRUE(WaitFor([&] { return FocusedWindow() == main; }, std::chrono::seconds(20)));
  // Again, with a click on "Hot Keys" in the list of pages.
  Click({at.x + buttons.settings.x, at.y + buttons.settings.y});
  settings = WaitForFocusedWindow("Settings");
  ASSERT_FALSE(settings.empty()) << program.Log();
  const Point settingsAt = WindowGeometry(settings);
  Click({settingsAt.x + 66, settingsAt.y + 180});
  Keys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return FindWindow("Settings").empty(); }, std::chrono::seconds(20)))
      << "Escape after a click on the page list did not close Settings";
  EXPECT_TRUE(WaitFor([&] { return FocusedWindow() == main; }, std::chrono::seconds(20)));

  // The list's three boxes, each painted with the keyboard in it.
  Click({at.x + buttons.list.x, at.y + buttons.list.y});
  const std::string list = WaitForFocusedWindow(kListTitle);
  ASSERT_FALSE(list.empty()) << program.Log();
  const Point listAt = WindowGeometry(list), listSize = WindowGeometry(list, true);
  auto openBox = [&](int button, const std::string& title) {
    const Point b = ListRowButton(listSize, 100, button);
    Click({listAt.x + b.x, listAt.y + b.y});
    const std::string box = WaitForFocusedWindow(title);
    EXPECT_FALSE(box.empty()) << title << " did not come up with the keyboard";
    if (!box.empty()) {
      EXPECT_TRUE(Painted(box, shots / (title + ".png"), &seen)) << title << ": " << seen;
      EXPECT_TRUE(ComesBackOverAClickBeside(box, main, list, shots / (title + "-again.png"))) << title;
    }
    return box;
  };
  // The tags: typed at once into the title, Enter writes it.
  if (!openBox(1, "ID3 Tags").empty()) {
    RunCommand({"xdotool", "type", "--delay", "40", "Morning"});
    Keys({"Return"});
    EXPECT_TRUE(WaitFor([&] { return FindWindow("ID3 Tags").empty(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(WaitFor([&] { return TagOf(recording, "title") == "Morning"; }, std::chrono::seconds(20)))
        << "title " << TagOf(recording, "title");
    EXPECT_TRUE(WaitFor([&] { return FocusedWindow() == list; }, std::chrono::seconds(20)));
  }
  for (const auto& [button, title] : {std::pair{4, std::string("Rename File")}, std::pair{5, std::string("Delete")}}) {
    if (openBox(button, title).empty()) continue;
    Keys({"Escape"});
    EXPECT_TRUE(WaitFor([&] { return FindWindow(title).empty() && FocusedWindow() == list; },
                        std::chrono::seconds(20)))
        << "after Escape in " << title << " the keyboard is on " << FocusedWindow() << ", not the list";
  }
  EXPECT_TRUE(fs::exists(recording));
  Keys({"Escape"});
  EXPECT_TRUE(WaitFor([&] { return FindWindow(kListTitle).empty(); }, std::chrono::seconds(20)));

  // Scheduled Tasks: the task's remove question gives the keyboard back to the editor.
  EXPECT_TRUE(WaitFor([&] { return FocusedWindow() == main; }, std::chrono::seconds(20)));
  Click({at.x + buttons.tasks.x, at.y + buttons.tasks.y});
  const std::string tasks = WaitForFocusedWindow("Scheduled Tasks");
  ASSERT_FALSE(tasks.empty()) << program.Log();
  const Point tasksAt = WindowGeometry(tasks), tasksSize = WindowGeometry(tasks, true);
  const Point create = LayOut(L"LAYOUT:dlg_option_timerTask", tasksSize, 100, {L"btn_ok"})[0];
  Click({tasksAt.x + create.x, tasksAt.y + create.y});
  ASSERT_TRUE(WaitFor([&] {
    return testsupport::ReadFileBytes(ToFsPath(GetTimerTaskXmlPath())).find("Task-") != std::string::npos;
  })) << "Create made no task; the program said:\n" << program.Log();
  // The first row's remove button: the list's last column, below its header.
  // Each time the question goes, the editor has the keyboard.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Click({tasksAt.x + tasksSize.x - 57, tasksAt.y + 421});
    const std::string question = WaitForFocusedWindow("Delete");
    ASSERT_FALSE(question.empty()) << "the remove question did not come up with the keyboard";
    EXPECT_TRUE(Painted(question, shots / "task-remove.png", &seen)) << seen;
    Keys({"Escape"});
    EXPECT_TRUE(WaitFor([&] { return FindWindow("Delete").empty() && FocusedWindow() == tasks; },
                        std::chrono::seconds(20)))
        << "after the remove question the keyboard is on " << FocusedWindow() << ", not the editor";
  }
  EXPECT_TRUE(CloseWithEscape(tasks, "Scheduled Tasks"));

  EXPECT_FALSE(program.Ended()) << program.Log();
  program.Terminate();
  EXPECT_EQ(program.Exit(), std::optional<int>(0)) << program.Log();
}

// At twice the scale, the list's boxes at its first place are painted too,
// and stay over a click on the main window.
TEST(ProgramGui, AtTwiceTheScaleTheListsBoxesArePainted) {
  REQUIRE_TEST_DISPLAY();
  ProgramOnDesktop desktop(200);
  REQUIRE_DESKTOP(desktop);
  testsupport::IsolatedEnvironment env;
  ASSERT_FALSE(ListedRecording(env.home() / "Desktop" / "Quillmark Voice Recorder").empty());
  std::string seen;
  Program program(env.root().path() / "program.log");
  ASSERT_TRUE(program.started());
  const std::string main = WaitForMainWindow(program);
  ASSERT_FALSE(main.empty()) << program.Log();
  const Point at = WindowGeometry(main);
  const MainButtons buttons = LayOutMainWindow(WindowGeometry(main, true), 200);
  Click({at.x + buttons.list.x, at.y + buttons.list.y});
  const std::string list = WaitForFocusedWindow(kListTitle);
  ASSERT_FALSE(list.empty()) << program.Log();
  const Point listAt = WindowGeometry(list), listSize = WindowGeometry(list, true);
  for (const auto& [button, title] :
       {std::pair{1, std::string("ID3 Tags")}, std::pair{4, std::string("Rename File")}, std::pair{5, std::string("Delete")}}) {
    const Point b = ListRowButton(listSize, 200, button);
    Click({listAt.x + b.x, listAt.y + b.y});
    const std::string box = WaitForFocusedWindow(title);
    ASSERT_FALSE(box.empty()) << title << " did not come up with the keyboard";
    EXPECT_TRUE(Painted(box, env.root().path() / (title + ".png"), &seen)) << title << ": " << seen;
    EXPECT_TRUE(ComesBackOverAClickBeside(box, main, list, env.root().path() / (title + "-again.png"))) << title;
    Keys({"Escape"});
    EXPECT_TRUE(WaitFor([&] { return FindWindow(title).empty() && FocusedWindow() == list; },
                        std::chrono::seconds(20)))
        << title;
  }
  program.Terminate();
  EXPECT_EQ(program.Exit(), std::optional<int>(0)) << program.Log();
}

}  // namespace
