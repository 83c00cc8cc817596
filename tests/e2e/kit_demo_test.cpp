// The kit on a real X server: the demo window appears at its size, a click
// sent by xdotool reaches its button, and a screenshot of the screen shows
// the click's effect and the topmost pop-up above the window.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"
#include "tests/support/wayland_compositor.h"


namespace {

// What the screen must come to show, waited for this long: a loaded machine
// is slow to paint and composite, never this slow.
constexpr auto kPatience = std::chrono::seconds(60);

struct Rgb {
  int r = -1, g = -1, b = -1;
};

bool Near(const Rgb& c, int r, int g, int b) {
  return std::abs(c.r - r) <= 8 && std::abs(c.g - g) <= 8 && std::abs(c.b - b) <= 8;
}

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Runs a tool; its standard output, and whether it succeeded.
std::string RunTool(std::vector<std::string> args, bool* ok = nullptr) {
  if (ok) *ok = false;
  std::vector<gchar*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = -1;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, &status, nullptr))
    return {};
  std::string text = out ? out : "";
  g_free(out);
  if (ok) *ok = status == 0;
  return status == 0 ? text : std::string();
}

class Screenshot {
 public:
  explicit Screenshot(const std::filesystem::path& png) {
    bool ok = false;
    RunTool({"import", "-window", "root", png.string()}, &ok);
    if (!ok) return;
    pixbuf_ = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  }
  ~Screenshot() {
    if (pixbuf_) g_object_unref(pixbuf_);
  }
  bool ok() const { return pixbuf_ != nullptr; }
  Rgb At(int x, int y) const {
    if (!pixbuf_ || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf_) || y >= gdk_pixbuf_get_height(pixbuf_))
      return {};
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
                      x * gdk_pixbuf_get_n_channels(pixbuf_);
    return {p[0], p[1], p[2]};
  }

 private:
  GdkPixbuf* pixbuf_ = nullptr;
};

