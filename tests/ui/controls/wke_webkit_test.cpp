// The web view control on the offscreen back-end: with no engine it stays
// empty; with a recording engine the load results, the time-out, the scale
// and the input forwarding follow the engine's reports.
#include "ui/controls/wke_webkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/kit/kit_cursor.h"
#include "platform/kit/win_api.h"
#include "platform/os/launcher.h"
#include "foundation/text_codec.h"
#include "tests/ui/controls/ui_fixture.h"
#include "tests/ui/controls/web_host.h"
#include "ui/controls/dlg_base_wnd.h"

namespace {

using namespace SOUI;

// A recording engine: one view at a time, reports fired by the test.
struct FakeEngine {
  // Nothing here dereferences this handle. It is only handed out, passed back and compared, so any
  // value that is not null will do.
  wkeWebViewImpl* view = reinterpret_cast<wkeWebViewImpl*>(0x1234);
  std::vector<std::wstring> loads;
  // Records shutdown, view destruction and handle setting in the order they happen, which lets a
  // test check the life of a view.
  std::vector<std::string> calls;
  int stops = 0;
  // The answer to wkeIsLoadingSucceeded. Finish() passes the same result argument each time, so
  // this flag is what makes a finished load count as good or failed.
  bool succeeded = true;
  int width = 0, height = 0;
  int contentWidth = 0, contentHeight = 0;
  int cursor = 0;
  bool handles = true;
  std::vector<std::vector<int>> mouse;  // message, x, y, flags
  // The control's callbacks, stored when it registers them. A test plays the engine by calling
  // them directly, which is possible only after a view has been opened.
  wkeLoadUrlFailCallback fail = nullptr;
  wkeLoadingFinishCallback finish = nullptr;
  wkePaintUpdatedCallback paint = nullptr;
  wkeURLChangedCallback urlChanged = nullptr;
  wkeNavigationCallback navigation = nullptr;
  wkeCreateViewCallback createView = nullptr;
  // Taken from the load-fail registration alone; the other registrations ignore theirs. The tests
  // hand this same value back with finish, paint and URL reports.
  void* param = nullptr;
  std::vector<std::string> missing;  // names the engine lacks
};
// The engine functions below are plain function pointers and cannot capture anything, so they
// reach the current test's record through this global. It must stay set until the engine has been
// shut down, because wkeShutdown writes to it.
FakeEngine* g_fake = nullptr;

// Passed to the control cast to wkeString. Only wkeToStringW looks inside, and it returns a
// pointer into text, so the object must live until the callback returns.
struct wkeStringImplFake {
  std::wstring text;
};

// Looks a name up as a library's symbol lookup would. The missing list is searched first, so a
// test can take away a function that the table has; a name in neither place also gives null.
void* Resolve(const char* name) {
  for (const auto& m : g_fake->missing)
    if (m == name) return nullptr;
  // Built once and shared by all tests, which works because the lambdas read g_fake when called
  // and not when the table is made. The unary plus turns each lambda into a function pointer that
  // can be cast to void*.
  static const std::map<std::string, void*> table = {
      {"wkeInitializeEx", reinterpret_cast<void*>(+[](const void*) { return true; })},
      {"wkeShutdown", reinterpret_cast<void*>(+[] { g_fake->calls.push_back("shutdown"); })},
      {"wkeCreateWebView", reinterpret_cast<void*>(+[]() -> wkeWebView { return g_fake->view; })},
      {"wkeDestroyWebView", reinterpret_cast<void*>(+[](wkeWebView) { g_fake->calls.push_back("destroy"); })},
      {"wkeSetHandle", reinterpret_cast<void*>(+[](wkeWebView, void*) { g_fake->calls.push_back("sethandle"); })},
      {"wkeLoadURLW", reinterpret_cast<void*>(+[](wkeWebView, const wchar_t* u) { g_fake->loads.push_back(u); })},
      {"wkeStopLoading", reinterpret_cast<void*>(+[](wkeWebView) {
         // Counted before the report, since the callback runs the control's code again while the
         // control is still inside its own stop call. That nesting is what the time-out test
         // exercises.
         ++g_fake->stops;
         // This engine reports the stopped load's end at once.
         if (g_fake->fail) g_fake->fail(g_fake->view, g_fake->param, "", nullptr);
       })},
      {"wkeIsLoadingSucceeded", reinterpret_cast<void*>(+[](wkeWebView) { return g_fake->succeeded; })},
      {"wkeOnLoadUrlFail", reinterpret_cast<void*>(+[](wkeWebView, wkeLoadUrlFailCallback cb, void* p) {
         g_fake->fail = cb;
         g_fake->param = p;
       })},
      {"wkeOnLoadingFinish",
       reinterpret_cast<void*>(+[](wkeWebView, wkeLoadingFinishCallback cb, void*) { g_fake->finish = cb; })},
      {"wkeOnPaintUpdated",
       reinterpret_cast<void*>(+[](wkeWebView, wkePaintUpdatedCallback cb, void*) { g_fake->paint = cb; })},
      {"wkeOnURLChanged",
       reinterpret_cast<void*>(+[](wkeWebView, wkeURLChangedCallback cb, void*) { g_fake->urlChanged = cb; })},
      {"wkeOnNavigation",
       reinterpret_cast<void*>(+[](wkeWebView, wkeNavigationCallback cb, void*) { g_fake->navigation = cb; })},
      {"wkeOnCreateView",
       reinterpret_cast<void*>(+[](wkeWebView, wkeCreateViewCallback cb, void*) { g_fake->createView = cb; })},
      {"wkeToStringW", reinterpret_cast<void*>(+[](wkeString s) {
         return reinterpret_cast<const wkeStringImplFake*>(s)->text.c_str();
       })},
      {"wkeResize", reinterpret_cast<void*>(+[](wkeWebView, int w, int h) {
         g_fake->width = w;
         g_fake->height = h;
       })},
      {"wkeContentsWidth", reinterpret_cast<void*>(+[](wkeWebView) { return g_fake->contentWidth; })},
      {"wkeContentsHeight", reinterpret_cast<void*>(+[](wkeWebView) { return g_fake->contentHeight; })},
      {"wkeFireMouseEvent", reinterpret_cast<void*>(+[](wkeWebView, unsigned m, int x, int y, unsigned f) {
         // Each event is appended, not only clicks, so tests read from the end of the list. A
         // press scaled to 30, 15 is stored as WM_LBUTTONDOWN, 30, 15, MK_LBUTTON.
         g_fake->mouse.push_back({static_cast<int>(m), x, y, static_cast<int>(f)});
         return g_fake->handles;
       })},
      {"wkeGetCursorInfoType", reinterpret_cast<void*>(+[](wkeWebView) { return g_fake->cursor; })},
  };
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

// SetUp leaves the engine off, so each test chooses: it calls WkeEngineStartWith(&Resolve) before
// Open() to get a view, or skips that call to see the control without one. As in the real-engine
// fixture, posted results are found in the host and notifications in codes_.
class WkeWebkitTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SWkeWebkit>();
    // Keeps message boxes off the screen and collects their captions. A function the engine lacks
    // is announced this way, with its name as the caption.
    SetMessageBoxHook([this](HWND, const wchar_t*, const wchar_t* caption, UINT) {
      notFound_.push_back(caption);
      return 1;
    });
    g_fake = &fake_;
    SetWkeTrustedSite(L"https://a.example");
  }
  // Undoes state shared by the whole process, so the next test starts afresh. The window goes
  // first, then the engine, and g_fake is cleared only after both, because destroying a view and
  // shutting down still write to it. The hook captures this fixture and must not outlive it.
  void TearDown() override {
    SetWkeTrustedSite(L"");
    if (host_) host_->DestroyWindow();
    host_.reset();
    WkeEngineShutdown();
    SetWkeScreenScale(100);
    SetMessageBoxHook(nullptr);
    g_fake = nullptr;
    UiControlsTest::TearDown();
  }
  // Creates the host and subscribes to the named control. The subscription comes after creation,
  // so notifications sent while the layout is built are not in codes_. When the control is not
  // found the expectation fails and null is returned, which callers must check before using it.
  SWkeWebkit* Open(const wchar_t* name = L"wke_test") {
    host_ = std::make_unique<WebHost>(L"LAYOUT:webview/wnd_webview");
    EXPECT_TRUE(host_->Create(nullptr));
    host_->ShowWindow(SW_SHOW);
    driver_->Pump();
    host_->UpdateLayoutNow();
    auto* web = host_->FindChildByName2<SWkeWebkit>(name);
    EXPECT_NE(web, nullptr);
    if (web)
      web->GetEventSet()->subscribeEvent<EventWkeNotify>([this](EventArgs* e) {
        auto* n = static_cast<EventWkeNotify*>(e);
        codes_.push_back(n->nCode);
        // Size and address are overwritten by each notification, whatever its kind, so they
        // describe the latest one only.
        m_lastContent = CSize(n->nContentWidth, n->nContentHeight);
        lastUrl_ = n->strUrl;
        return true;
      });
    return web;
  }
  // Says that loading ended. Whether that counts as success is then decided by fake_.succeeded,
  // while Fail() reports a failure whatever the flag says.
  void Finish() { fake_.finish(fake_.view, fake_.param, nullptr, WKE_LOADING_SUCCEEDED, nullptr); }
  void Fail() { fake_.fail(fake_.view, fake_.param, "", nullptr); }

