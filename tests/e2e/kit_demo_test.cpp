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
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"

namespace {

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
  Demo() {
    gchar* argv[] = {const_cast<gchar*>(KIT_DEMO), const_cast<gchar*>(KIT_DEMO_FIXTURES), nullptr};
    started_ = g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_,
                                        &in_, &out_, nullptr, nullptr);
  }
  ~Demo() {
    if (!started_) return;
    if (in_ >= 0) close(in_);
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
  bool started() const { return started_; }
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
  bool started_ = false, exited_ = false;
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
    Screenshot before(tmp / "before.png");
    ASSERT_TRUE(before.ok()) << "import (ImageMagick) could not take a screenshot";
    EXPECT_TRUE(Near(before.At(x + 5, y + 150), 255, 0, 0)) << before.At(x + 5, y + 150);     // the window
    EXPECT_TRUE(Near(before.At(x + 170, y + 50), 0, 0, 255)) << before.At(x + 170, y + 50);   // the flag
    EXPECT_TRUE(Near(before.At(x + 230, y + 150), 255, 255, 0)) << before.At(x + 230, y + 150);  // pop-up above
  }

  bool clicked = false;
  RunTool({"xdotool", "mousemove", std::to_string(bx), std::to_string(by), "click", "1"}, &clicked);
  ASSERT_TRUE(clicked) << "xdotool failed";
  EXPECT_EQ(demo.ReadLine(), "clicked");

  Rgb flag;
  for (int i = 0; i < 100; ++i) {  // the repaint follows the click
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

}  // namespace
