// Shell actions against a fake desktop: a default-application handler of our
// own (a .desktop file whose program writes down its arguments), a private
// D-Bus with a stand-in file manager, and a test program for spawning.
#include "platform/os/launcher.h"
#include "platform/os/own_environment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Waits (generously) for the probe's result file; the probe writes it in one rename.
std::vector<std::string> WaitForArgs(const fs::path& out) {
  // At most 2400 waits of 25 ms, about a minute. That the file exists is enough to read it: the
  // probe renames it into place once it is fully written.
  for (int i = 0; i < 2400 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::string bytes = testsupport::ReadFileBytes(out);
  std::vector<std::string> args;
  size_t start = 0;
  // The zero byte ends an argument rather than parting two, so empty ones survive: "a\0\0" gives
  // {"a", ""}, and an empty file gives no arguments at all.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      args.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

// A handler gets a local file either as a path or as a file URI.
fs::path ArgAsPath(const std::string& arg) {
  if (arg.rfind("file:", 0) != 0) return arg;
  // Undoes the percent escapes, so the result compares equal to the path the test made. A
  // malformed URI gives null and so an empty path, which fails the caller's comparison.
  gchar* path = g_filename_from_uri(arg.c_str(), nullptr, nullptr);
  fs::path out = path ? path : "";
  g_free(path);
  return out;
}

// GIO reads the desktop's folders once per process, so the fake desktop is
// made before any test of this binary runs (others start GTK, which reads them).
class FakeDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    env = new testsupport::IsolatedEnvironment;
    // This path is written into the handler's Exec line below, so it is fixed for the whole run.
    // Tests remove the file between launches instead of choosing another.
    out = env->root().path() / "handler-args";
    fs::path data = env->dataHome(), config = env->configHome();
    fs::create_directories(data / "applications");
    // A MIME type of our own for "*.qmtest" files, in a MIME database of its own.
    fs::create_directories(data / "mime" / "packages");
    testsupport::WriteFileBytes(data / "mime" / "packages" / "qmtest.xml",
                                "<?xml version='1.0'?><mime-info "
                                "xmlns='http://www.freedesktop.org/standards/shared-mime-info'>"
                                "<mime-type type='application/x-quillmark-test'><comment>test</comment>"
                                "<glob pattern='*.qmtest'/></mime-type>"
                                "<mime-type type='application/x-quillmark-term'><comment>terminal test</comment>"
                                "<glob pattern='*.qmterm'/></mime-type></mime-info>");
    // argv points into this string, so it has to live until the spawn below has returned.
    std::string mimeDir = (data / "mime").string();
    gchar* argv[] = {const_cast<gchar*>("update-mime-database"), mimeDir.data(), nullptr};
    gint status = -1;
    // A true return says only that the tool was started; the exit status says whether it built the
    // database. Without both, the Launcher tests skip themselves.
    mimeReady = g_spawn_sync(nullptr, argv, nullptr,
                             static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                      G_SPAWN_STDERR_TO_DEV_NULL),
                             nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
                status == 0;
    // One handler takes the test files, folders and https addresses, so all three kinds of open
    // end in the same result file. The quotes in Exec keep the program's and the result file's
    // paths whole should they hold spaces.
    testsupport::WriteFileBytes(data / "applications" / "qmtest-handler.desktop",
                                "[Desktop Entry]\nType=Application\nName=Test handler\n"
                                "Exec=\"" OS_TEST_PROBE "\" args \"" + out.string() + "\" %U\n"
                                "MimeType=application/x-quillmark-test;inode/directory;x-scheme-handler/https;\n");
    // A handler that writes down the environment and folder it was started in.
    envOut = env->root().path() / "handler-env";
    // It has a scheme and a result file of its own, so what it writes is never mistaken for the
    // other handler's arguments. StartupNotify is set because a test below expects a start-up id
    // to reach the program.
    testsupport::WriteFileBytes(data / "applications" / "qmtest-env.desktop",
                                "[Desktop Entry]\nType=Application\nName=Environment probe\nStartupNotify=true\n"
                                "Exec=\"" OS_TEST_PROBE "\" env \"" + envOut.string() + "\" %U\n"
                                "MimeType=x-scheme-handler/qmenv;\n");
    // An editor that runs in a terminal, as vim's and nano's entries do.
    testsupport::WriteFileBytes(data / "applications" / "qmtest-terminal.desktop",
                                "[Desktop Entry]\nType=Application\nName=Terminal Editor\nTerminal=true\n"
                                "Exec=\"" OS_TEST_PROBE "\" args \"" + out.string() + "\" %F\n"
                                "MimeType=application/x-quillmark-term;\n");
    // Names the default for each type outright, so the choice doesn't hang on which entries are
    // found first. The scheme qmnothing is left out on purpose: a test needs one without a
    // handler.
    testsupport::WriteFileBytes(config / "mimeapps.list",
                                "[Default Applications]\n"
                                "application/x-quillmark-term=qmtest-terminal.desktop\n"
                                "x-scheme-handler/qmenv=qmtest-env.desktop\n"
                                "application/x-quillmark-test=qmtest-handler.desktop\n"
                                "inode/directory=qmtest-handler.desktop\n"
                                "x-scheme-handler/https=qmtest-handler.desktop\n");
    // No session bus: show-in-folder falls back unless a test gives it one.
    noBus = "unix:path=" + (env->root().path() / "no-bus").string();
    // Set for the whole process. A test that points the variable at a bus of its own has to put
    // noBus back, or the tests after it would look for a bus that has ended.
    setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
  }
  void TearDown() override {
    delete env;
    env = nullptr;
  }
  static inline testsupport::IsolatedEnvironment* env = nullptr;
  static inline fs::path out;
  static inline fs::path envOut;
  static inline std::string noBus;
  static inline bool mimeReady = false;
};

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_fakeDesktop = ::testing::AddGlobalTestEnvironment(new FakeDesktop);

