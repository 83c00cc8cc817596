// The GTK back-end on a real X server (Xvfb): host windows become GTK
// windows of their geometry, and input sent with xdotool arrives as the
// host's window messages and kit events.
#include "platform/kit/gtk_backend.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "kit_fixture.h"
#include "platform/kit/kit_icon.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/render_target.h"
#include "platform/kit/sbitmap.h"
#include "platform/kit/sedit.h"
#include "platform/kit/win_api.h"
#include "platform/os/native_toplevel.h"
#include "tests/support/test_display.h"

// Last: Xlib's macros clash with other headers.
#include <gdk/gdkx.h>

using namespace SOUI;

namespace {

class InputHost : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
    if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_MOUSEWHEEL || msg == WM_LBUTTONDOWN ||
        msg == WM_IME_STARTCOMPOSITION || msg == WM_IME_ENDCOMPOSITION)
      got.push_back(MSG{h, msg, w, l});
    return SHostWnd::ProcessWindowMessage(h, msg, w, l, r, id);
  }
  BOOL OnEvent(EventArgs* evt) override {
    if (evt->GetID() == EventCmd::EventID) commands.push_back(evt->nameFrom);
    return TRUE;
  }
  std::vector<WPARAM> Of(UINT msg) const {
    std::vector<WPARAM> v;
    for (auto& m : got)
      if (m.message == msg) v.push_back(m.wParam);
    return v;
  }
  std::vector<MSG> got;
  std::vector<SStringW> commands;
};

TEST_F(KitTest, IconHandlesFromBitmapsAndImageResources) {
  HICON icon = LoadIconResource(L"IMG:btn3");
  ASSERT_NE(icon, nullptr);
  SAutoRefPtr<SBitmap> bmp;
  bmp.Attach(app_->GetResProviderMgr().LoadImage(L"IMG:btn3"));
  EXPECT_EQ(GetIconSize(icon).cx, bmp->Width());
  EXPECT_EQ(GetIconSize(icon).cy, bmp->Height());
  DestroyIcon(icon);
  EXPECT_EQ(LoadIconResource(L"IMG:no_such_picture"), nullptr);
  EXPECT_EQ(CreateIconFromBitmap(nullptr), nullptr);
}

class GtkBackendGui : public KitTest {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    KitTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseDisplayBackend());
  }
  static bool PumpUntil(const std::function<bool()>& done) { return PumpUiUntil(done, std::chrono::seconds(60)); }
  static void XdoTool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<gchar*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gint status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                             &status, nullptr));
    ASSERT_EQ(status, 0);
  }
  static bool Mapped(HWND hwnd) {
    GtkWindow* w = GetNativeToplevel(hwnd);
    return w && gtk_widget_get_mapped(GTK_WIDGET(w));
  }
  static CRect NativeRect(HWND hwnd) {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(GetNativeToplevel(hwnd)));
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    return CRect(x, y, x + gdk_window_get_width(gw), y + gdk_window_get_height(gw));
  }
};

