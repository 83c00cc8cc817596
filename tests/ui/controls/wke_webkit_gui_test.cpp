// The web view control with the real engine (WebKitGTK) on an X display:
// a page loads and paints, a missing file fails, and a server that never
// answers is stopped by the time-out.
#include <arpa/inet.h>
#include <cairo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/window_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"
#include "tests/ui/controls/ui_fixture.h"
#include "tests/ui/controls/web_host.h"
#include "ui/controls/wke_webkit.h"

namespace {

using namespace SOUI;

// Drives one control from the webview layout and records what it reports on two channels: load
// results reach the host window's results list, while notifications land in codes_ through the
// event handler. SetUp has to keep its order, because the display back-end, the window class and
// the engine must all be in place before the host creates its layout and the control asks for a
// view.
class WkeWebkitGui : public UiControlsTest {
 protected:
  void SetUp() override {
    // The engine keeps cookies, storage and caches under the user's folders.
    env_ = std::make_unique<testsupport::IsolatedEnvironment>();
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Copied into a string because setenv may invalidate the pointer getenv returned. An empty
    // optional means the variable was unset, which TearDown tells apart from a variable set to
    // nothing.
    savedCache_ = cache ? std::optional<std::string>(cache) : std::nullopt;
    // Set before WkeEngineStart, so the engine finds the private folder when it first looks for
    // its cache.
    setenv("XDG_CACHE_HOME", (env_->root().path() / "cache").c_str(), 1);
    REQUIRE_TEST_DISPLAY();
    UiControlsTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseDisplayBackend());
    app_->GetObjectFactoryMgr().RegisterWindowClass<SWkeWebkit>();
    ASSERT_EQ(WkeEngineStart(), 1);
    host_ = std::make_unique<WebHost>(L"LAYOUT:webview/wnd_webview");
    ASSERT_TRUE(host_->Create(nullptr));
    host_->ShowWindow(SW_SHOW);
    host_->UpdateLayoutNow();
    web_ = host_->FindChildByName2<SWkeWebkit>(L"wke_test");
    ASSERT_NE(web_, nullptr);
    ASSERT_NE(web_->GetWebView(), nullptr);
    // codes_ takes the code of each notification, but the address is kept only from a URL change,
    // so a later notification of another kind cannot overwrite it.
    web_->GetEventSet()->subscribeEvent<EventWkeNotify>([this](EventArgs* e) {
      auto* n = static_cast<EventWkeNotify*>(e);
      codes_.push_back(n->nCode);
      if (n->nCode == WKE_NOTIFY_URL_CHANGED) lastUrl_ = n->strUrl;
      return true;
    });
  }
  // Runs even when SetUp stopped early, hence the test of host_. The window goes before the engine
  // shuts down because its control still holds an engine view.
  void TearDown() override {
    if (host_) host_->DestroyWindow();
    host_.reset();
    WkeEngineShutdown();
    UiControlsTest::TearDown();
    if (savedCache_) setenv("XDG_CACHE_HOME", savedCache_->c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    env_.reset();
  }
  // Gives false when the time runs out first. Called with a condition that is false throughout, it
  // serves as a plain wait that keeps events flowing.
  static bool PumpUntil(const std::function<bool()>& done, int seconds = 20) {
    return PumpUiUntil(done, std::chrono::seconds(seconds));
  }
  // Loads a small page of the program's own; false when the engine's web
  // process cannot run here.
  bool EngineRuns() {
    const auto page = env_->root().path() / "green.html";
    // With no body margin the page is exactly 500 pixels high, the figure the size test relies on.
    testsupport::WriteFileBytes(page, "<body style='margin:0;background:#00ff00'><div style='height:500px'></div></body>");
    web_->SetAttribute(L"url", (L"file://" + page.wstring()).c_str());
    // Any result will do, a failure included, so the caller still has to check which one came. The
    // result stays in the host's list, and tests that load a second page clear it first.
    return PumpUntil([&] { return !host_->results.empty(); });
  }
  std::unique_ptr<testsupport::IsolatedEnvironment> env_;
  std::optional<std::string> savedCache_;
  std::unique_ptr<WebHost> host_;
  SWkeWebkit* web_ = nullptr;
  std::vector<int> codes_;
  SStringW lastUrl_;
};

// A macro and not a function, since GTEST_SKIP returns from the function it stands in and must
// therefore expand in the test body itself.
#define REQUIRE_WEB_PROCESS()                                                          \
  do {                                                                                 \
    if (!EngineRuns()) GTEST_SKIP() << "the web engine's page process did not start here"; \
  } while (0)

TEST_F(WkeWebkitGui, APageLoadsPaintsAndReportsItsSize) {
  REQUIRE_WEB_PROCESS();
  EXPECT_EQ(host_->results, std::vector<int>{WKE_LOAD_SUCCEEDED});
  EXPECT_NE(std::find(codes_.begin(), codes_.end(), WKE_NOTIFY_LOAD_SUCCEEDED), codes_.end());
  const int scale = GetWkeScreenScale();
  // The control reports sizes as they would be at a scale of 100: at 100 the expected height is
  // 500, at 150 it is 500 * 100 / 150 = 333. Polled because the height may settle after the load
  // result.
  ASSERT_TRUE(PumpUntil([&] { return web_->GetContentSize().cy == 500 * 100 / scale; }, 10))
      << web_->GetContentSize().cy;
  // The page's green is painted inside the control, outside it stays white.
  std::vector<std::uint32_t> px;
  // Paints the host into a fresh 400 by 200 image on each round, as the page's first paint can
  // come later than its load result. The two samples lie on row 70, at column 110 inside the
  // control and column 300 outside it.
  ASSERT_TRUE(PumpUntil([&] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200);
    IRenderTarget* rt = new IRenderTarget(s);
    host_->PaintTo(rt, CRect(0, 0, 400, 200));
    rt->Release();
    cairo_surface_flush(s);
    const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s));
    // Cairo gives the stride in bytes. Divided by the four bytes of a pixel it becomes a row step
    // for the 32-bit pointer.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    px = {data[70 * stride + 110], data[70 * stride + 300]};
    cairo_surface_destroy(s);
    return px[0] == 0xFF00FF00u;
  }, 10)) << std::hex << px[0];
  EXPECT_EQ(px[1], 0xFFFFFFFFu);
}

