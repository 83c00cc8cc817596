/*
 * Opens URIs, files and folders with GIO's default applications, shows files through the
 * FileManager1 D-Bus service and starts programs with posix_spawn. ShowInFolder works in steps:
 * the file manager first, then OpenPath on the parent folder, then Spawn of xdg-open. LaunchApp
 * and Spawn both get their context from NewLaunchContext, so the factory set from outside serves
 * both. Inner helpers hand their reason back in `why`, and the public methods build the full
 * message for SetError. GetLauncher chooses the object callers use: the one stored by SetLauncher,
 * else the process-wide desktop launcher.
 */
#include "platform/os/launcher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/os/debug_output.h"
#include "platform/os/own_environment.h"

namespace {

// The text goes to the debug output even when the caller passes no `error`, so a failure nobody
// asks about still leaves a trace.
void SetError(std::string* error, std::string text) {
  OutputDebugStringA(("launcher: " + text + "\n").c_str());
  if (error) *error = std::move(text);
}

// Takes ownership of `err` and frees it, so callers must not use it afterwards. Null is accepted
// and gives "unknown error".
std::string TakeGError(GError* err) {
  std::string text = err && err->message ? err->message : "unknown error";
  if (err) g_error_free(err);
  return text;
}

bool HasControlChars(const std::string& s) {
  // The unsigned type matters: as a signed char the UTF-8 byte 0xC3 would be -61, below 0x20, and
  // every accented letter would count as a control character.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The FileManager1 service of the session bus; false when there is none.
bool CallShowItems(const std::string& uri, std::string* why) {
  GError* err = nullptr;
  // A connection of its own each time: the user may have logged in to a new
  // session since, and a failed bus must not stay cached.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!address) {
    *why = TakeGError(err);
    return false;
  }
  // A connection made by address is a bare one: the first flag makes this side the authenticating
  // client, the second registers it with the bus, without which calls to named services are not
  // possible.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  g_free(address);
  if (!bus) {
    *why = TakeGError(err);
    return false;
  }
  const gchar* uris[] = {uri.c_str(), nullptr};
  // In the format, ^as takes the null-terminated array of C strings and s the start-up id. The
  // calling thread blocks here for up to 5000 ms waiting for the answer.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  // The reply holds its own reference, so the connection can be closed before looking at it; that
  // way success and failure share this clean-up.
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) {
    *why = TakeGError(err);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// Null stands for the desktop launcher, so nothing has to be registered before the first
// GetLauncher call.
std::atomic<ILauncher*> g_launcher{nullptr};

std::mutex g_contextMu;
LaunchContextFactory g_contextFactory;

// A context for one launch, in the user's environment: what the recorder
// set for itself is taken back out.
GAppLaunchContext* NewLaunchContext() {
  GAppLaunchContext* ctx = nullptr;
  {
    // The factory runs with the lock held: it must not call SetLaunchContextFactory or start a
    // launch itself, as either would lock the same mutex again.
    std::lock_guard lock(g_contextMu);
    if (g_contextFactory) ctx = g_contextFactory();
  }
  if (!ctx) ctx = g_app_launch_context_new();
  for (const OwnVariable& v : OwnEnvironmentVariables()) {
    // A variable the user had gets the user's value back; one the user did not have is removed
    // rather than set to an empty text, which programs can tell apart.
    if (v.userHad) g_app_launch_context_setenv(ctx, v.name.c_str(), v.userValue.c_str());
    else g_app_launch_context_unsetenv(ctx, v.name.c_str());
  }
  return ctx;
}

// In the child, between fork and exec: the user's home as working folder.
void EnterFolder(gpointer folder) {
  // Only async-signal-safe calls belong here, since another thread may have held the allocator's
  // lock at the fork. A failed chdir does not stop the launch.
  if (chdir(static_cast<const char*>(folder)) != 0) {
    // The folder is gone: the child keeps the recorder's.
  }
}

// The desktop's default application for a URI: by content type for local
// files and folders, by scheme for the rest.
GAppInfo* DefaultHandlerFor(const std::string& uri, const std::string& scheme, std::string* why) {
  GError* err = nullptr;
  GAppInfo* app = nullptr;
  if (g_ascii_strcasecmp(scheme.c_str(), "file") == 0) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    app = g_file_query_default_handler(file, nullptr, &err);
    g_object_unref(file);
  } else {
    app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
  }
  // The scheme lookup reports no GError, so its null result gets a message made here.
  if (!app) *why = err ? TakeGError(err) : "no application is set to open " + scheme + " addresses";
  else if (err) g_error_free(err);
  return app;
}

// Starts `app` on the URI the way the desktop would.
bool LaunchApp(GAppInfo* app, const std::string& uri, std::string* why) {
  // The context, the list and `uri` stay alive until the launch call returns; the list only
  // borrows the text of `uri`.
  GAppLaunchContext* ctx = NewLaunchContext();
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  GError* err = nullptr;
  bool ok = false;
  if (G_IS_DESKTOP_APP_INFO(app)) {
    // An entry with a working folder of its own (Path=) keeps it.
    gchar* own = g_desktop_app_info_get_string(G_DESKTOP_APP_INFO(app), "Path");
    std::string home = UserHomeFolder();
    const bool ownFolder = own && *own;
    g_free(own);
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the program itself.
    ok = g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(app), uris, ctx, G_SPAWN_SEARCH_PATH,
                                                   ownFolder ? nullptr : EnterFolder, home.data(), nullptr, nullptr,
                                                   &err);
  } else {
    ok = g_app_info_launch_uris(app, uris, ctx, &err);
  }
  // Frees the list cells alone: the string in them belongs to `uri`.
  g_list_free(uris);
  g_object_unref(ctx);
  if (!ok) *why = TakeGError(err);
  return ok;
}