  FakeEngine fake_;
  std::unique_ptr<WebHost> host_;
  std::vector<int> codes_;
  CSize m_lastContent;
  SStringW lastUrl_;
  std::vector<SStringW> notFound_;
};

TEST_F(WkeWebkitTest, WithoutTheEngineTheViewStaysEmptyAndPostsNothing) {
  EXPECT_EQ(WkeEngineStart(), 0);  // the offscreen back-end has no engine
  EXPECT_FALSE(WkeEngineStarted());
  // Without a lookup function there is no engine to start, and the call gives 0 just as the plain
  // start does.
  EXPECT_EQ(WkeEngineStartWith(nullptr), 0);
  SWkeWebkit* web = Open();
  ASSERT_NE(web, nullptr);
  web->SetAttribute(L"url", L"https://ads.example.invalid/strip");
  EXPECT_EQ(web->GetWebView(), nullptr);
  EXPECT_FALSE(web->IsFocusable());
  EXPECT_FALSE(web->IsCounting());
  // Goes past the 31000 ms limit, so a count that had been started by mistake would show up here
  // as a time-out result.
  driver_->AdvanceTime(32000);
  driver_->Pump();
  EXPECT_TRUE(host_->results.empty());
  EXPECT_TRUE(codes_.empty());
  EXPECT_EQ(web->GetContentSize(), CSize(0, 0));
  // Nothing is forwarded: a click is the plain window's.
  EXPECT_TRUE(driver_->Click(web));
  EXPECT_TRUE(fake_.mouse.empty());
  WkeEngineShutdown();  // never started: nothing to shut down
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(WkeWebkitTest, IdentityAttributesAndMissingEngineFunctions) {
  // Taken out although the table has no entry for it either, while wkeGetCaret is absent from the
  // table alone. Both ways of lacking a function must be announced, and wkeLoadURLW, which is
  // present, must not be.
  fake_.missing = {"wkeSetFocus"};
  ASSERT_EQ(WkeEngineStartWith(&Resolve), 1);
  // Every function the engine lacks is named once; none of them is called.
  EXPECT_NE(std::find(notFound_.begin(), notFound_.end(), SStringW(L"wkeSetFocus")), notFound_.end());
  EXPECT_NE(std::find(notFound_.begin(), notFound_.end(), SStringW(L"wkeGetCaret")), notFound_.end());
  EXPECT_EQ(std::find(notFound_.begin(), notFound_.end(), SStringW(L"wkeLoadURLW")), notFound_.end());
  SWkeWebkit* web = Open();
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->IsClass(L"wkeWebkit"));
  EXPECT_TRUE(web->IsClass(L"window"));
  EXPECT_EQ(web->OnGetDlgCode(), 0xFFFFu);
  EXPECT_TRUE(web->IsFocusable());
  EXPECT_EQ(web->GetWebView(), fake_.view);
  EXPECT_EQ(web->GetCorner(), 8);
  struct {
    const wchar_t* value;
    int corner;
  } corners[] = {{L"12", 12}, {L"0x10", 16}, {L"round", 0}, {L"", 0}};
  // Decimal and 0x-prefixed hexadecimal are both read, so 0x10 gives 16. Text that is no number
  // gives 0 and does not keep the corner set before it.
  for (auto& c : corners) {
    web->SetAttribute(L"corner", c.value);
    EXPECT_EQ(web->GetCorner(), c.corner) << c.value;
  }
  web->SetFocus();  // unresolved wkeSetFocus is skipped
  EXPECT_TRUE(web->IsFocused());
  EventWkeNotify evt(web);
  EXPECT_TRUE(evt.IsClass(L"on_wkenotify"));
  EXPECT_TRUE(evt.IsClass(L"eventargs"));
  EXPECT_EQ(evt.GetID(), 32071414);
  // Destroyed here and not in TearDown, so that the order of engine calls can be checked. TearDown
  // then finds host_ empty and the engine already stopped.
  host_->DestroyWindow();
  host_.reset();
  // The whole list is compared: one handle set, one view destroyed, and no shutdown yet, since
  // closing a view leaves the engine running.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"sethandle", "destroy"}));
  WkeEngineShutdown();
  EXPECT_EQ(fake_.calls.back(), "shutdown");
  EXPECT_FALSE(WkeEngineStarted());
}