class Demo {
 public:
  // In this environment, or with `env` ("NAME=value" each) in its place; its
  // standard error goes to `errLog` when one is given.
  explicit Demo(const std::vector<std::string>* env = nullptr, const std::string& errLog = {}) {
    gchar* argv[] = {const_cast<gchar*>(KIT_DEMO), const_cast<gchar*>(KIT_DEMO_FIXTURES), nullptr};
    std::vector<gchar*> envp;
    if (env) {
      for (const std::string& v : *env) envp.push_back(const_cast<gchar*>(v.c_str()));
      envp.push_back(nullptr);
    }
    int err = -1;
    m_started = g_spawn_async_with_pipes(nullptr, argv, env ? envp.data() : nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                        nullptr, &pid_, &in_, &out_, errLog.empty() ? nullptr : &err, nullptr);
    if (err >= 0) {  // copied into the file by a thread of its own until the demo ends
      errThread_ = std::thread([err, errLog] {
        FILE* f = std::fopen(errLog.c_str(), "w");
        char buf[512];
        ssize_t n;
        while ((n = read(err, buf, sizeof buf)) > 0)
          if (f) std::fwrite(buf, 1, static_cast<size_t>(n), f);
        if (f) std::fclose(f);
        close(err);
      });
    }
  }
  // A command line for the demo ("minimise", "front"); true once it answered.
  bool Tell(const std::string& line) {
    const std::string text = line + "\n";
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    return ReadLine() == "done";
  }
  ~Demo() {
    if (!m_started) return;
    if (in_ >= 0) close(in_);
    struct Join {
      std::thread& t;
      ~Join() {
        if (t.joinable()) t.join();
      }
    } join{errThread_};
    if (out_ >= 0) close(out_);
    if (!exited_) {
      for (int i = 0; i < 200 && waitpid(pid_, &status_, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      if (waitpid(pid_, &status_, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
      }
    }
  }
  bool started() const { return m_started; }
  // The next line the demo prints, or "" after a generous wait.
  std::string ReadLine() {
    std::string line;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return {};
  }
  // Closes its input, which ends it; its exit code.
  int Finish() {
    close(in_);
    in_ = -1;
    waitpid(pid_, &status_, 0);
    exited_ = true;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  bool m_started = false, exited_ = false;
  std::thread errThread_;
  GPid pid_ = 0;
  int in_ = -1, out_ = -1, status_ = 0;
};

TEST(KitDemoGui, ClickReachesTheButtonAndTheScreenShowsItsEffect) {
  REQUIRE_TEST_DISPLAY();
  testsupport::TempDir tmp;
  Demo demo;
  ASSERT_TRUE(demo.started());
  std::string ready = demo.ReadLine();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "the demo did not come up: '" << ready << "'";
  std::istringstream in(ready.substr(6));
  int x, y, w, h, bx, by;
  in >> x >> y >> w >> h >> bx >> by;
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 160);

  // The X server's own view of the window.
  std::string id = RunTool({"xdotool", "search", "--name", "^Kit demo$"});
  ASSERT_FALSE(id.empty()) << "no window named 'Kit demo' on the display";
  id = id.substr(0, id.find('\n'));
  std::string geometry = RunTool({"xdotool", "getwindowgeometry", id});
  EXPECT_NE(geometry.find("Geometry: 240x160"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Position: 100,100"), std::string::npos) << geometry;

  {
    // "ready" comes once the windows are mapped; their first pictures follow.
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    auto before = std::make_unique<Screenshot>(tmp / "before.png");
    auto painted = [&] {
      return Near(before->At(x + 5, y + 150), 255, 0, 0) && Near(before->At(x + 230, y + 150), 255, 255, 0);
    };
    while (before->ok() && !painted() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      before = std::make_unique<Screenshot>(tmp / "before.png");
    }
    Screenshot& shot = *before;
    ASSERT_TRUE(shot.ok()) << "import (ImageMagick) could not take a screenshot";
    EXPECT_TRUE(Near(shot.At(x + 5, y + 150), 255, 0, 0)) << shot.At(x + 5, y + 150);     // the window
    EXPECT_TRUE(Near(shot.At(x + 170, y + 50), 0, 0, 255)) << shot.At(x + 170, y + 50);   // the flag
    EXPECT_TRUE(Near(shot.At(x + 230, y + 150), 255, 255, 0)) << shot.At(x + 230, y + 150);  // pop-up above
  }

  bool clicked = false;
  RunTool({"xdotool", "mousemove", std::to_string(bx), std::to_string(by), "click", "1"}, &clicked);
  ASSERT_TRUE(clicked) << "xdotool failed";
  EXPECT_EQ(demo.ReadLine(), "clicked");

  Rgb flag;
  for (const auto limit = std::chrono::steady_clock::now() + kPatience;
       std::chrono::steady_clock::now() < limit;) {  // the repaint follows the click
    Screenshot after(tmp / "after.png");
    flag = after.At(x + 170, y + 50);
    if (Near(flag, 0, 255, 0)) {
      EXPECT_TRUE(Near(after.At(x + 230, y + 150), 255, 255, 0)) << "the topmost pop-up went under the window";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(Near(flag, 0, 255, 0)) << "the flag did not turn green: " << flag;
  EXPECT_EQ(demo.Finish(), 0);
}


// The compositor's screen, or null; the caller frees it.
GdkPixbuf* Shot(const testsupport::WestonCompositor& weston) {
  const std::filesystem::path png = weston.Screenshot();
  return png.empty() ? nullptr : gdk_pixbuf_new_from_file(png.c_str(), nullptr);
}

Rgb PixelAt(GdkPixbuf* pb, int x, int y) {
  if (!pb || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pb) || y >= gdk_pixbuf_get_height(pb)) return {};
  const guchar* p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * gdk_pixbuf_get_n_channels(pb);
  return {p[0], p[1], p[2]};
}

// The compositor's screens until one shows what `wanted` looks for, for at
// most kPatience: that one, or the last one taken (null when none could be).
// The caller frees it.
GdkPixbuf* ShotUntil(const testsupport::WestonCompositor& weston, const std::function<bool(GdkPixbuf*)>& wanted) {
  const auto limit = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    GdkPixbuf* shot = Shot(weston);
    if (!shot || wanted(shot) || std::chrono::steady_clock::now() > limit) return shot;
    g_object_unref(shot);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The top left corner of the first pixel run of exactly this colour, scanning
// rows from the top; (-1, -1) when the screen has none.
std::pair<int, int> FindColour(GdkPixbuf* pb, int r, int g, int b) {
  for (int y = 0; pb && y < gdk_pixbuf_get_height(pb); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x)
      if (Near(PixelAt(pb, x, y), r, g, b)) return {x, y};
  return {-1, -1};
}

// On Wayland alone the pop-up and the shade lie where the kit put them from
// their owner's corner, wherever the compositor put the owner; the main
// window comes back from minimised when brought to the front; and nothing
// complains on standard error.
TEST(KitDemoWaylandGui, PopUpsLieOnTheirOwnerAndAMinimisedWindowComesBack) {
  testsupport::WestonCompositor weston;
  REQUIRE_WESTON(weston);
  testsupport::TempDir tmp;
  const std::vector<std::string> env = weston.Environment(false);
  const std::string errLog = (tmp.path() / "stderr").string();
  {
    Demo demo(&env, errLog);
    ASSERT_TRUE(demo.started());
    const std::string ready = demo.ReadLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "the demo did not come up on Wayland: '" << ready << "'";
    GdkPixbuf* shot = ShotUntil(weston, [](GdkPixbuf* pb) {  // until drawn and composited
      return FindColour(pb, 255, 0, 0).first >= 0 && FindColour(pb, 0, 255, 255).first >= 0 &&
             FindColour(pb, 255, 255, 0).first >= 0;
    });
    ASSERT_NE(shot, nullptr) << "weston-screenshooter could not read the screen";
    const auto [mx, my] = FindColour(shot, 255, 0, 0);  // the main window's top left
    ASSERT_GE(mx, 0) << "the main window is not on the screen";
    // The pop-up over the lower right corner (200, 130 from the window's
    // corner), the shade over the bottom's middle (100, 120).
    EXPECT_TRUE(Near(PixelAt(shot, mx + 230, my + 150), 255, 255, 0)) << PixelAt(shot, mx + 230, my + 150);
    EXPECT_TRUE(Near(PixelAt(shot, mx + 205, my + 135), 255, 255, 0)) << PixelAt(shot, mx + 205, my + 135);
    EXPECT_TRUE(Near(PixelAt(shot, mx + 195, my + 135), 255, 0, 0)) << PixelAt(shot, mx + 195, my + 135);
    EXPECT_TRUE(Near(PixelAt(shot, mx + 140, my + 140), 0, 255, 255)) << PixelAt(shot, mx + 140, my + 140);
    EXPECT_TRUE(Near(PixelAt(shot, mx + 140, my + 115), 255, 0, 0)) << PixelAt(shot, mx + 140, my + 115);
    g_object_unref(shot);

    ASSERT_TRUE(demo.Tell("minimise"));
    shot = ShotUntil(weston, [](GdkPixbuf* pb) { return FindColour(pb, 255, 0, 0).first == -1; });
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(FindColour(shot, 255, 0, 0).first, -1) << "the main window did not go";
    g_object_unref(shot);

    ASSERT_TRUE(demo.Tell("front"));  // as a second start does
    shot = ShotUntil(weston, [](GdkPixbuf* pb) { return FindColour(pb, 255, 0, 0).first >= 0; });
    const bool back = shot && FindColour(shot, 255, 0, 0).first >= 0;
    if (shot) g_object_unref(shot);
    EXPECT_TRUE(back) << "the minimised window did not come back";
    EXPECT_EQ(demo.Finish(), 0);
  }
  // The headless compositor has no seat, and GTK's own start asks the
  // missing seat for its keyboard: that one line is the compositor's, not ours.
  std::string err;
  std::istringstream lines(testsupport::ReadFileBytes(errLog));
  for (std::string line; std::getline(lines, line);)
    if (line.find("gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed") == std::string::npos) err += line + "\n";
  EXPECT_EQ(err.find("Gtk-"), std::string::npos) << err;
  EXPECT_EQ(err.find("Gdk-"), std::string::npos) << err;
}

// Where both are there (XWayland beside Wayland), the kit runs on X11.
TEST(KitDemoWaylandGui, X11IsPreferredWhereBothDisplaysAreThere) {
  REQUIRE_TEST_DISPLAY();
  testsupport::WestonCompositor weston;
  REQUIRE_WESTON(weston);
  const std::vector<std::string> env = weston.Environment(true);
  Demo demo(&env);
  ASSERT_TRUE(demo.started());
  const std::string ready = demo.ReadLine();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "the demo did not come up: '" << ready << "'";
  std::string id = RunTool({"xdotool", "search", "--name", "^Kit demo$"});
  EXPECT_FALSE(id.empty()) << "the window is not on the X display";
  GdkPixbuf* shot = Shot(weston);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(FindColour(shot, 255, 0, 0).first, -1) << "the window went to the Wayland compositor";
  g_object_unref(shot);
  EXPECT_EQ(demo.Finish(), 0);
}

}  // namespace