// Asks the launch context for a start-up notification (X11) or activation
// token (Wayland) for a program started by hand; "" when it has none.
std::string StartupId(GAppLaunchContext* ctx, const std::string& program) {
  gchar* quoted = g_shell_quote(program.c_str());
  // GIO parses this text as a command line, hence the quoting: "/opt/my app/run" would otherwise
  // be split into the program "/opt/my" and an argument.
  GAppInfo* info = g_app_info_create_from_commandline(quoted, nullptr, G_APP_INFO_CREATE_SUPPORTS_STARTUP_NOTIFICATION,
                                                      nullptr);
  g_free(quoted);
  if (!info) return {};
  gchar* id = g_app_launch_context_get_startup_notify_id(ctx, info, nullptr);
  g_object_unref(info);
  std::string out = id ? id : "";
  g_free(id);
  return out;
}

// Opens the URI with its default application; else false with the reason.
bool OpenWithDefault(const std::string& uri, std::string* why) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) {
    *why = "not an absolute URI";
    return false;
  }
  const std::string schemeText = scheme;
  g_free(scheme);
  GAppInfo* app = DefaultHandlerFor(uri, schemeText, why);
  // Without a handler LaunchApp is skipped, and `why` keeps the reason DefaultHandlerFor gave.
  const bool ok = app && LaunchApp(app, uri, why);
  if (app) g_object_unref(app);
  return ok;
}

}  // namespace

std::string FilePathToUri(const std::filesystem::path& path) {
  if (!path.is_absolute()) return {};
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return {};
  std::string out = uri;
  g_free(uri);
  return out;
}

bool DesktopLauncher::OpenUri(const std::string& uri, std::string* error) {
  if (uri.empty() || HasControlChars(uri)) {
    SetError(error, "refused an empty address or one with control characters");
    return false;
  }
  std::string why;
  if (OpenWithDefault(uri, &why)) return true;
  SetError(error, "cannot open " + uri + ": " + why);
  return false;
}