TEST_F(WkeWebkitTest, SameUrlLoadsOnceOnlyWithChangeLoad) {
  ASSERT_EQ(WkeEngineStartWith(&Resolve), 1);
  SWkeWebkit* web = Open();  // url_changeLoad="1"
  ASSERT_NE(web, nullptr);
  // Forgets anything the layout itself loaded, so the counts below belong to the addresses set
  // here.
  fake_.loads.clear();
  web->SetAttribute(L"url", L"https://a.example/");
  web->SetAttribute(L"url", L"https://a.example/");
  EXPECT_EQ(fake_.loads.size(), 1u);
  web->SetAttribute(L"url", L"https://A.example/");  // compared exactly
  // The site check ignores the case of the host name but the repeat check does not, so the capital
  // A passes as the same site and still counts as a new address.
  EXPECT_EQ(fake_.loads.size(), 2u);
  web->SetAttribute(L"url_changeLoad", L"0");
  fake_.loads.clear();
  web->SetAttribute(L"url", L"https://A.example/");
  // With the attribute off, setting the address already shown loads it again, which gives two
  // equal entries.
  web->SetAttribute(L"url", L"https://A.example/");
  EXPECT_EQ(fake_.loads, (std::vector<std::wstring>{L"https://A.example/", L"https://A.example/"}));
}