// The control is made without a url: nothing loads and nothing is reported,
// so the first page's report is its own.
TEST_F(WkeWebkitGui, AViewWithoutAUrlReportsNoLoad) {
  PumpUntil([] { return false; }, 1);
  EXPECT_TRUE(host_->results.empty());
  REQUIRE_WEB_PROCESS();
  EXPECT_EQ(host_->results, std::vector<int>{WKE_LOAD_SUCCEEDED});
}

TEST_F(WkeWebkitGui, AMissingFileFails) {
  REQUIRE_WEB_PROCESS();
  // Drops the success that the green page left behind, so that the exact comparisons below see
  // only the missing file's load.
  host_->results.clear();
  codes_.clear();
  testsupport::TempDir tmp;
  const std::wstring url = L"file://" + (tmp.path() / "no_such_page.html").wstring();
  web_->SetAttribute(L"url", url.c_str());
  ASSERT_TRUE(PumpUntil([&] { return !host_->results.empty(); }));
  PumpUntil([] { return false; }, 1);  // and nothing more comes
  EXPECT_EQ(host_->results, std::vector<int>{WKE_LOAD_FAILED});
  EXPECT_EQ(std::count(codes_.begin(), codes_.end(), WKE_NOTIFY_LOAD_FAILED), 1);
  EXPECT_EQ(std::count(codes_.begin(), codes_.end(), WKE_NOTIFY_LOAD_SUCCEEDED), 0);
}

TEST_F(WkeWebkitGui, AServerThatNeverAnswersIsStoppedByTheTimeOut) {
  REQUIRE_WEB_PROCESS();
  host_->results.clear();
  codes_.clear();
  // The kernel accepts the connection into the backlog; nobody ever answers.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  // The port was left at zero, so bind picked a free one. It is read back here to build the
  // address.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::wstring site = L"https://127.0.0.1:" + std::to_wstring(ntohs(addr.sin_port));
  // The site is needed only while the url is being set, which is when the address is checked. The
  // load goes on after the site is emptied again.
  SetWkeTrustedSite(site);
  web_->SetAttribute(L"url", (site + L"/ad").c_str());
  SetWkeTrustedSite(L"");
  EXPECT_TRUE(web_->IsCounting());
  PumpUntil([] { return false; }, 1);  // the request goes out and waits
  EXPECT_TRUE(host_->results.empty());
  // Moves the driver's clock and not real time: 31000 ms is 3100 ticks of 10 ms, the count at
  // which the control gives up.
  driver_->AdvanceTime(31000);
  EXPECT_FALSE(web_->IsCounting());
  // Time-out only: the stopped load's own report is swallowed.
  PumpUntil([] { return false; }, 2);
  EXPECT_EQ(host_->results, std::vector<int>{WKE_LOAD_TIMEOUT});
  EXPECT_NE(std::find(codes_.begin(), codes_.end(), WKE_NOTIFY_TIMEOUT), codes_.end());
  EXPECT_EQ(std::find(codes_.begin(), codes_.end(), WKE_NOTIFY_LOAD_FAILED), codes_.end());
  close(fd);
}

TEST_F(WkeWebkitGui, ClicksAndTypingReachThePage) {
  REQUIRE_WEB_PROCESS();
  testsupport::TempDir tmp;
  const auto page = tmp.path() / "form.html";
  FILE* f = std::fopen(page.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The page copies its input into the address fragment on each change, which turns typed text
  // into a URL notification that the test can read from lastUrl_.
  std::fputs("<body style='margin:0'><input id='i' style='position:absolute;left:0;top:0;width:180px;height:40px'"
             " oninput='location.hash=this.value'></body>", f);
  std::fclose(f);
  host_->results.clear();
  web_->SetAttribute(L"url", (L"file://" + page.wstring()).c_str());
  ASSERT_TRUE(PumpUntil([&] { return !host_->results.empty(); }));
  ASSERT_EQ(host_->results, std::vector<int>{WKE_LOAD_SUCCEEDED});
  const CRect rc = web_->GetClientRect();
  // Twenty pixels in from the corner falls well inside the 180 by 40 input placed at the page's
  // origin.
  ASSERT_TRUE(driver_->ClickAt(host_.get(), CPoint(rc.left + 20, rc.top + 20)));
  EXPECT_TRUE(web_->IsFocused());
  PumpUntil([] { return false; }, 1);  // the click reaches the page
  driver_->TypeText(L"wke_test", L"ad");
  // Compares only the last three characters because the fragment follows the page's whole file
  // address. It may pass through #a before it becomes #ad.
  EXPECT_TRUE(PumpUntil([&] { return lastUrl_.Right(3) == L"#ad"; }, 10)) << lastUrl_.c_str();
}

}  // namespace
