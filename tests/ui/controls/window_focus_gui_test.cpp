// The keyboard focus on a real X display under a real window manager
// (openbox), driven with real input (xdotool): a message box opened from a
// click takes the keys, never the shade laid over its parent; a window that
// the program brings to the front takes the focus from another program.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/win_api.h"
#include "platform/os/native_toplevel.h"
#include "tests/support/test_display.h"
#include "tests/ui/controls/parts_fixture.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/window_front.h"

// Last: Xlib's macros clash with other headers.
#include <gdk/gdkx.h>

#include "tests/support/openbox.h"

using namespace SOUI;

namespace {

// A window whose button runs what the test gives it.
class Opener : public SDlgBaseWnd {
 public:
  Opener() : SDlgBaseWnd(L"LAYOUT:base_opener") {}
  BOOL OnEvent(EventArgs* evt) override {
    if (evt->GetID() == EventCmd::EventID && evt->nameFrom == L"btn_open" && onOpen) {
      onOpen();
      return TRUE;
    }
    return SDlgBaseWnd::OnEvent(evt);
  }
  std::function<void()> onOpen;
};

class WindowFocusGui : public PartsTest {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    PartsTest::SetUp();
    if (HasFatalFailure()) return;
    driver_.reset();  // real time on a real display
    ASSERT_NO_FATAL_FAILURE(UseDisplayBackend());
    gchar* xdotool = g_find_program_in_path("xdotool");
    if (!xdotool) {
      if (testsupport::RunningUnderCi()) FAIL() << "xdotool is not installed (scripts/setup)";
      GTEST_SKIP() << "xdotool is not installed";
    }
    g_free(xdotool);
    if (const std::string why = wm_.Start(); !why.empty()) {
      if (wm_.installed() || testsupport::RunningUnderCi()) FAIL() << why << " (scripts/setup)";
      GTEST_SKIP() << why;
    }
  }

  static Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  static ::Window Xid(HWND hwnd) {
    GtkWindow* w = GetNativeToplevel(hwnd);
    GdkWindow* gw = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    return gw ? gdk_x11_window_get_xid(gw) : 0;
  }
  // The toplevel of ours that holds the X focus (GDK focuses a child of
  // it), else the focused window itself.
  static ::Window Focused() {
    // The focused window may be gone by the time it is asked for its
    // parent (a closing box, the window manager's frame): an X error here,
    // which GDK would end the process on, only ends the walk.
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    const ::Window focused = FocusedToplevel();
    gdk_x11_display_error_trap_pop_ignored(display);
    return focused;
  }
  static ::Window FocusedToplevel() {
    ::Window w = 0;
    int revert = 0;
    XGetInputFocus(XDisplay(), &w, &revert);
    for (::Window at = w; at > PointerRoot;) {
      for (SHostWnd* host : SHostWnd::AllHosts())
        if (Xid(host->m_hWnd) == at) return at;
      ::Window root = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(XDisplay(), at, &root, &parent, &kids, &n)) break;
      if (kids) XFree(kids);
      if (parent == root) break;
      at = parent;
    }
    return w;
  }
  static bool Viewable(HWND hwnd) {
    GtkWindow* w = GetNativeToplevel(hwnd);
    GdkWindow* gw = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    return gw && gdk_window_is_viewable(gw);
  }
  // xdotool with these arguments, to its end.
  static bool XdoTool(const std::vector<std::string>& args) {
    std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
    for (const std::string& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    gint status = -1;
    const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr,
                                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                               G_SPAWN_STDERR_TO_DEV_NULL),
                                      nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    return ran && g_spawn_check_wait_status(status, nullptr);
  }
  static bool ClickAt(CPoint screen) {
    return XdoTool({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "click", "1"});
  }

  testsupport::ScopedOpenbox wm_;
};