TEST_F(WkeWebkitTest, LoadResultsArePostedToTheHost) {
  ASSERT_EQ(WkeEngineStartWith(&Resolve), 1);
  SWkeWebkit* web = Open();
  ASSERT_NE(web, nullptr);
  struct {
    // The first two cases end through Finish() and differ only in the engine's success flag. The
    // third ends through Fail() with the flag still true, which shows that a failure report is not
    // overruled by it.
    bool viaFail;
    bool succeeded;
    int posted;
    int code;
  } cases[] = {{false, true, WKE_LOAD_SUCCEEDED, 1}, {false, false, WKE_LOAD_FAILED, 2}, {true, true, WKE_LOAD_FAILED, 2}};
  for (auto& c : cases) {
    host_->results.clear();
    codes_.clear();
    web->SetAttribute(L"url", c.viaFail ? L"https://a.example/fail" : L"https://a.example/page");
    EXPECT_TRUE(web->IsCounting());
    driver_->AdvanceTime(500);
    // The counter steps once in 10 ms, so 500 ms make 50 ticks. When the load ends it returns to 0
    // and does not merely stop.
    EXPECT_EQ(web->GetTickCount(), 50u);
    fake_.succeeded = c.succeeded;
    c.viaFail ? Fail() : Finish();
    EXPECT_FALSE(web->IsCounting());
    EXPECT_EQ(web->GetTickCount(), 0u);
    // The result is posted and not sent, so it reaches the host only once the message queue runs.
    driver_->Pump();
    EXPECT_EQ(host_->results, std::vector<int>{c.posted});
    EXPECT_EQ(host_->senders.back(), reinterpret_cast<LPARAM>(web));
    EXPECT_EQ(codes_, std::vector<int>{c.code});
    // Two cases use the same address, and this layout skips a repeated one. Going elsewhere in
    // between makes the next set a real load; anything this step reports is cleared at the top of
    // the loop.
    web->SetAttribute(L"url", L"about:blank");  // next case: a new address
  }
}