// Each test gets a launcher of its own, while the desktop, its folders and the result file are
// shared by all tests of the fixture.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp and the test's body is not run, so the members left unset below
    // are not used.
    if (!FakeDesktop::mimeReady) GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
    env_ = FakeDesktop::env;
    out_ = FakeDesktop::out;
    // A result left by an earlier test would end WaitForArgs at once with that test's arguments.
    fs::remove(out_);
  }

  fs::path MakeFile(const std::string& name) {
    // The space, semicolon and quotes would split or end a shell word, so a path that arrives
    // whole was not pasted into a command line unquoted.
    fs::path dir = env_->root().path() / "files with space; and 'quotes'";
    fs::create_directories(dir);
    fs::path file = dir / name;
    testsupport::WriteFileBytes(file, "x");
    return file;
  }

  // Borrowed from FakeDesktop, which deletes it after the last test.
  testsupport::IsolatedEnvironment* env_ = nullptr;
  fs::path out_;
  DesktopLauncher launcher_;
};

TEST_F(Launcher, OpensFileFolderAndWebAddressWithTheirDefaultApplication) {
  // A shell would take the part in brackets as a command to run. The test wants it back as plain
  // text inside a single argument.
  fs::path file = MakeFile("take 1 $(reboot).qmtest");
  std::string error;
  ASSERT_TRUE(launcher_.OpenPath(file, &error)) << error;
  auto args = WaitForArgs(out_);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(ArgAsPath(args[0]), file);

  // The handler writes to the same file each time, so the last answer has to go before the next
  // launch or it would be read again.
  fs::remove(out_);
  ASSERT_TRUE(launcher_.OpenPath(file.parent_path(), &error)) << error;
  args = WaitForArgs(out_);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(ArgAsPath(args[0]), file.parent_path());

  fs::remove(out_);
  ASSERT_TRUE(launcher_.OpenUri("https://example.org/a?b=1;c='2'", &error)) << error;
  args = WaitForArgs(out_);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0], "https://example.org/a?b=1;c='2'");
}

TEST_F(Launcher, RefusesWhatItCannotOpen) {
  std::string error;
  // The file's type does have a handler, so the refusal has to come from the file being absent. In
  // the same way, the address with a line break below uses https, which has a handler too.
  EXPECT_FALSE(launcher_.OpenPath(env_->root().path() / "missing.qmtest", &error));
  EXPECT_NE(error.find("no such"), std::string::npos);
  EXPECT_FALSE(launcher_.OpenUri("https://example.org/\nx", &error));
  EXPECT_FALSE(launcher_.OpenUri("not a uri", &error));
  EXPECT_FALSE(launcher_.OpenUri("qmnothing://x", &error));  // no handler for the scheme
}