TEST_F(GtkBackendGui, WindowFollowsTheHostAndInputArrivesAsMessages) {
  InputHost host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr, 200, 150, 0, 0));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Mapped(host.m_hWnd); })) << "the window never appeared";
  ASSERT_TRUE(PumpUntil([&] { return NativeRect(host.m_hWnd) == CRect(200, 150, 500, 350); }))
      << NativeRect(host.m_hWnd).left << "," << NativeRect(host.m_hWnd).top;
  host.MoveWindow(260, 170, 320, 210);
  ASSERT_TRUE(PumpUntil([&] { return NativeRect(host.m_hWnd) == CRect(260, 170, 580, 380); }));
  EXPECT_EQ(host.GetWindowRect(), CRect(260, 170, 580, 380));  // no stale move came back

  // A click on btn_ok (10,10 80x30 in the window) reaches it.
  XdoTool({"mousemove", "310", "195", "click", "1"});
  ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty(); }));
  EXPECT_EQ(host.commands[0], L"btn_ok");
  POINT pt;
  ASSERT_TRUE(GetCursorPos(&pt));
  EXPECT_EQ(pt.x, 310);
  EXPECT_EQ(pt.y, 195);

  // Input goes through the running loop's message filters first (menus and
  // accelerators rely on it).
  struct Filter : IMessageFilter {
    SMessageLoop* loop = nullptr;
    bool saw = false;
    BOOL PreTranslateMessage(MSG* m) override {
      if (m->message == WM_LBUTTONDOWN) {
        saw = true;
        loop->Quit(0);
      }
      return FALSE;
    }
  } filter;
  SMessageLoop loop;
  filter.loop = &loop;
  loop.AddMessageFilter(&filter);
  gchar* clickArgv[] = {const_cast<gchar*>("xdotool"), const_cast<gchar*>("click"), const_cast<gchar*>("1"), nullptr};
  ASSERT_TRUE(g_spawn_async(nullptr, clickArgv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr));
  guint guard = g_timeout_add_seconds(15, [](gpointer l) -> gboolean {
    static_cast<SMessageLoop*>(l)->Quit(0);
    return G_SOURCE_REMOVE;
  }, &loop);
  loop.Run();
  if (filter.saw) g_source_remove(guard);
  EXPECT_TRUE(filter.saw);
  EXPECT_TRUE(PumpUntil([&] { return host.commands.size() == 2; }));  // and the click went on to the button

  XdoTool({"click", "4"});  // wheel up
  ASSERT_TRUE(PumpUntil([&] { return !host.Of(WM_MOUSEWHEEL).empty(); }));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(host.Of(WM_MOUSEWHEEL)[0]), 120);

  // Keys and text typed into the focused window.
  XdoTool({"key", "--window", "0", "Escape"});
  XdoTool({"type", "ab"});
  // A character composed in the input method (its Unicode entry: Ctrl+Shift+U, hex, space).
  XdoTool({"key", "ctrl+shift+u", "5", "f", "5", "5", "space"});
  ASSERT_TRUE(PumpUntil([&] { return host.Of(WM_CHAR).size() >= 4; }))
      << "keys did not arrive: " << host.Of(WM_KEYDOWN).size() << " key-downs";
  EXPECT_EQ(host.Of(WM_KEYDOWN)[0], VK_ESCAPE);
  auto chars = host.Of(WM_CHAR);
  EXPECT_EQ(chars, (std::vector<WPARAM>{27, L'a', L'b', L'录'}));
  EXPECT_EQ(host.Of(WM_IME_STARTCOMPOSITION).size(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return host.Of(WM_IME_ENDCOMPOSITION).size() == 1; }));

  // Disabled: the click reaches no control, nor the loop's filters (an edit
  // of another window would take it for a click beside itself). A click on
  // another window right after it is the marker: the X server hands the
  // program its events in order, so once the second click has come, the
  // first has been handled.
  InputHost marker(L"LAYOUT:events_test");
  ASSERT_TRUE(marker.Create(nullptr, 700, 150, 0, 0));
  marker.ShowWindow(SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return Mapped(marker.m_hWnd) && NativeRect(marker.m_hWnd) == CRect(700, 150, 1000, 350); }));
  host.EnableWindow(FALSE);
  host.commands.clear();
  struct Presses : IMessageFilter {
    SMessageLoop* loop = nullptr;
    HWND last = nullptr;
    std::vector<HWND> on;
    BOOL PreTranslateMessage(MSG* m) override {
      if (m->message == WM_LBUTTONDOWN) {
        on.push_back(m->hwnd);
        if (m->hwnd == last) loop->Quit(0);
      }
      return FALSE;
    }
  } presses;
  SMessageLoop pressLoop;
  presses.loop = &pressLoop;
  presses.last = marker.m_hWnd;
  pressLoop.AddMessageFilter(&presses);
  gchar* twoClicks[] = {const_cast<gchar*>("xdotool"), const_cast<gchar*>("click"), const_cast<gchar*>("1"),
                        const_cast<gchar*>("mousemove"), const_cast<gchar*>("750"), const_cast<gchar*>("175"),
                        const_cast<gchar*>("click"), const_cast<gchar*>("1"), nullptr};  // then marker's btn_ok
  ASSERT_TRUE(g_spawn_async(nullptr, twoClicks, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr));
  guard = g_timeout_add_seconds(15, [](gpointer l) -> gboolean {
    static_cast<SMessageLoop*>(l)->Quit(0);
    return G_SOURCE_REMOVE;
  }, &pressLoop);
  pressLoop.Run();
  if (!presses.on.empty() && presses.on.back() == marker.m_hWnd) g_source_remove(guard);
  EXPECT_EQ(presses.on, std::vector<HWND>{marker.m_hWnd}) << "a press on the disabled window was handed on";
  ASSERT_TRUE(PumpUntil([&] { return !marker.commands.empty(); }));
  EXPECT_TRUE(host.commands.empty());
  marker.DestroyWindow();
  host.DestroyWindow();
  EXPECT_EQ(GetNativeToplevel(host.m_hWnd), nullptr);
}

