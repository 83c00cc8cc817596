// The web engine (WebKitGTK) against pages of local servers on 127.0.0.1,
// with a caller that lets every web address through: whatever a page does,
// nothing is downloaded, no local file is opened, a new window is no
// privileged load, and the page's storage is the user's alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/utf8_text.h"
#include "platform/os/win_types.h"
#include "platform/webview/wke.h"
#include "tests/support/http/local_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"

namespace fs = std::filesystem;

namespace {

// What the engine told about one view.
struct Reports {
  int finished = 0, failed = 0;
  std::vector<std::string> newWindows;  // what pages asked to open
  std::vector<std::string> asked;       // navigations put to the caller
  bool sendNewWindowsHere = false;
};

class WebViewPolicyGui : public testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<testsupport::IsolatedEnvironment>();
    const char* cache = std::getenv("XDG_CACHE_HOME");
    savedCache_ = cache ? cache : "";
    hadCache_ = cache != nullptr;
    setenv("XDG_CACHE_HOME", (env_->root().path() / "cache").c_str(), 1);
    REQUIRE_TEST_DISPLAY();
    static const bool gtk = [] {
      gdk_set_allowed_backends("x11");
      return gtk_init_check(nullptr, nullptr);
    }();
    ASSERT_TRUE(gtk) << "GTK could not open the display";
    ASSERT_TRUE(wkeInitializeEx(nullptr));
    m_view = wkeCreateWebView();
    ASSERT_NE(m_view, nullptr);
    wkeResize(m_view, 400, 300);
    wkeSetNavigationToNewWindowEnable(m_view, false);
    wkeOnLoadingFinish(m_view, [](wkeWebView, void* p, wkeString, wkeLoadingResult, wkeString) {
      ++static_cast<Reports*>(p)->finished;
    }, &reports_);
    wkeOnLoadUrlFail(m_view, [](wkeWebView, void* p, const char*, void*) { ++static_cast<Reports*>(p)->failed; },
                     &reports_);
    wkeOnCreateView(m_view, [](wkeWebView view, void* p, int, wkeString url, const void*) -> wkeWebView {
      auto* r = static_cast<Reports*>(p);
      r->newWindows.push_back(WideToUtf8Lenient(wkeToStringW(url)));
      return r->sendNewWindowsHere ? view : nullptr;
    }, &reports_);
    wkeOnNavigation(m_view, [](wkeWebView, void* p, wkeNavigationType, wkeString url) {
      static_cast<Reports*>(p)->asked.push_back(WideToUtf8Lenient(wkeToStringW(url)));
      return true;  // this caller lets every web address through
    }, &reports_);
  }
  void TearDown() override {
    if (m_view) wkeDestroyWebView(m_view);
    wkeShutdown();
    Pump(0);
    if (hadCache_) setenv("XDG_CACHE_HOME", savedCache_.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    env_.reset();
  }
  static void Pump(int ms) { PumpUntil([] { return false; }, ms); }
  static bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < limit);
    return done();
  }
  // Loads a page as the program would; false when the engine's web process
  // cannot run here.
  bool Load(const std::string& url) {
    const int before = reports_.finished + reports_.failed;
    wkeLoadURLW(m_view, Utf8ToWideLenient(url).c_str());
    return PumpUntil([&] { return reports_.finished + reports_.failed > before; });
  }
  void Click(int x, int y) {
    wkeFireMouseEvent(m_view, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    wkeFireMouseEvent(m_view, WM_LBUTTONUP, x, y, 0);
  }
  // Every file under `folder`, with its bytes.
  static std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file()) files[it->path().string()] = testsupport::ReadFileBytes(it->path());
    return files;
  }

  std::unique_ptr<testsupport::IsolatedEnvironment> env_;
  std::string savedCache_;
  bool hadCache_ = false;
  wkeWebView m_view = nullptr;
  Reports reports_;
};

#define REQUIRE_WEB_PROCESS(page)                                                          \
  do {                                                                                     \
    if (!Load(page)) GTEST_SKIP() << "the web engine's page process did not start here"; \
  } while (0)

