#include "platform/kit/session_end.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/kit/shostwnd.h"
#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

namespace SOUI {
namespace {

const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
struct sigaction g_previous[kSignalCount];
// The signal handler only notes the signal and wakes the main context
// through this pipe; everything else happens on the UI thread.
int g_wake[2] = {-1, -1};
guint g_source = 0;
volatile sig_atomic_t g_requested = 0;
bool g_ended = false;

void OnSignal(int sig) {
  if (g_requested) {
    // Asked again: give up waiting.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_requested = sig;
  const int saved = errno;
  const char byte = 1;
  if (write(g_wake[1], &byte, 1) < 0) {
    // Full: a wake-up is already waiting.
  }
  errno = saved;
}

gboolean OnWake(gint fd, GIOCondition, gpointer) {
  char buf[16];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  if (!EndSessionNow()) {
    // The session was already ending: give up waiting.
    const int sig = g_requested;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool InstallSessionEndHandler() {
  if (g_source) return true;
  g_ended = false;
  g_requested = 0;
  if (!g_unix_open_pipe(g_wake, FD_CLOEXEC, nullptr)) return false;
  if (!g_unix_set_fd_nonblocking(g_wake[0], TRUE, nullptr) || !g_unix_set_fd_nonblocking(g_wake[1], TRUE, nullptr)) {
    close(g_wake[0]);
    close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
    return false;
  }
  g_source = g_unix_fd_add(g_wake[0], G_IO_IN, OnWake, nullptr);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  return true;
}

void RemoveSessionEndHandler() {
  if (!g_source) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_source_remove(g_source);
  g_source = 0;
  close(g_wake[0]);
  close(g_wake[1]);
  g_wake[0] = g_wake[1] = -1;
  g_requested = 0;
  g_ended = false;
}

bool SessionEndRequested() { return g_requested != 0 || g_ended; }

bool EndSessionNow() {
  if (g_ended) return false;
  g_ended = true;
  OutputDebugStringW(L"kit: the session ends\n");
  // A handler may close other windows: they are told by handle.
  std::vector<HWND> windows;
  for (SHostWnd* host : SHostWnd::AllHosts())
    if (host->m_hWnd) windows.push_back(host->m_hWnd);
  for (HWND hwnd : windows)
    if (SHostWnd::FromHwnd(hwnd)) ::SendMessage(hwnd, WM_ENDSESSION, TRUE, 0);
  PostQuitMessage(0);
  return true;
}

}  // namespace SOUI