// The screen's colour at a point (what the X server shows there).
COLORREF ScreenPixel(int x, int y) {
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!pb) return 0;
  const guchar* p = gdk_pixbuf_get_pixels(pb);
  COLORREF c = RGB(p[0], p[1], p[2]);
  g_object_unref(pb);
  return c;
}

TEST_F(GtkBackendGui, TranslucentWindowShowsWhatIsBelowWhereItPaintsNothing) {
  AddResources("tests/platform/kit/fixtures_gtk");
  SHostWnd below(L"LAYOUT:events_test");  // white
  ASSERT_TRUE(below.Create(nullptr, 100, 100, 0, 0));
  below.ShowWindow(SW_SHOW);
  SHostWnd shaped(L"LAYOUT:gtk_shaped");
  ASSERT_TRUE(shaped.Create(below.m_hWnd, WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 320, 200, 0, 0));
  shaped.ShowWindow(SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(300, 250) == RGB(255, 255, 255); }))
      << "the opaque window does not show its background: " << std::hex << ScreenPixel(300, 250);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(350, 230) == RGB(255, 0, 0); }))
      << "the painted square is missing: " << std::hex << ScreenPixel(350, 230);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(323, 203) == RGB(255, 255, 255); }))
      << "the unpainted corner does not show the window below: " << std::hex << ScreenPixel(323, 203);
  // Changed after its first picture, recoloured and moved: the screen shows
  // the new picture, and the window is cut anew to its shape.
  SWindow* dot = shaped.GetRoot()->FindChildByName(L"wnd_dot");
  ASSERT_NE(dot, nullptr);
  dot->SetAttribute(L"colorBkgnd", L"#0000FF");
  dot->Move(CRect(5, 5, 25, 25));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(330, 210) == RGB(0, 0, 255); }))
      << "the moved square is missing: " << std::hex << ScreenPixel(330, 210);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(355, 235) == RGB(255, 255, 255); }))
      << "where the square was does not show the window below: " << std::hex << ScreenPixel(355, 235);
  shaped.DestroyWindow();
  below.DestroyWindow();
}

// A window covered all over by another knows it (nothing it drew would be
// seen), and knows again when the cover goes.
TEST_F(GtkBackendGui, AWindowKnowsWhenOthersCoverAllOfIt) {
  SHostWnd below(L"LAYOUT:events_test");
  ASSERT_TRUE(below.Create(nullptr, 100, 100, 0, 0));
  below.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return below.HasPainted(); }));
  EXPECT_FALSE(below.IsObscured());
  SHostWnd cover(L"LAYOUT:events_test");
  ASSERT_TRUE(cover.Create(nullptr, 0, 0, 1000, 700));
  cover.ShowWindow(SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowObscured(below.m_hWnd) != FALSE; })) << "the cover was not noticed";
  EXPECT_FALSE(cover.IsObscured());
  cover.ShowWindow(SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !below.IsObscured(); })) << "the uncovering was not noticed";
  cover.DestroyWindow();
  below.DestroyWindow();
}