bool DesktopLauncher::OpenPath(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  // The overload with `ec` does not throw: a path that cannot be examined, say for lack of rights
  // on a parent folder, is reported like a missing one.
  if (ec || !std::filesystem::exists(full, ec)) {
    SetError(error, "no such file or folder: " + path.string());
    return false;
  }
  std::string uri = FilePathToUri(full);
  if (uri.empty()) {
    SetError(error, "cannot make a file URI of " + path.string());
    return false;
  }
  // Told by its path, which the user knows it by, not by its URI.
  std::string why;
  if (OpenWithDefault(uri, &why)) return true;
  SetError(error, "cannot open " + full.string() + ": " + why);
  return false;
}

std::string DesktopLauncher::TerminalApplicationFor(const std::filesystem::path& path) {
  std::error_code ec;
  const std::string uri = FilePathToUri(std::filesystem::absolute(path, ec));
  if (ec || uri.empty()) return {};
  GFile* file = g_file_new_for_uri(uri.c_str());
  // The caller receives the application with a reference of its own to release. A failed query
  // simply gives null, which ends as an empty name.
  GAppInfo* app = g_file_query_default_handler(file, nullptr, nullptr);
  g_object_unref(file);
  std::string name;
  if (app && G_IS_DESKTOP_APP_INFO(app) && g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(app), "Terminal")) {
    const char* shown = g_app_info_get_display_name(app);
    name = shown && *shown ? shown : g_app_info_get_name(app);
  }
  if (app) g_object_unref(app);
  return name;
}

bool DesktopLauncher::ShowInFolder(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::exists(full, ec)) {
    SetError(error, "no such file: " + path.string());
    return false;
  }
  std::string why;
  std::string uri = FilePathToUri(full);
  if (!uri.empty() && CallShowItems(uri, &why)) return true;
  OutputDebugStringA(("launcher: no file manager to show the file in (" + why + "); opening its folder\n").c_str());
  const std::filesystem::path folder = full.parent_path();
  std::string folderWhy;
  // The reason goes into `folderWhy`, not `error`: the caller's text stays untouched as long as
  // xdg-open may still succeed.
  if (OpenPath(folder, &folderWhy)) return true;
  // No application for folders is set: xdg-open knows the desktops' own ways.
  gchar* xdgOpen = g_find_program_in_path("xdg-open");
  if (!xdgOpen) {
    SetError(error, "no application opens folders (" + folderWhy + ") and xdg-open is not installed");
    return false;
  }
  std::string spawnWhy;
  // True means that xdg-open was started, not that it managed to open the folder; its exit status
  // is not looked at here.
  const bool ok = Spawn(xdgOpen, {folder.string()}, &spawnWhy);
  g_free(xdgOpen);
  if (!ok) SetError(error, "no application opens folders (" + folderWhy + "); xdg-open: " + spawnWhy);
  return ok;
}