// Runs `step` on the UI loop (inside a modal loop too) every 20 ms until it
// answers true; when the time is up first, `expired` runs instead.
struct Poll {
  Poll(std::function<bool()> step, std::function<void()> expired,
       std::chrono::seconds limit = std::chrono::seconds(30))
      : step_(std::move(step)), expired_(std::move(expired)), until_(std::chrono::steady_clock::now() + limit) {
    id_ = g_timeout_add(20, &Poll::Tick, this);
  }
  ~Poll() {
    if (id_) g_source_remove(id_);
  }
  bool timedOut() const { return timedOut_; }

 private:
  static gboolean Tick(gpointer self) {
    auto* p = static_cast<Poll*>(self);
    if (p->step_()) {
      p->id_ = 0;
      return G_SOURCE_REMOVE;
    }
    if (std::chrono::steady_clock::now() < p->until_) return G_SOURCE_CONTINUE;
    p->timedOut_ = true;
    p->id_ = 0;
    p->expired_();
    return G_SOURCE_REMOVE;
  }
  std::function<bool()> step_;
  std::function<void()> expired_;
  std::chrono::steady_clock::time_point until_;
  guint id_ = 0;
  bool timedOut_ = false;
};

// Another program's window (xmessage) on the desktop, ended with the test.
struct OtherProgram {
  const std::string title = "other-program-" + std::to_string(getpid());
  OtherProgram() {
    gchar* argv[] = {const_cast<gchar*>("xmessage"), const_cast<gchar*>("-title"),
                     const_cast<gchar*>(title.c_str()), const_cast<gchar*>("another program"), nullptr};
    if (!g_spawn_async(nullptr, argv, nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, nullptr))
      pid_ = 0;
  }
  ~OtherProgram() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  bool Started() const { return pid_ != 0; }

 private:
  GPid pid_ = 0;
};

// Each of several message boxes opened by a click in the window has the
// keyboard: its window has the X focus and Enter answers it.
TEST_F(WindowFocusGui, AMessageBoxOpenedByAClickTakesTheKeysNotTheShade) {
  Opener main;
  ASSERT_TRUE(main.Create(nullptr, 200, 150, 0, 0));
  main.SendMessage(WM_INITDIALOG);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUiUntil([&] { return Viewable(main.m_hWnd) && Focused() == Xid(main.m_hWnd); }))
      << "the window never had the focus: " << std::hex << Focused() << " not " << Xid(main.m_hWnd);
  CMgrDlgRecall::GetInstance()->AddOwner(main.m_hWnd);

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    INT_PTR code = -2;
    ::Window focusedInBox = 0, box = 0, shade = 0;
    main.onOpen = [&] {
      SMyDlgTipChina tip(L"Tips", L"OK", L"Cancel");
      tip.AddTipText(L"Remove the file from the list?");
      // Once the box is on the screen and has the focus, Enter as the user
      // types it; the box that never gets the focus is ended.
      Poll keys(
          [&] {
            if (!tip.m_hWnd || !Viewable(tip.m_hWnd)) return false;
            box = Xid(tip.m_hWnd);
            if (SDlgBaseWnd* mask = tip.GetMaskWnd()) shade = Xid(mask->m_hWnd);
            if (Focused() != box) return false;
            focusedInBox = box;
            // Every other round the user first clicks the shade beside the
            // box, which keeps the keys with the box.
            if (round % 2 == 1) {
              const CRect shadeRect = tip.GetMaskWnd()->GetWindowRect();
              EXPECT_TRUE(ClickAt(CPoint(shadeRect.left + 12, shadeRect.bottom - 12)));
            }
            EXPECT_TRUE(XdoTool({"key", "Return"}));
            return true;
          },
          [&] { tip.EndDialog(-1); });
      // Enter that does not reach the box leaves it open: it is ended.
      Poll answered([&] { return false; }, [&] { tip.EndDialog(-1); });
      code = tip.DoModal(main.m_hWnd);
      if (keys.timedOut() || answered.timedOut())
        ADD_FAILURE() << "the focus is on " << (Focused() == shade ? "the shade" : "another window");
    };
    ASSERT_TRUE(PumpUiUntil([&] { return Focused() == Xid(main.m_hWnd); })) << "the window did not get the focus back";
    CRect rc = main.GetWindowRect();
    SWindow* button = main.FindChildByName(L"btn_open");
    ASSERT_TRUE(ClickAt(rc.TopLeft() + button->GetWindowRect().CenterPoint()));
    ASSERT_TRUE(PumpUiUntil([&] { return code != -2; }, std::chrono::seconds(60))) << "the click opened no box";
    EXPECT_EQ(code, ID_DLG_OK);
    EXPECT_NE(focusedInBox, 0u);
  }
  main.DestroyWindow();
}