// What waits for a window's first picture runs once the display has that
// picture, read back over a connection of its own: not before the window is
// shown, once, and at the next turn when asked after the picture.
TEST_F(GtkBackendGui, WorkForTheFirstPictureRunsOnceTheDisplayShowsIt) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // Work asked for while the window is made (by an element of its layout,
  // say) waits too.
  struct Host : SHostWnd {
    Host() : SHostWnd(L"LAYOUT:events_test") {}  // white, with a button at 10,10
    int OnCreate(void* cs) override {
      RunAfterFirstPaint([this] { paintedForEarlyWork = HasPainted(); });
      return SHostWnd::OnCreate(cs);
    }
    bool paintedForEarlyWork = false;
  } host;
  ASSERT_TRUE(host.Create(nullptr, 240, 160, 0, 0));
  int runs = 0;
  unsigned long background = 0, button = 0;
  host.RunAfterFirstPaint([&] {
    ++runs;
    const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(GetNativeToplevel(host.m_hWnd))));
    if (XImage* image = XGetImage(other, xid, 0, 0, 300, 200, AllPlanes, ZPixmap)) {
      background = XGetPixel(image, 295, 195) & 0xFFFFFF;
      button = XGetPixel(image, 45, 25) & 0xFFFFFF;
      XDestroyImage(image);
    }
  });
  for (int i = 0; i < 5; ++i) {
    PumpUiMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(runs, 0) << "ran before the window was shown";
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return runs > 0; }));
  EXPECT_TRUE(host.paintedForEarlyWork);
  EXPECT_EQ(background, 0xFFFFFFu) << std::hex << background;
  EXPECT_NE(button, 0xFFFFFFu) << "the button was not on the screen yet";
  host.RunAfterFirstPaint([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(PumpUntil([&] { return runs == 2; }));
  PumpUiMessages();
  EXPECT_EQ(runs, 2);
  host.DestroyWindow();
  XCloseDisplay(other);
}

// Stripes that move with `offset`, on a solid background: its pixels move
// as one when the offset grows.
class SStripes : public SWindow {
  DEF_SOBJECT(SWindow, L"stripes")
 public:
  int offset = 0;
  BOOL ProcessSwndMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& r) override {
    if (msg != WM_PAINT) return SWindow::ProcessSwndMessage(msg, w, l, r);
    auto* rt = reinterpret_cast<IRenderTarget*>(w);
    static const COLORREF colours[] = {RGBA(0xE0, 0x20, 0x20, 0xFF), RGBA(0x20, 0xC0, 0x40, 0xFF),
                                       RGBA(0x20, 0x40, 0xE0, 0xFF), RGBA(0xF0, 0xF0, 0x20, 0xFF)};
    const CRect rc = GetClientRect();
    for (int x = rc.left; x < rc.right; ++x) {
      const int band = (x - rc.left + offset) / 3;
      if (band % 5 == 4) continue;  // the background shows between the stripes
      rt->FillSolidRect(CRect(x, rc.top + band % 7, x + 1, rc.bottom - band % 3), colours[band % 4]);
    }
    return TRUE;
  }
};

