#include "platform/kit/session_end.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <vector>

#include "platform/kit/shostwnd.h"
#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

namespace SOUI {
namespace {

const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
std::vector<guint> g_sources;
bool g_ended = false;

gboolean OnSignal(gpointer data) {
  int sig = GPOINTER_TO_INT(data);
  if (!EndSessionNow()) {
    // Asked again while ending: give up waiting.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool InstallSessionEndHandler() {
  if (!g_sources.empty()) return true;
  g_ended = false;
  for (int sig : kSignals) g_sources.push_back(g_unix_signal_add(sig, OnSignal, GINT_TO_POINTER(sig)));
  return true;
}

void RemoveSessionEndHandler() {
  for (guint id : g_sources) g_source_remove(id);
  g_sources.clear();
  g_ended = false;
}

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