// A window the program shows for the user while another program has the
// focus (the list after a Stop by hot key, which reaches the program
// without a window event of its own) takes the focus.
TEST_F(WindowFocusGui, AWindowBroughtToTheFrontTakesTheFocusFromAnotherProgram) {
  Opener list;
  ASSERT_TRUE(list.Create(nullptr, 300, 200, 0, 0));
  list.SendMessage(WM_INITDIALOG);
  // Shown once and closed, as the list is after the first recording.
  list.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUiUntil([&] { return Viewable(list.m_hWnd) && Focused() == Xid(list.m_hWnd); }));
  EXPECT_TRUE(ClickAt(list.GetWindowRect().TopLeft() + CPoint(20, 20)));
  list.ShowWindow(SW_HIDE);
  ASSERT_TRUE(PumpUiUntil([&] { return !Viewable(list.m_hWnd); }));

  OtherProgram other;
  ASSERT_TRUE(other.Started());
  // The user works in it.
  EXPECT_TRUE(XdoTool({"search", "--sync", "--name", other.title, "windowactivate", "--sync", "click", "1"}));
  const ::Window elsewhere = Focused();
  bool ours = false;
  for (SHostWnd* host : SHostWnd::AllHosts()) ours = ours || Xid(host->m_hWnd) == elsewhere;
  EXPECT_FALSE(ours) << "the other program did not take the focus";

  // A while later, outside any event of the window, as a hot key's message is served.
  PumpUiUntil([] { return false; }, std::chrono::milliseconds(1500));
  Poll front([&] { return BringWindowToFront(list.m_hWnd); }, [] {});
  EXPECT_TRUE(PumpUiUntil([&] { return Viewable(list.m_hWnd) && Focused() == Xid(list.m_hWnd); }))
      << "the focus stayed with the other program";

  list.DestroyWindow();
}

// Ctrl let go while another program has the keyboard (as after a hot key
// pressed over it) is not held in the program's windows once they have
// the keyboard again: Escape is Escape, not Ctrl+Escape.
TEST_F(WindowFocusGui, AModifierLetGoElsewhereIsNotHeldWhenTheKeyboardComesBack) {
  Opener main;
  ASSERT_TRUE(main.Create(nullptr, 200, 150, 0, 0));
  main.SendMessage(WM_INITDIALOG);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUiUntil([&] { return Viewable(main.m_hWnd) && Focused() == Xid(main.m_hWnd); }));
  EXPECT_TRUE(XdoTool({"keydown", "ctrl"}));
  ASSERT_TRUE(PumpUiUntil([] { return GetKeyState(VK_CONTROL) < 0; })) << "Ctrl never reached the window";

  OtherProgram other;
  ASSERT_TRUE(other.Started());
  EXPECT_TRUE(XdoTool({"search", "--sync", "--name", other.title, "windowactivate", "--sync"}));
  EXPECT_TRUE(XdoTool({"keyup", "ctrl"}));
  PumpUiUntil([] { return false; }, std::chrono::milliseconds(300));

  EXPECT_TRUE(BringWindowToFront(main.m_hWnd));
  ASSERT_TRUE(PumpUiUntil([&] { return Focused() == Xid(main.m_hWnd); })) << "the window did not get the keyboard back";
  EXPECT_TRUE(PumpUiUntil([] { return GetKeyState(VK_CONTROL) >= 0; }, std::chrono::seconds(5)))
      << "Ctrl is still held for the program";
  EXPECT_TRUE(XdoTool({"key", "Escape"}));
  PumpUiUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "Escape came as Ctrl+Escape";

  main.DestroyWindow();
}

}  // namespace