// Once a window shows its first picture, its changes reach the display
// without GTK's draw. An element's pixels moved on the window, with only the
// columns that came into view drawn, show what a whole paint of it shows: on
// a window nothing covers (the X server copies them) and under another
// window (all of it is drawn). Nothing may lie over what is moved.
// The window's pixels in `rc` (read over another connection) against those
// of a whole paint: the count of those that differ, -1 when none could be read.
int PixelsOffAWholePaint(Display* other, ::Window xid, SHostWnd& host, const CRect& rc) {
  gdk_display_sync(gdk_display_get_default());
  XImage* image = XGetImage(other, xid, rc.left, rc.top, rc.Width(), rc.Height(), AllPlanes, ZPixmap);
  if (!image) return -1;
  SBitmap* shot = host.Snapshot();
  int n = 0;
  for (int y = 0; y < rc.Height(); ++y)
    for (int x = 0; x < rc.Width(); ++x)
      n += (XGetPixel(image, x, y) & 0xFFFFFF) != (shot->PixelAt(rc.left + x, rc.top + y) & 0xFFFFFF);
  shot->Release();
  XDestroyImage(image);
  for (int i = 0; i < 5; ++i) PumpUiMessages();  // the window's own paint after the snapshot
  return n;
}

TEST_F(GtkBackendGui, MovedPixelsAndTheColumnsDrawnAnewShowWhatAWholePaintShows) {
  AddResources("tests/platform/kit/fixtures_gtk");
  app_->RegisterFactory(TplSObjectFactory<SStripes>());
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  SHostWnd host(L"LAYOUT:gtk_scroll");
  ASSERT_TRUE(host.Create(nullptr, 200, 150, 0, 0));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return host.HasPainted(); }));
  auto* strip = host.GetRoot()->FindChildByName2<SStripes>(L"strip");
  ASSERT_NE(strip, nullptr);
  GtkWidget* widget = GTK_WIDGET(GetNativeToplevel(host.m_hWnd));
  const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(widget));
  const CRect rc = strip->GetClientRect();

  auto differing = [&] { return PixelsOffAWholePaint(other, xid, host, rc); };
  int draws = 0;
  const guint drawSignal = g_signal_lookup("draw", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(
      drawSignal, 0, +[](GSignalInvocationHint*, guint, const GValue*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return TRUE;
      }, &draws, nullptr);
  auto move = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      const int dx = 1 + i % 5;
      strip->offset += dx;
      ASSERT_TRUE(strip->ScrollPixels(rc, -dx));
      strip->InvalidateRect(CRect(rc.right - dx, rc.top, rc.right, rc.bottom));
      if (i % 3 != 2) PumpUiMessages();  // some moves wait for the next one
    }
    PumpUiMessages();
  };
  move(12);
  EXPECT_EQ(differing(), 0);
  EXPECT_EQ(draws, 0) << "GTK drew the changes";

  // Another window over the right part of the strip: the pixels under it
  // are not the X server's to copy.
  const CRect at = NativeRect(host.m_hWnd);
  const ::Window cover = XCreateSimpleWindow(other, DefaultRootWindow(other), at.left + 120, at.top, 200, 150, 0, 0, 0);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  XChangeWindowAttributes(other, cover, CWOverrideRedirect, &attrs);
  XMapRaised(other, cover);
  XSync(other, False);
  for (int i = 0; i < 10; ++i) PumpUiMessages();
  move(7);
  XDestroyWindow(other, cover);
  XSync(other, False);
  // The uncovered part is drawn once the X server's expose comes round.
  int left = -1;
  EXPECT_TRUE(PumpUntil([&] { return (left = differing()) == 0; })) << left << " pixels differ";

  // Drawn over: it cannot move.
  host.GetRoot()->FindChildByName(L"cover")->SetVisible(TRUE, TRUE);
  EXPECT_FALSE(strip->ScrollPixels(rc, -2));
  g_signal_remove_emission_hook(drawSignal, hook);
  host.DestroyWindow();
  XCloseDisplay(other);
}

