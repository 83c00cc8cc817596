#pragma once
// A window manager (openbox) on the test's X display, for tests of what a
// real desktop does with the windows: minimising, focus, activation. For the
// test binaries that use GTK (the header is all of it); included last, as it
// brings Xlib's macros.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gdk/gdkx.h>

namespace testsupport {

class ScopedOpenbox {
 public:
  ScopedOpenbox() = default;
  ScopedOpenbox(const ScopedOpenbox&) = delete;
  ScopedOpenbox& operator=(const ScopedOpenbox&) = delete;
  ~ScopedOpenbox() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!ready_.empty()) g_remove(ready_.c_str());
  }
  // Starts it on GDK's display and waits until it runs: windows mapped
  // from then on are new to it (one that takes over the screen treats the
  // windows it finds otherwise). Empty when it runs, else why not;
  // installed() tells the two apart.
  std::string Start() {
    gchar* openbox = g_find_program_in_path("openbox");
    if (!openbox) return "openbox is not installed";
    installed_ = true;
    // What it runs once it has started; the root window's hints may still
    // be those of a window manager before it.
    gchar* ready = g_build_filename(g_get_tmp_dir(), "openbox-ready-XXXXXX", nullptr);
    const int fd = g_mkstemp(ready);
    if (fd >= 0) close(fd);
    ready_ = ready;
    g_free(ready);
    g_remove(ready_.c_str());
    const std::string startup = "touch " + ready_;
    // It ends with the test process, and --replace takes over from one
    // left behind all the same: no later test meets it.
    gchar* argv[] = {openbox, const_cast<gchar*>("--replace"), const_cast<gchar*>("--sm-disable"),
                     const_cast<gchar*>("--startup"), const_cast<gchar*>(startup.c_str()), nullptr};
    const gboolean spawned =
        g_spawn_async(nullptr, argv, nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, &pid_, nullptr);
    g_free(openbox);
    if (!spawned) return "openbox did not start";
    GdkScreen* screen = gdk_screen_get_default();
    const GdkAtom hidden = gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g_file_test(ready_.c_str(), G_FILE_TEST_EXISTS) || !gdk_x11_screen_supports_net_wm_hint(screen, hidden)) {
      if (std::chrono::steady_clock::now() > until) return "the window manager did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }
  bool installed() const { return installed_; }

 private:
  GPid pid_ = 0;
  bool installed_ = false;
  std::string ready_;  // the file it makes once it runs
};

}  // namespace testsupport