TEST_F(WkeWebkitTest, ThePageThatNeverFinishesIsStoppedOnTheTickAfterThirtyOneSeconds) {
  ASSERT_EQ(WkeEngineStartWith(&Resolve), 1);
  SWkeWebkit* web = Open();
  ASSERT_NE(web, nullptr);
  web->SetAttribute(L"url", L"https://a.example/silent");
  // One tick short of the limit: 30990 / 10 = 3099. The next 10 ms bring the count to 3100 and the
  // load is stopped.
  driver_->AdvanceTime(30990);  // 3099 ticks
  EXPECT_EQ(fake_.stops, 0);
  EXPECT_TRUE(web->IsCounting());
  driver_->AdvanceTime(10);
  EXPECT_EQ(fake_.stops, 1);
  EXPECT_FALSE(web->IsCounting());
  driver_->Pump();
  // The stop's own failure report was swallowed; so is nothing else.
  EXPECT_EQ(host_->results, std::vector<int>{WKE_LOAD_TIMEOUT});
  EXPECT_EQ(codes_, std::vector<int>{WKE_NOTIFY_TIMEOUT});
  // Swallowing covers the stopped load's own report and no more, so an end reported afterwards is
  // posted as usual.
  Finish();
  driver_->Pump();
  EXPECT_EQ(host_->results.size(), 2u);  // a later report counts again
}

TEST_F(WkeWebkitTest, FilePagesAreNotTimedButInheritARunningCount) {
  ASSERT_EQ(WkeEngineStartWith(&Resolve), 1);
  SWkeWebkit* web = Open();
  ASSERT_NE(web, nullptr);
  web->SetAttribute(L"url", L"FILE:///tmp/about.html");
  EXPECT_FALSE(web->IsCounting());
  // Longer than the limit, yet nothing is stopped, because a local page does not start the
  // counter.
  driver_->AdvanceTime(40000);
  EXPECT_EQ(fake_.stops, 0);
  web->SetAttribute(L"url", L"https://a.example/slow");
  driver_->AdvanceTime(20000);
  // A local page starts no count but does not clear one either. The 20000 ms already spent stay as
  // 2000 ticks.
  web->SetAttribute(L"url", L"file:///tmp/about.html");  // keeps the 2000 ticks
  EXPECT_EQ(web->GetTickCount(), 2000u);
  // Adds 1100 ticks to the 2000 carried over, which makes 3100, so the stop comes while the local
  // page is the current address.
  driver_->AdvanceTime(11000);
  EXPECT_EQ(fake_.stops, 1);
  driver_->Pump();
  EXPECT_EQ(host_->results, std::vector<int>{WKE_LOAD_TIMEOUT});
}

TEST_F(WkeWebkitTest, SizesGoToTheEngineAtTheScreenScale) {
  SetWkeScreenScale(150);
  ASSERT_EQ(WkeEngineStartWith(&Resolve), 1);
  SWkeWebkit* web = Open();
  ASSERT_NE(web, nullptr);
  // At a scale of 150 the engine gets one and a half times the control's size: 200 by 100 becomes
  // 300 by 150.
  EXPECT_EQ(fake_.width, 300);
  EXPECT_EQ(fake_.height, 150);
  fake_.contentWidth = 600;
  fake_.contentHeight = 301;
  // The way back divides and drops the fraction: 600 * 100 / 150 = 400, and 301 * 100 / 150 =
  // 200.67 becomes 200.
  EXPECT_EQ(web->GetContentSize(), CSize(400, 200));
  fake_.paint(fake_.view, fake_.param, nullptr, 0, 0, 10, 10);
  EXPECT_EQ(codes_.back(), WKE_NOTIFY_PAINTED);
  EXPECT_EQ(m_lastContent, CSize(400, 200));
  wkeStringImplFake url{L"https://moved.example/"};
  fake_.urlChanged(fake_.view, fake_.param, reinterpret_cast<wkeString>(&url));
  EXPECT_EQ(codes_.back(), WKE_NOTIFY_URL_CHANGED);
  EXPECT_EQ(lastUrl_, SStringW(L"https://moved.example/"));
  // Mouse positions are client-relative, scaled, with the key flags.
  const CRect rc = web->GetClientRect();
  EXPECT_TRUE(driver_->ClickAt(host_.get(), CPoint(rc.left + 20, rc.top + 10)));
  ASSERT_GE(fake_.mouse.size(), 2u);
  // The click's press and release are the last two events recorded, and others may come before
  // them. The press at 20, 10 inside the control arrives as 30, 15.
  const std::vector<int> down = fake_.mouse[fake_.mouse.size() - 2];
  EXPECT_EQ(down, (std::vector<int>{static_cast<int>(WM_LBUTTONDOWN), 30, 15, static_cast<int>(MK_LBUTTON)}));
  EXPECT_EQ(fake_.mouse.back()[0], static_cast<int>(WM_LBUTTONUP));
  EXPECT_TRUE(web->IsFocused());
}