TEST_F(WebViewPolicyGui, NothingIsDownloadedAndAFileOfTheSameNameIsKept) {
  const fs::path home = env_->home();
  fs::create_directories(home / "Downloads");
  testsupport::WriteFileBytes(home / "notes.txt", "mine");
  testsupport::WriteFileBytes(home / "Downloads" / "notes.txt", "mine too");
  const auto before = Files(home);
  LocalHttpServer server([](const HttpTestRequest& request) {
    HttpTestResponse response;
    if (request.target == "/page.html") {
      response.body = "<a id=d href='/notes.txt' style='display:block;width:400px;height:300px'>notes</a>";
      response.headers = {{"Content-Type", "text/html"}};
    } else if (request.target == "/notes.txt") {
      response.body = "their notes";
      response.headers = {{"Content-Disposition", "attachment; filename=\"notes.txt\""}};
    } else {
      response.body = std::string(4096, '\x01');
      response.headers = {{"Content-Type", "application/octet-stream"}};
    }
    return response;
  });
  REQUIRE_WEB_PROCESS(server.Url("/page.html"));
  ASSERT_EQ(reports_.finished, 1);

  // The program's own loads of a download fail; a page's link to one goes nowhere.
  EXPECT_TRUE(Load(server.Url("/notes.txt")));
  EXPECT_TRUE(Load(server.Url("/tool.bin")));
  EXPECT_EQ(reports_.failed, 2);
  EXPECT_TRUE(Load(server.Url("/page.html")));
  Click(100, 100);
  ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() >= 5; }, 10000));
  Pump(1500);
  EXPECT_EQ(Files(home), before);
  EXPECT_EQ(server.Requests().size(), 5u);
}

TEST_F(WebViewPolicyGui, AWebPageOpensNoLocalFileAndItsNewWindowIsNoPrivilegedLoad) {
  testsupport::TempDir local;
  const fs::path secret = local / "secret.html";
  const std::string secretUrl = "file://" + secret.string();
  // A click on the page opens a window (a click lets a page open one).
  auto opener = [](const std::string& url) {
    return "<div onclick=\"window.open('" + url + "')\" style='width:400px;height:300px'>x</div>";
  };
  std::string windowUrl;
  LocalHttpServer server([&](const HttpTestRequest& request) {
    HttpTestResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    if (request.target == "/move.html") response.body = "<script>location.href='" + secretUrl + "'</script>";
    if (request.target == "/file-window.html") response.body = opener(secretUrl);
    if (request.target == "/web-window.html") response.body = opener(windowUrl);
    if (request.target == "/window.html") response.body = "<p>a window's page</p>";
    return response;
  });
  windowUrl = server.Url("/window.html");
  // A local page that tells the server when its script runs.
  testsupport::WriteFileBytes(secret, "<script>fetch('" + server.Url("/ran") + "')</script>");
  REQUIRE_WEB_PROCESS(server.Url("/ready.html"));
  reports_.sendNewWindowsHere = true;  // as the engine's first caller did

  // A script's move to a local file; a new window on one; a new window on a
  // web page.
  EXPECT_TRUE(Load(server.Url("/move.html")));
  Pump(1000);
  EXPECT_TRUE(Load(server.Url("/file-window.html")));
  Click(100, 100);
  ASSERT_TRUE(PumpUntil([&] { return reports_.newWindows.size() == 1; }, 10000));
  Pump(1000);
  EXPECT_TRUE(Load(server.Url("/web-window.html")));
  Click(100, 100);
  ASSERT_TRUE(PumpUntil([&] { return reports_.newWindows.size() == 2; }, 10000));
  // The web page comes as the page's own navigation, put to the caller first.
  ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() >= 5; }, 10000));
  Pump(1000);

  EXPECT_EQ(reports_.newWindows, (std::vector<std::string>{secretUrl, windowUrl}));
  EXPECT_EQ(reports_.asked, std::vector<std::string>{windowUrl});
  std::vector<std::string> targets;
  for (const auto& request : server.Requests()) targets.push_back(request.target);
  // The local file's script never ran.
  EXPECT_EQ(targets, (std::vector<std::string>{"/ready.html", "/move.html", "/file-window.html", "/web-window.html",
                                               "/window.html"}));
}

TEST_F(WebViewPolicyGui, CookiesAndStorageAreTheUsersAlone) {
  const fs::path data = env_->root().path() / "data" / "RIRirurOdadudez";
  const std::wstring cookie = (data / "cookie.dat").wstring();
  wkeDestroyWebView(m_view);
  m_view = wkeCreateWebView();
  wkeSetCookieJarFullPath(m_view, cookie.c_str());
  wkeSetLocalStorageFullPath(m_view, cookie.c_str());
  wkeOnLoadingFinish(m_view, [](wkeWebView, void* p, wkeString, wkeLoadingResult, wkeString) {
    ++static_cast<Reports*>(p)->finished;
  }, &reports_);
  LocalHttpServer server([](const HttpTestRequest&) {
    HttpTestResponse response;
    response.headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "id=42; Max-Age=3600"}};
    response.body = "<script>localStorage.setItem('k','v')</script>";
    return response;
  });
  REQUIRE_WEB_PROCESS(server.Url("/"));
  const fs::path folder = data / "cookie.dat.storage";
  const fs::path jar = folder / "cookies.sqlite";
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(jar) && fs::file_size(jar) > 0; }, 15000));
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(lstat(jar.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The page's local storage too, once its load has finished.
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(folder / "localstorage"); }, 15000));
  EXPECT_TRUE(Load(server.Url("/again")));
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << entry.path();
  }
  EXPECT_FALSE(fs::exists(data / "cookie.dat"));  // nothing beside the private folder
}

}  // namespace
