#include "platform/os/launcher.h"

#include <gio/gio.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/os/debug_output.h"

extern char** environ;

namespace {

void SetError(std::string* error, std::string text) {
  OutputDebugStringA(("launcher: " + text + "\n").c_str());
  if (error) *error = std::move(text);
}

std::string TakeGError(GError* err) {
  std::string text = err && err->message ? err->message : "unknown error";
  if (err) g_error_free(err);
  return text;
}

bool HasControlChars(const std::string& s) {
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
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) {
    *why = TakeGError(err);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

std::atomic<ILauncher*> g_launcher{nullptr};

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
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) {
    SetError(error, "not an absolute URI: " + uri);
    return false;
  }
  g_free(scheme);
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    SetError(error, "cannot open " + uri + ": " + TakeGError(err));
    return false;
  }
  return true;
}

bool DesktopLauncher::OpenPath(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::exists(full, ec)) {
    SetError(error, "no such file or folder: " + path.string());
    return false;
  }
  std::string uri = FilePathToUri(full);
  if (uri.empty()) {
    SetError(error, "cannot make a file URI of " + path.string());
    return false;
  }
  return OpenUri(uri, error);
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
  OutputDebugStringA(("launcher: no file manager to show the file in (" + why + "); opening its folder" + "\n").c_str());
  return OpenPath(full.parent_path(), error);
}

bool DesktopLauncher::Spawn(const std::filesystem::path& exe, const std::vector<std::string>& args,
                            std::string* error) {
  const std::string program = exe.string();
  if (program.empty()) {
    SetError(error, "no program given");
    return false;
  }
  const bool searchPath = program.find('/') == std::string::npos;
  if (!searchPath) {
    struct stat st {};
    if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) {
      SetError(error, "not an executable file: " + program);
      return false;
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // none of our descriptors leak
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetError(error, "cannot start " + program + ": " + std::strerror(rc));
    return false;
  }
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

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
bool RecordingLauncher::ShowInFolder(const std::filesystem::path& path, std::string* error) {
  return Record({"show-in-folder", path.string(), {}}, error);
}
bool RecordingLauncher::Spawn(const std::filesystem::path& exe, const std::vector<std::string>& args,
                              std::string* error) {
  return Record({"spawn", exe.string(), args}, error);
}

std::vector<RecordingLauncher::Call> RecordingLauncher::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

void RecordingLauncher::SetSucceed(bool succeed) {
  std::lock_guard lock(mu_);
  succeed_ = succeed;
}

ILauncher& GetLauncher() {
  static DesktopLauncher desktop;
  ILauncher* l = g_launcher.load();
  return l ? *l : desktop;
}

void SetLauncher(ILauncher* launcher) { g_launcher.store(launcher); }