TEST(WkeWebkitPolicy, ViewsShowHttpsPagesOfTheSiteAndTheProgramsOwnLocalPages) {
  // Scheme, host and port of this address make up the site. Its path plays no part, which is why
  // /other/page is allowed below although it lies outside /base/.
  SetWkeTrustedSite(L"https://site.example:8443/base/");
  // Each address is judged twice, once as asked for by a page and once by the program. Only local
  // files and about:blank differ: the program may show them, a page may not lead there. An https
  // address without a port means 443 and so does not match 8443.
  const struct {
    const wchar_t* url;
    bool byPage;
    bool byProgram;
  } cases[] = {
      {L"https://site.example:8443/other/page?x=1", true, true},
      {L"https://SITE.example:8443/", true, true},
      {L"https://site.example/", false, false},        // another port
      {L"http://site.example:8443/", false, false},    // in the clear
      {L"https://evil.example:8443/", false, false},
      {L"https://site.example.evil.example:8443/", false, false},
      {L"file:///usr/share/doc/about.html", false, true},
      {L"FILE:///tmp/a.html", false, true},
      {L"about:blank", false, true},
      {L"data:text/html,<b>x</b>", false, false},
      {L"javascript:alert(1)", false, false},
      {L"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WkeMayShow(c.url, false), c.byPage) << UnicodeToUtf8Str(c.url);
    EXPECT_EQ(WkeMayShow(c.url, true), c.byProgram) << UnicodeToUtf8Str(c.url);
  }
  SetWkeTrustedSite(L"http://site.example/");  // not https: no site at all
  EXPECT_FALSE(WkeMayShow(L"http://site.example/", true));
  // An empty site allows no web page at all. It also clears the setting, which would otherwise
  // carry over to later tests in the process.
  SetWkeTrustedSite(L"");
  EXPECT_FALSE(WkeMayShow(L"https://site.example/", true));
}

TEST_F(WkeWebkitTest, PagesOffTheSiteStayOutAndWebAddressesGoToTheBrowser) {
  RecordingLauncher launcher;
  SetLauncher(&launcher);
  ASSERT_EQ(WkeEngineStartWith(&Resolve), 1);
  SWkeWebkit* web = Open();
  ASSERT_NE(web, nullptr);
  ASSERT_NE(fake_.navigation, nullptr);
  ASSERT_NE(fake_.createView, nullptr);
  fake_.loads.clear();
  host_->results.clear();
  codes_.clear();

  // The program's own load of a page elsewhere fails without reaching the engine.
  web->SetAttribute(L"url", L"http://a.example/");
  EXPECT_TRUE(fake_.loads.empty());
  EXPECT_FALSE(web->IsCounting());
  driver_->Pump();
  EXPECT_EQ(host_->results, std::vector<int>{WKE_LOAD_FAILED});
  EXPECT_EQ(codes_, std::vector<int>{WKE_NOTIFY_LOAD_FAILED});

  // A page's navigations: on the site they go ahead; a link elsewhere opens
  // in the browser; a script's move elsewhere goes nowhere.
  auto navigate = [&](wkeNavigationType type, const wchar_t* url) {
    wkeStringImplFake text{url};
    return fake_.navigation(fake_.view, web, type, reinterpret_cast<wkeString>(&text));
  };
  EXPECT_TRUE(navigate(WKE_NAVIGATION_TYPE_LINKCLICK, L"https://a.example/next"));
  EXPECT_TRUE(navigate(WKE_NAVIGATION_TYPE_OTHER, L"https://a.example/redirected"));
  EXPECT_FALSE(navigate(WKE_NAVIGATION_TYPE_LINKCLICK, L"https://other.example/offer"));
  EXPECT_FALSE(navigate(WKE_NAVIGATION_TYPE_OTHER, L"https://other.example/script"));
  EXPECT_FALSE(navigate(WKE_NAVIGATION_TYPE_LINKCLICK, L"http://a.example/plain"));
  // A refused link is passed to the browser only when it is a web address, so this one opens
  // nowhere and is absent from the list checked below.
  EXPECT_FALSE(navigate(WKE_NAVIGATION_TYPE_LINKCLICK, L"file:///etc/passwd"));

  // A new window never opens in the view, not even on the site.
  codes_.clear();
  for (const wchar_t* url : {L"https://a.example/popup", L"file:///home/user/notes.html", L"https://b.example/"}) {
    wkeStringImplFake text{url};
    // Null tells the engine that no view was made for the new window. The control notifies for all
    // three addresses, though only the two https ones are opened in the browser.
    EXPECT_EQ(fake_.createView(fake_.view, web, 0, reinterpret_cast<wkeString>(&text), nullptr), nullptr);
  }
  EXPECT_EQ(codes_, (std::vector<int>{WKE_NOTIFY_NEW_WINDOW, WKE_NOTIFY_NEW_WINDOW, WKE_NOTIFY_NEW_WINDOW}));

  std::vector<std::string> opened;
  for (const auto& call : launcher.Calls()) {
    EXPECT_EQ(call.kind, "open-uri");
    opened.push_back(call.target);
  }
  // The calls must appear in this order: the two refused links first, then the two https popups.
  // The script's move to other.example is absent, because only a link click is handed on.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://other.example/offer", "http://a.example/plain",
                                              "https://a.example/popup", "https://b.example/"}));
  // The launcher is a local object, so it has to be unregistered before it goes out of scope.
  SetLauncher(nullptr);
}