// Where the file's application runs in a terminal and no terminal is
// installed, the open fails telling the file by its path, and the launcher
// names that application.
TEST_F(Launcher, AnApplicationThatNeedsAMissingTerminalIsNamedAndTheFileToldByItsPath) {
  // As a URI this name would hold "%20" for the space and "%25" for the percent sign, so the
  // checks below can tell a path in the message from a URI.
  const fs::path file = MakeFile("failures 50%.qmterm");
  const fs::path noTerminals = env_->root().path() / "no-terminals";
  fs::create_directories(noTerminals);
  // Copied into a string because the pointer from getenv may no longer hold once setenv changes
  // the variable.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The folder is empty, so no terminal can be found through PATH. The old value returns right
  // after the open, since later tests look up programs through it.
  setenv("PATH", noTerminals.c_str(), 1);
  std::string error;
  const bool opened = launcher_.OpenPath(file, &error);
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(opened);
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_EQ(error.find("file://"), std::string::npos) << error;
  EXPECT_EQ(error.find("%20"), std::string::npos) << error;
  // Asked with the usual PATH back in place: the application is named because its entry wants a
  // terminal, whether or not one is installed.
  EXPECT_EQ(launcher_.TerminalApplicationFor(file), "Terminal Editor");
  EXPECT_EQ(launcher_.TerminalApplicationFor(MakeFile("song.qmtest")), "");  // one that needs none
}

TEST_F(Launcher, ShowInFolderOpensTheFolderWithoutAFileManager) {
  // The bus address set by FakeDesktop leads nowhere, so the launcher has to fall back to the
  // folder's default handler. That handler gets the parent folder, not the file.
  fs::path file = MakeFile("song.qmtest");
  std::string error;
  ASSERT_TRUE(launcher_.ShowInFolder(file, &error)) << error;
  auto args = WaitForArgs(out_);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(ArgAsPath(args[0]), file.parent_path());
}

// A private session bus with a stand-in FileManager1 that records ShowItems.
class FakeFileManager {
 public:
  // Starts the daemon, then a thread that serves the interface on it, and returns once that thread
  // has the name on the bus or has failed. Callers check ok() before using the address.
  explicit FakeFileManager(const fs::path& folder) {
    std::string address = "unix:path=" + (folder / "bus").string();
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"), const_cast<gchar*>("--nofork"),
                     const_cast<gchar*>("--nopidfile"), g_strdup(("--address=" + address).c_str()), nullptr};
    GError* err = nullptr;
    // The child is left unreaped so that its pid stays valid for the destructor, which ends it and
    // collects it.
    m_ok = g_spawn_async(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                        nullptr, nullptr, &daemon_, &err);
    // Only this element was allocated; the others are literals.
    g_free(argv[4]);
    if (!m_ok) {
      why_ = err->message;
      g_error_free(err);
      return;
    }
    // Set before the thread starts, which reads it without a lock.
    address_ = address;
    thread_ = std::thread([this] { Serve(); });
    for (int i = 0; i < 2400 && !ready_ && !failed_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Running out of time counts as a failure too, since ready_ is then still false.
    m_ok = ready_;
  }
  ~FakeFileManager() {
    // The order matters: the loop is stopped and the thread joined first, so the thread closes its
    // connection while the daemon still runs. Only then is the daemon ended, and waitpid leaves no
    // zombie for the reaper test to find.
    if (ready_) g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }
  bool ok() const { return m_ok; }
  const std::string& why() const { return why_; }
  const std::string& address() const { return address_; }
  std::vector<std::string> Uris() {
    // Hands out a copy made under the lock, because the serving thread may be adding to the list
    // meanwhile.
    std::lock_guard lock(mu_);
    return uris_;
  }