// Two elements one above the other move their pixels together and each has
// its first column and its newest columns drawn anew, as the two waveforms
// do: the parts, each painted from the element that covers it, leave the
// window showing what a whole paint shows, what lies between them too.
TEST_F(GtkBackendGui, LinedUpPartsDrawnOneByOneShowWhatAWholePaintShows) {
  AddResources("tests/platform/kit/fixtures_gtk");
  app_->RegisterFactory(TplSObjectFactory<SStripes>());
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  SHostWnd host(L"LAYOUT:gtk_scroll_pair");
  ASSERT_TRUE(host.Create(nullptr, 200, 150, 0, 0));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return host.HasPainted(); }));
  auto* upper = host.GetRoot()->FindChildByName2<SStripes>(L"upper");
  auto* lower = host.GetRoot()->FindChildByName2<SStripes>(L"lower");
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(GetNativeToplevel(host.m_hWnd))));
  const CRect all = host.GetRoot()->GetClientRect();
  auto differing = [&] { return PixelsOffAWholePaint(other, xid, host, all); };
  for (int i = 0; i < 9; ++i) {
    const int dx = 1 + i % 4;
    for (SStripes* strip : {upper, lower}) {
      const CRect rc = strip->GetClientRect();
      strip->offset += dx;
      ASSERT_TRUE(strip->ScrollPixels(rc, -dx));
      strip->InvalidateRect(CRect(rc.left, rc.top, rc.left + 1, rc.bottom));
      strip->InvalidateRect(CRect(rc.right - dx, rc.top, rc.right, rc.bottom));
    }
    PumpUiMessages();
  }
  EXPECT_EQ(differing(), 0);
  host.DestroyWindow();
  XCloseDisplay(other);
}

// UpdateWindow puts what was invalidated on the display at once, without
// another turn of the loop.
TEST_F(GtkBackendGui, UpdateWindowPaintsWhatWaitsInTheSameTurn) {
  AddResources("tests/platform/kit/fixtures_gtk");
  app_->RegisterFactory(TplSObjectFactory<SStripes>());
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  SHostWnd host(L"LAYOUT:gtk_scroll");
  ASSERT_TRUE(host.Create(nullptr, 200, 150, 0, 0));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return host.HasPainted(); }));
  for (int i = 0; i < 5; ++i) PumpUiMessages();
  auto* strip = host.GetRoot()->FindChildByName2<SStripes>(L"strip");
  ASSERT_NE(strip, nullptr);
  const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(GetNativeToplevel(host.m_hWnd))));
  const CRect rc = strip->GetClientRect();
  auto pixel = [&](int x, int y) {
    gdk_display_sync(gdk_display_get_default());
    XImage* image = XGetImage(other, xid, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
    if (image) XDestroyImage(image);
    return p;
  };
  // A column that changes colour as the stripes move by three.
  const int x = rc.left + 1, y = rc.top + rc.Height() / 2;
  const unsigned long before = pixel(x, y);
  strip->offset += 3;
  strip->Invalidate();
  EXPECT_EQ(pixel(x, y), before) << "painted before it was asked";
  host.UpdateWindow();
  EXPECT_NE(pixel(x, y), before) << "not painted in this turn";
  host.DestroyWindow();
  XCloseDisplay(other);
}