TEST_F(WkeWebkitTest, CursorFollowsTheEngine) {
  ASSERT_EQ(WkeEngineStartWith(&Resolve), 1);
  SWkeWebkit* web = Open();
  ASSERT_NE(web, nullptr);
  struct {
    // Several engine cursor types map to a system cursor each. The last two rows, 0 and 42, check
    // that types without a cursor of their own fall back to the arrow.
    int type;
    const wchar_t* cursor;
  } cases[] = {{1, IDC_CROSS},   {2, IDC_HAND},     {3, IDC_IBEAM},    {4, IDC_WAIT},    {5, IDC_HELP},
               {13, IDC_SIZEWE}, {18, IDC_SIZENS},  {16, IDC_SIZENESW}, {11, IDC_SIZENWSE}, {29, IDC_SIZEALL},
               {0, IDC_ARROW},   {42, IDC_ARROW}};
  for (auto& c : cases) {
    fake_.cursor = c.type;
    // True means the control has set the cursor itself. The type is asked for again on each call,
    // so changing fake_.cursor is enough to see a new one.
    EXPECT_TRUE(web->OnSetCursor(web->GetClientRect().CenterPoint()));
    EXPECT_EQ(GetCursor(), LoadCursor(c.cursor)) << c.type;
  }
}

}  // namespace

namespace {

// A window of the program's base that answers its web views' load results.
class ResultWnd : public SOUI::SDlgBaseWnd {
 public:
  using SDlgBaseWnd::SDlgBaseWnd;
  std::vector<std::pair<int, LPARAM>> results;

 protected:
  // Overrides the base window's hook for load results. Returning true marks the result as handled.
  bool OnWkeLoadResult(int result, LPARAM view) override {
    results.emplace_back(result, view);
    return true;
  }
};

using WkeHostTest = UiControlsTest;

TEST_F(WkeHostTest, TheProgramsWindowBaseHandsLoadResultsToItsHandler) {
  ResultWnd wnd(L"LAYOUT:wnd_owner");
  ASSERT_TRUE(wnd.Create(nullptr));
  // The cast through INT_PTR keeps the sign if the code is negative, so the handler gets back the
  // same int after its trip through the unsigned WPARAM. The view value is only a marker here and
  // is never used as a pointer.
  wnd.PostMessage(SOUI::WM_WKE_LOAD_RESULT, static_cast<WPARAM>(static_cast<INT_PTR>(SOUI::WKE_LOAD_TIMEOUT)), 0x77);
  wnd.PostMessage(SOUI::WM_WKE_LOAD_RESULT, SOUI::WKE_LOAD_SUCCEEDED, 0x78);
  driver_->Pump();
  // Both messages must arrive in the order they were posted, each with its own view value
  // unchanged.
  EXPECT_EQ(wnd.results, (std::vector<std::pair<int, LPARAM>>{{SOUI::WKE_LOAD_TIMEOUT, 0x77}, {SOUI::WKE_LOAD_SUCCEEDED, 0x78}}));
  wnd.DestroyWindow();
}

}  // namespace