 private:
  void Serve() {
    GMainContext* ctx = g_main_context_new();
    // GDBus calls an object's methods in the context that was the thread's default when the object
    // was registered. This makes it the one that the loop below runs, not the main thread's.
    g_main_context_push_thread_default(ctx);
    GDBusConnection* bus = nullptr;
    for (int i = 0; i < 2400 && !bus; ++i) {  // the daemon needs a moment to listen
      // The address is given directly, because the environment still names the bus that doesn't
      // exist while this object is being made.
      bus = g_dbus_connection_new_for_address_sync(
          address_.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      if (!bus) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!bus) {
      // Written before failed_ is set, so the constructor finds the reason in place once it sees
      // the flag.
      why_ = "cannot reach the private bus";
      failed_ = true;
      g_main_context_pop_thread_default(ctx);
      g_main_context_unref(ctx);
      return;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* inv, gpointer self) {
          auto* me = static_cast<FakeFileManager*>(self);
          if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* iter = nullptr;
            const gchar* startup = nullptr;
            // The iterator is allocated here and has to be freed, while the "&s" strings still
            // belong to params. Adding them to uris_ copies them, so they outlast the call.
            g_variant_get(params, "(as&s)", &iter, &startup);
            const gchar* uri;
            std::lock_guard lock(me->mu_);
            while (g_variant_iter_next(iter, "&s", &uri)) me->uris_.push_back(uri);
            g_variant_iter_free(iter);
          }
          // The method returns nothing, but the reply still has to be sent: a caller that waits
          // for one would otherwise hang until its timeout.
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        nullptr, nullptr, {}};
    // The object is registered before the name is asked for, so whoever finds the name on the bus
    // finds the method as well.
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    // Made before ready_ is set, because the destructor takes that flag to mean there is a loop to
    // quit.
    loop_ = g_main_loop_new(ctx, FALSE);
    ready_ = r != nullptr;
    failed_ = r == nullptr;
    // Blocks here until the destructor quits the loop; the clean-up below then runs on this same
    // thread.
    if (ready_) g_main_loop_run(loop_);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }

  bool m_ok = false;
  std::string why_, address_;
  // Zero means no daemon was started, and the destructor then has none to end.
  GPid daemon_ = 0;
  std::thread thread_;
  std::atomic<bool> ready_{false}, failed_{false};
  GMainLoop* loop_ = nullptr;
  std::mutex mu_;
  std::vector<std::string> uris_;
};

TEST_F(Launcher, ShowInFolderAsksTheFileManagerToSelectTheFile) {
  gchar* daemon = g_find_program_in_path("dbus-daemon");
  g_free(daemon);
  if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed";
  FakeFileManager fm(env_->root().path());
  ASSERT_TRUE(fm.ok()) << fm.why();
  setenv("DBUS_SESSION_BUS_ADDRESS", fm.address().c_str(), 1);
  fs::path file = MakeFile("a b%c;d.qmtest");
  std::string error;
  bool shown = launcher_.ShowInFolder(file, &error);
  // Put back before the first assertion: a failing ASSERT leaves the test at once, and the later
  // tests would be left with this bus's address.
  setenv("DBUS_SESSION_BUS_ADDRESS", FakeDesktop::noBus.c_str(), 1);
  ASSERT_TRUE(shown) << error;
  ASSERT_EQ(fm.Uris(), std::vector<std::string>{FilePathToUri(file)});
  // In the URI the space becomes "%20" and the percent sign "%25", so "a b%c" reads "a%20b%25c".
  // An unescaped percent sign would be taken for the start of an escape.
  EXPECT_NE(fm.Uris()[0].find("a%20b%25c"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_));  // the folder was not opened as well
}