// GTK's own input method (Ctrl+Shift+U, hex digits, space enters a
// character) composes into an edit: the composition shows in the edit and
// takes Backspace; space commits; a focus change resets the input method.
TEST_F(GtkBackendGui, InputMethodComposesIntoTheFocusedEdit) {
  AddResources("tests/platform/kit/fixtures_gtk");
  SHostWnd host(L"LAYOUT:gtk_edit");
  ASSERT_TRUE(host.Create(nullptr, 200, 150, 0, 0));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Mapped(host.m_hWnd); })) << "the window never appeared";
  auto* ed = host.FindChildByName2<SEdit>(L"ed");
  ed->SetFocus();
  ed->SetWindowText(L"x");
  XdoTool({"mousemove", "400", "250"});
  XdoTool({"key", "--window", "0", "ctrl+shift+u", "4", "f", "6", "1", "BackSpace", "0"});
  ASSERT_TRUE(PumpUntil([&] { return ed->GetCompositionText().Find(L"4f60") >= 0; }))
      << "composition: " << ed->GetCompositionText().ToUtf8();
  EXPECT_EQ(ed->GetWindowText(), L"x");
  EXPECT_EQ(host.GetImeCaretRect(), ed->GetCaretRect());
  XdoTool({"key", "--window", "0", "space"});
  ASSERT_TRUE(PumpUntil([&] { return ed->GetWindowText() == L"x你" && ed->GetCompositionText().IsEmpty(); }))
      << ed->GetWindowText().ToUtf8();

  // Half a character, then the focus moves on: dropped, and the input method
  // takes the next letters as text again.
  XdoTool({"key", "--window", "0", "ctrl+shift+u", "4", "f"});
  ASSERT_TRUE(PumpUntil([&] { return !ed->GetCompositionText().IsEmpty(); }));
  host.FindChildByName(L"btn")->SetFocusable(TRUE);
  host.FindChildByName(L"btn")->SetFocus();
  EXPECT_TRUE(ed->GetCompositionText().IsEmpty());
  ed->SetFocus();
  XdoTool({"key", "--window", "0", "a"});
  EXPECT_TRUE(PumpUntil([&] { return ed->GetWindowText() == L"x你a"; })) << ed->GetWindowText().ToUtf8();
  EXPECT_TRUE(ed->GetCompositionText().IsEmpty());
  host.DestroyWindow();
}

TEST_F(GtkBackendGui, ScreensAndDpiScale) {
  IWindowBackend* backend = app_->GetBackend();
  auto screens = backend->Screens();
  ASSERT_FALSE(screens.empty());
  GdkRectangle g;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &g);
  EXPECT_EQ(screens[0].Width(), g.width);
  auto areas = static_cast<GtkBackend*>(backend)->WorkAreas();
  ASSERT_EQ(areas.size(), screens.size());
  EXPECT_LE(areas[0].Width(), screens[0].Width());

  // Xft.dpi as the desktop sets it: 96 dpi is 100 %, 144 dpi 150 %, 120 dpi 125 %.
  GtkSettings* settings = gtk_settings_get_default();
  for (auto [dpi, scale] : {std::pair{96, 100}, {144, 150}, {120, 125}}) {
    g_object_set(settings, "gtk-xft-dpi", dpi * 1024, nullptr);
    EXPECT_EQ(backend->GetDpiScale(), scale) << dpi;
    EXPECT_EQ(GetWindowDpiScale(nullptr), scale);
  }
  g_object_set(settings, "gtk-xft-dpi", -1, nullptr);
  EXPECT_EQ(backend->GetDpiScale(), 100);
}

// A desktop scaling factor of 2 (GDK_SCALE=2) is taken over as 200 % DPI:
// GTK no longer doubles the windows, so a window of the kit's size at 200 %
// covers that many screen pixels, not twice as many.
TEST_F(GtkBackendGui, DesktopScaleFactorBecomesTheDpiScaleAndWindowsKeepTheirSize) {
  GdkDisplay* display = gdk_display_get_default();
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-xft-dpi", 96 * 1024, nullptr);
  gdk_x11_display_set_window_scale(display, 2);
  ASSERT_EQ(gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, 0)), 2);
  GtkBackend::TakeOverWindowScale();
  EXPECT_EQ(gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, 0)), 1);
  EXPECT_EQ(app_->GetBackend()->GetDpiScale(), 200);

  InputHost host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr, 100, 80, 480, 184));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Mapped(host.m_hWnd); })) << "the window never appeared";
  EXPECT_TRUE(PumpUntil([&] { return NativeRect(host.m_hWnd) == CRect(100, 80, 580, 264); }))
      << NativeRect(host.m_hWnd).Width() << "x" << NativeRect(host.m_hWnd).Height();
  host.DestroyWindow();
  g_object_set(settings, "gtk-xft-dpi", -1, nullptr);
}

}  // namespace
