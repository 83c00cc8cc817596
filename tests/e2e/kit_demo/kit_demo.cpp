// A kit window on the desktop, for the end-to-end check:
//   kit_demo FIXTURES
// shows "LAYOUT:kit_demo" at (100, 100), the topmost pop-up
// "LAYOUT:kit_demo_pop" over its lower right corner and an owned tool window
// "LAYOUT:kit_demo_shade" (as the modal shade is made) over the middle of its
// bottom, raises the main window, and prints once all are on screen:
//   ready X Y W H BX BY     (the window rectangle, the centre of btn_go)
// A click on btn_go turns wnd_flag green and prints "clicked". Lines on its
// standard input: "minimise" minimises the main window, "front" brings it to
// the front as a second start does; each is answered with "done". The
// program ends when its standard input closes (or after two minutes).
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/kit/gtk_backend.h"
#include "platform/kit/instance_activation.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"
#include "platform/os/native_toplevel.h"

using namespace SOUI;

namespace {

class DemoHost : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  BOOL OnEvent(EventArgs* evt) override {
    if (evt->GetID() == EventCmd::EventID && evt->nameFrom == L"btn_go") {
      if (SWindow* flag = FindChildByName(L"wnd_flag")) flag->SetAttribute(L"colorBkgnd", L"#00FF00");
      std::printf("clicked\n");
      std::fflush(stdout);
      return TRUE;
    }
    return FALSE;
  }
};

bool OnScreen(HWND hwnd) {
  GtkWindow* w = GetNativeToplevel(hwnd);
  return w && gtk_widget_get_mapped(GTK_WIDGET(w));
}

}  // namespace

int main(int argc, char** argv) {
  GtkBackend::SetDisplayEnvironment();  // before any thread can read the environment
  if (argc < 2) return 2;
  std::string why;
  if (!GtkBackend::OpenDisplay(&why)) {
    std::fprintf(stderr, "kit_demo: %s\n", why.c_str());
    return 2;
  }
  SApplication app(L"RuviVezEZIrozo", SObjectDefaultRegister(), std::make_unique<GtkBackend>());
  auto* res = new SResProviderFiles;
  if (!res->Init(argv[1])) {
    std::fprintf(stderr, "kit_demo: no resources in %s\n", argv[1]);
    return 2;
  }
  app.AddResProvider(res);
  res->Release();

  DemoHost main(L"LAYOUT:kit_demo");
  if (!main.Create(nullptr, 100, 100, 0, 0)) return 3;
  main.ShowWindow(SW_SHOW);
  SHostWnd pop(L"LAYOUT:kit_demo_pop");
  if (!pop.Create(main.m_hWnd, WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 100 + 200, 100 + 130, 0, 0))
    return 3;
  pop.ShowWindow(SW_SHOWNOACTIVATE);
  SHostWnd shade(L"LAYOUT:kit_demo_shade");
  if (!shade.Create(main.m_hWnd, WS_POPUP, 0, 100 + 100, 100 + 120, 0, 0)) return 3;
  shade.ShowWindow(SW_SHOWNOACTIVATE);
  SetForegroundWindow(main.m_hWnd);  // the main window comes up; the topmost pop-up stays over it

  struct State {
    DemoHost* main;
    SHostWnd* pop;
    SHostWnd* shade;
    std::string input;
  } state{&main, &pop, &shade, {}};
  g_timeout_add(20, [](gpointer p) -> gboolean {
    auto* s = static_cast<State*>(p);
    if (!OnScreen(s->main->m_hWnd) || !OnScreen(s->pop->m_hWnd) || !OnScreen(s->shade->m_hWnd))
      return G_SOURCE_CONTINUE;
    CRect rc = s->main->GetWindowRect();
    SWindow* btn = s->main->FindChildByName(L"btn_go");
    CRect b = btn->GetWindowRect();
    std::printf("ready %d %d %d %d %d %d\n", rc.left, rc.top, rc.Width(), rc.Height(), rc.left + b.CenterPoint().x,
                rc.top + b.CenterPoint().y);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
  }, &state);
  g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), [](int fd, GIOCondition, gpointer p) -> gboolean {
    auto* s = static_cast<State*>(p);
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) {
      SApplication::getSingleton().Quit(0);
      return G_SOURCE_REMOVE;
    }
    s->input.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = s->input.find('\n')) != std::string::npos;) {
      const std::string line = s->input.substr(0, end);
      s->input.erase(0, end + 1);
      if (line == "minimise") ::SendMessage(s->main->m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      if (line == "front") BringHostToFront(s->main->m_hWnd);
      std::printf("done\n");
      std::fflush(stdout);
    }
    return G_SOURCE_CONTINUE;
  }, &state);
  g_timeout_add_seconds(120, [](gpointer) -> gboolean {
    SApplication::getSingleton().Quit(4);
    return G_SOURCE_REMOVE;
  }, nullptr);
  int code = app.Run(main.m_hWnd);
  shade.DestroyWindow();
  pop.DestroyWindow();
  main.DestroyWindow();
  return code;
}

// Fontconfig and Pango keep caches for the life of the process; LeakSanitizer
// reports them at exit. They are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libharfbuzz.so\n";
}