TEST_F(Launcher, SpawnHandsEveryArgumentOverUnchanged) {
  // The program itself sits in a folder whose name a shell would split.
  fs::path dir = env_->root().path() / "tools; echo hacked 'x'";
  fs::create_directories(dir);
  fs::path exe = dir / "probe $HOME";
  // The copy keeps the permission bits, so it can be run like the original.
  fs::copy_file(OS_TEST_PROBE, exe);
  // Besides characters that a shell would act on, the cases hold an empty argument, line breaks,
  // non-ASCII text and no arguments at all.
  const std::vector<std::vector<std::string>> cases = {
      {"plain"},
      {"with space", "  leading and trailing  "},
      {"\"double\"", "'single'", "back\\slash", "`id`", "$(id)", "$HOME"},
      {"a;b", "a && b", "a | b", "> /tmp/x", "*", "~", "#comment"},
      {"", "录音 文件.mp3", "line\nbreak", "tab\there"},
      {},
  };
  for (const auto& args : cases) {
    fs::remove(out_);
    // The first two are the probe's own mode and result file; it writes down what follows them.
    std::vector<std::string> argv = {"args", out_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    ASSERT_TRUE(launcher_.Spawn(exe, argv, &error)) << error;
    // Waited for apart from WaitForArgs, because the last case expects an empty list: the file's
    // presence is what shows that the program ran.
    for (int i = 0; i < 2400 && !fs::exists(out_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(fs::exists(out_)) << "the program did not run for case " << args.size();
    EXPECT_EQ(WaitForArgs(out_), args);
  }
}

TEST_F(Launcher, SpawnRefusesWhatIsNotAnExecutableFile) {
  fs::path plain = env_->root().path() / "plain.txt";
  testsupport::WriteFileBytes(plain, "echo no");
  std::string error;
  // A missing file, a file without execute permission, a folder and an empty path. The folder
  // matters because its execute bit is usually set, so looking at that bit alone would let it
  // through.
  for (const fs::path& exe : {fs::path(env_->root().path() / "missing"), plain, fs::path(env_->root().path()),
                              fs::path()}) {
    error.clear();
    EXPECT_FALSE(launcher_.Spawn(exe, {}, &error)) << exe;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(launcher_.Spawn("no-such-program-here", {}, &error));
}

// A launch context that hands out start-up ids, as a display's does.
struct TestLaunchContext {
  // GObject needs the parent's structure as the first member, here and in the class below, so that
  // a pointer to the object also serves as one to its parent.
  GAppLaunchContext parent;
};
struct TestLaunchContextClass {
  GAppLaunchContextClass parent;
};
G_DEFINE_TYPE(TestLaunchContext, test_launch_context, G_TYPE_APP_LAUNCH_CONTEXT)
void test_launch_context_init(TestLaunchContext*) {}
void test_launch_context_class_init(TestLaunchContextClass* klass) {
  // Replaces the parent class's method. The caller frees the id it gets, so a fresh copy is handed
  // out each time.
  reinterpret_cast<GAppLaunchContextClass*>(klass)->get_startup_notify_id = [](GAppLaunchContext*, GAppInfo*,
                                                                               GList*) -> char* {
    return g_strdup("qm-test-startup-1");
  };
}

std::map<std::string, std::string> ReadEnvironment(const fs::path& out) {
  std::map<std::string, std::string> vars;
  for (const std::string& line : WaitForArgs(out)) {
    // Splits at the first equals sign only, so "A=b=c" gives A the value "b=c". The probe's "cwd="
    // line has the same form and becomes an entry too.
    const size_t eq = line.find('=');
    if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return vars;
}

// Started programs see the user's environment, not what the recorder set for
// itself; they run in the user's home folder and carry the launch context's
// start-up id, both when started by hand and through a desktop entry.
TEST_F(Launcher, ProgramsStartInTheUsersEnvironmentAndHomeWithALaunchContext) {
  // The user's value has to be there first, so that the program's own setting covers it. The
  // started programs must see the covered value again, and no trace of the variable that only the
  // program set.
  setenv("QM_TEST_USER_VALUE", "the user's", 1);
  unsetenv("QM_TEST_PROGRAM_ONLY");
  SetOwnEnvironmentVariable("QM_TEST_USER_VALUE", "the program's", true);
  SetOwnEnvironmentVariable("QM_TEST_PROGRAM_ONLY", "1", false);
  ASSERT_STREQ(getenv("QM_TEST_USER_VALUE"), "the program's");
  // The started programs are to run in this folder, so it has to exist.
  fs::create_directories(env_->home());
  fs::current_path(env_->root().path());  // the recorder's own folder is not the child's
  SetLaunchContextFactory([] { return G_APP_LAUNCH_CONTEXT(g_object_new(test_launch_context_get_type(), nullptr)); });

  struct Case {
    const char* how;
    std::function<bool(std::string*)> launch;
    fs::path out;
  };
  const fs::path spawnOut = env_->root().path() / "spawn-env";
  const Case cases[] = {
      {"spawn", [&](std::string* e) { return launcher_.Spawn(OS_TEST_PROBE, {"env", spawnOut.string()}, e); },
       spawnOut},
      {"desktop entry", [&](std::string* e) { return launcher_.OpenUri("qmenv://page", e); }, FakeDesktop::envOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Each way of starting has its own result file, and an old one would pass for this launch's
    // answer.
    fs::remove(c.out);
    std::string error;
    ASSERT_TRUE(c.launch(&error)) << error;
    auto vars = ReadEnvironment(c.out);
    ASSERT_FALSE(vars.empty());
    EXPECT_EQ(vars["cwd"], env_->home().string());
    EXPECT_EQ(vars["QM_TEST_USER_VALUE"], "the user's");
    // count tells a variable that is absent from one that is empty; the brackets used above would
    // add an empty entry for a missing name.
    EXPECT_EQ(vars.count("QM_TEST_PROGRAM_ONLY"), 0u);
    EXPECT_EQ(vars["DESKTOP_STARTUP_ID"], "qm-test-startup-1");
  }
  SetLaunchContextFactory(nullptr);
}

// The launcher's reaper collects every program that ended, and shut-down
// joins it at once even while a started program still runs.
TEST_F(Launcher, EndedProgramsAreReapedAndShutdownDoesNotWaitForRunningOnes) {
  fs::remove(out_);
  std::string error;
  ASSERT_TRUE(launcher_.Spawn(OS_TEST_PROBE, {"args", out_.string()}, &error)) << error;
  WaitForArgs(out_);
  const fs::path pidFile = env_->root().path() / "sleeper-pid";
  // exec keeps the shell's process id, so the number written is that of the sleep itself. It is
  // written aside and renamed, so the wait below never reads half a number.
  ASSERT_TRUE(launcher_.Spawn("/bin/sh", {"-c", "echo $$ > '" + pidFile.string() + ".part'; mv '" +
                                                    pidFile.string() + ".part' '" + pidFile.string() + "'; exec sleep 30"},
                              &error))
      << error;
  for (int i = 0; i < 2400 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const pid_t sleeper = std::stoi(testsupport::ReadFileBytes(pidFile));
  // The probe writes its file before it exits, so seeing the file doesn't mean it has been
  // collected yet. The count falls from 2 to 1 when it has.
  for (int i = 0; i < 2400 && launcher_.Reaper().Pending() > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(launcher_.Reaper().Pending(), 1u);  // the probe is gone, the sleeper runs

  const auto start = std::chrono::steady_clock::now();
  launcher_.Shutdown();
  // Far less than the sleeper's 30 seconds, so a shut-down that waited for it would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Signal 0 sends nothing and only asks whether the process exists.
  EXPECT_EQ(kill(sleeper, 0), 0);  // still running
  kill(sleeper, SIGKILL);
  // The reaper has stopped by now, so the test collects the sleeper itself.
  waitpid(sleeper, nullptr, 0);
  // Nothing of ours is left to collect: no zombie remained.
  siginfo_t info{};
  // With children still running the call would return 0, so -1 with ECHILD means there are none at
  // all. A child left behind by an earlier test of this binary would fail this too.
  EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RecordingLauncher, RecordsInOrderAndAnswersAsTold) {
  RecordingLauncher fake;
  // The fake lives on this test's stack, so it has to be taken out again before the test returns.
  SetLauncher(&fake);
  std::string error;
  EXPECT_TRUE(GetLauncher().OpenUri("https://a", &error));
  fake.SetSucceed(false);
  // A call that is told to fail is still recorded, which is why two calls are expected below.
  EXPECT_FALSE(GetLauncher().Spawn("/bin/editor", {"x y"}, &error));
  EXPECT_FALSE(error.empty());
  SetLauncher(nullptr);
  auto calls = fake.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "open-uri");
  EXPECT_EQ(calls[1].target, "/bin/editor");
  EXPECT_EQ(calls[1].args, std::vector<std::string>{"x y"});
  EXPECT_NE(&GetLauncher(), &fake);
}

}  // namespace