bool DesktopLauncher::Spawn(const std::filesystem::path& exe, const std::vector<std::string>& args,
                            std::string* error) {
  const std::string program = exe.string();
  if (program.empty()) {
    SetError(error, "no program given");
    return false;
  }
  // The rule of execvp: a name without a slash is searched for, as "xdg-open", while one with a
  // slash is taken as a path and checked first.
  const bool searchPath = program.find('/') == std::string::npos;
  if (!searchPath) {
    struct stat st {};
    if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) {
      SetError(error, "not an executable file: " + program);
      return false;
    }
  }
  // The pointers borrow from `program` and `args`, which outlive the spawn call. posix_spawn wants
  // non-const pointers but does not write through them.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  GAppLaunchContext* ctx = NewLaunchContext();
  const std::string startupId = StartupId(ctx, program);
  std::vector<std::string> env = UserEnvironment();
  if (!startupId.empty()) {
    // Old entries go first: with two of the same name getenv would find the earlier, stale one.
    std::erase_if(env, [](const std::string& v) {
      return v.rfind("DESKTOP_STARTUP_ID=", 0) == 0 || v.rfind("XDG_ACTIVATION_TOKEN=", 0) == 0;
    });
    env.push_back("DESKTOP_STARTUP_ID=" + startupId);
    env.push_back("XDG_ACTIVATION_TOKEN=" + startupId);
  }
  std::vector<char*> envp;
  // From here on `env` must not change, since growing it could move the strings these pointers
  // lead to.
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string home = UserHomeFolder();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Descriptor 0 is /dev/null by now, and 1 and 2 are inherited, so the program's output still
  // lands where ours does.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // none of our descriptors leak
  posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals survive an exec. An empty mask and default actions keep the
  // program from inheriting ours, and the flags below are what put both into effect.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // A bare name is looked up on the user's PATH, not on one the recorder changed.
  int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
                      : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and need not set errno, so the message is made
  // from `rc`.
  if (rc != 0) {
    // Tells the desktop to end the start-up notification, which no window will ever complete.
    if (!startupId.empty()) g_app_launch_context_launch_failed(ctx, startupId.c_str());
    g_object_unref(ctx);
    SetError(error, "cannot start " + program + ": " + std::strerror(rc));
    return false;
  }
  g_object_unref(ctx);
  // A child that nobody waits for stays a zombie after it exits; the reaper takes over the wait,
  // so Spawn returns at once.
  reaper_.Watch(pid);
  return true;
}

// The call is recorded before the answer is chosen, so a test also sees those that were refused.
bool RecordingLauncher::Record(Call call, std::string* error) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
  if (!succeed_ && error) *error = "refused by the test";
  return succeed_;
}

bool RecordingLauncher::OpenUri(const std::string& uri, std::string* error) {
  return Record({"open-uri", uri, {}}, error);
}
bool RecordingLauncher::OpenPath(const std::filesystem::path& path, std::string* error) {
  return Record({"open-path", path.string(), {}}, error);
}
std::string RecordingLauncher::TerminalApplicationFor(const std::filesystem::path&) {
  std::lock_guard lock(mu_);
  return terminalApplication_;
}
void RecordingLauncher::SetTerminalApplication(std::string name) {
  std::lock_guard lock(mu_);
  terminalApplication_ = std::move(name);
}
bool RecordingLauncher::ShowInFolder(const std::filesystem::path& path, std::string* error) {
  return Record({"show-in-folder", path.string(), {}}, error);
}
bool RecordingLauncher::Spawn(const std::filesystem::path& exe, const std::vector<std::string>& args,
                              std::string* error) {
  return Record({"spawn", exe.string(), args}, error);
}

// Returns a copy made under the lock, so a test can go through it while other threads keep
// recording.
std::vector<RecordingLauncher::Call> RecordingLauncher::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

void RecordingLauncher::SetSucceed(bool succeed) {
  std::lock_guard lock(mu_);
  succeed_ = succeed;
}

namespace {
DesktopLauncher& ProcessDesktopLauncher() {
  // Built at the first use, which C++ makes thread-safe; GetLauncher and ShutdownLauncher thus
  // reach the same reaper.
  static DesktopLauncher desktop;
  return desktop;
}
}  // namespace

ILauncher& GetLauncher() {
  // Loaded once into a local: a second load after the test could find null if SetLauncher ran in
  // between.
  ILauncher* l = g_launcher.load();
  return l ? *l : ProcessDesktopLauncher();
}

void SetLauncher(ILauncher* launcher) { g_launcher.store(launcher); }

// Acts on the desktop launcher even while another one is set, since programs may have been started
// before the replacement.
void ShutdownLauncher() { ProcessDesktopLauncher().Shutdown(); }

void SetLaunchContextFactory(LaunchContextFactory factory) {
  // The lock makes this wait for a factory call in progress, so a factory is not replaced while it
  // runs.
  std::lock_guard lock(g_contextMu);
  g_contextFactory = std::move(factory);
}
