/*
 * Runs a web engine whose functions are looked up by name at run time, and shows one page of it
 * inside a kit window. Starting the engine fills a process-wide function table, which the views
 * then call with a null check. In a view, setting the address or creating the window leads to
 * Load, which checks the address, starts the time-out count and hands over to the engine. The
 * engine's static callbacks come back with the control as user data, end the count and report to
 * the host window and the event's subscribers.
 */
#include "ui/controls/wke_webkit.h"

#include <cmath>

#include "foundation/file_util.h"
#include "foundation/os_info.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"
#include "platform/kit/attr_parsers.h"
#include "platform/kit/kit_cursor.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/sregion.h"
#include "platform/kit/win_api.h"
#include "platform/os/debug_output.h"
#include "platform/os/web_address.h"
#include "platform/os/window_messages.h"
#include "ui/controls/open_url.h"

namespace SOUI {

namespace {

// The engine's functions as resolved at start; a null one is never called.
struct WkeApi {
// Gives each member the exact pointer type of the engine's declaration of that name, so a call
// with wrong arguments fails to compile.
#define WKE_FN(name) decltype(&::name) name = nullptr;
  WKE_FN(wkeInitializeEx) WKE_FN(wkeShutdown) WKE_FN(wkeEnableHighDPISupport)
  WKE_FN(wkeCreateWebView) WKE_FN(wkeDestroyWebView) WKE_FN(wkeSetHandle) WKE_FN(wkeSetTransparent)
  WKE_FN(wkeSetNavigationToNewWindowEnable) WKE_FN(wkeSetCookieJarFullPath) WKE_FN(wkeSetLocalStorageFullPath)
  WKE_FN(wkeSetViewSettings) WKE_FN(wkeLoadURLW) WKE_FN(wkeStopLoading) WKE_FN(wkeIsLoadingSucceeded)
  WKE_FN(wkeOnLoadUrlFail) WKE_FN(wkeOnLoadingFinish) WKE_FN(wkeOnCreateView) WKE_FN(wkeOnPaintUpdated)
  WKE_FN(wkeOnLoadUrlBegin) WKE_FN(wkeOnLoadUrlEnd) WKE_FN(wkeOnURLChanged) WKE_FN(wkeToStringW)
  WKE_FN(wkeContentsWidth) WKE_FN(wkeContentsHeight) WKE_FN(wkeResize) WKE_FN(wkeGetViewDC)
  WKE_FN(wkeFireMouseEvent) WKE_FN(wkeFireMouseWheelEvent) WKE_FN(wkeFireKeyDownEvent) WKE_FN(wkeFireKeyUpEvent)
  WKE_FN(wkeFireKeyPressEvent) WKE_FN(wkeMouseEvent) WKE_FN(wkeSetFocus) WKE_FN(wkeKillFocus) WKE_FN(wkeGetCaret)
  WKE_FN(wkeGetCursorInfoType) WKE_FN(wkeOnNavigation)
#undef WKE_FN
};

// One table for all views. It belongs together with g_started: start fills the table before
// setting the flag, shutdown clears both. No lock guards them, so start and shutdown must not
// overlap with a view's calls.
WkeApi g_wke;
bool g_started = false;
int g_screenScale = 100;
std::wstring g_trustedSite;

// Calls an engine function when it was resolved; else gives `fallback`.
#define WKE_CALL(fn, fallback, ...) (g_wke.fn ? g_wke.fn(__VA_ARGS__) : (fallback))
// The do/while makes the macro one statement, so it can follow an unbraced if, as in
// WkeEngineEnableHighDpi, without the inner if catching a later else.
#define WKE_DO(fn, ...)           \
  do {                            \
    if (g_wke.fn) g_wke.fn(__VA_ARGS__); \
  } while (false)

// F is deduced from the table member, so the untyped address is cast to that member's own
// signature. A name that is not found leaves null in the member, and the start goes on once the
// box is dismissed.
template <class F>
void Resolve(WkeProcResolver resolve, F& fn, const char* name) {
  fn = reinterpret_cast<F>(resolve(name));
  if (!fn) {
    const SStringW caption(Utf8ToUnicodeStr(name).c_str());
    MessageBoxW(nullptr, L"wke api not found", caption.c_str(), MB_OK);
  }
}

}  // namespace

// A call after a successful start returns 1 without resolving anything again. The engine's own
// initialisation is tried before the shared table is touched, so a refusal leaves the table and
// g_started as they were and a later call can try again.
int WkeEngineStartWith(WkeProcResolver resolve) {
  if (g_started) return 1;
  if (!resolve) return 0;
  auto init = reinterpret_cast<decltype(&::wkeInitializeEx)>(resolve("wkeInitializeEx"));
  // An engine that cannot run here counts as a missing one.
  if (init && !init(nullptr)) return 0;
  WkeApi api;
  g_wke = api;
  g_wke.wkeInitializeEx = init;
#define WKE_RESOLVE(name) Resolve(resolve, g_wke.name, #name);
  // This function was looked up above without Resolve, so its absence is reported here; it does
  // not end the start.
  if (!init) MessageBoxW(nullptr, L"wke api not found", L"wkeInitializeEx", MB_OK);
  WKE_RESOLVE(wkeShutdown) WKE_RESOLVE(wkeEnableHighDPISupport)
  WKE_RESOLVE(wkeCreateWebView) WKE_RESOLVE(wkeDestroyWebView) WKE_RESOLVE(wkeSetHandle)
  WKE_RESOLVE(wkeSetTransparent) WKE_RESOLVE(wkeSetNavigationToNewWindowEnable)
  WKE_RESOLVE(wkeSetCookieJarFullPath) WKE_RESOLVE(wkeSetLocalStorageFullPath) WKE_RESOLVE(wkeSetViewSettings)
  WKE_RESOLVE(wkeLoadURLW) WKE_RESOLVE(wkeStopLoading) WKE_RESOLVE(wkeIsLoadingSucceeded)
  WKE_RESOLVE(wkeOnLoadUrlFail) WKE_RESOLVE(wkeOnLoadingFinish) WKE_RESOLVE(wkeOnCreateView)
  WKE_RESOLVE(wkeOnPaintUpdated) WKE_RESOLVE(wkeOnLoadUrlBegin) WKE_RESOLVE(wkeOnLoadUrlEnd)
  WKE_RESOLVE(wkeOnURLChanged) WKE_RESOLVE(wkeToStringW) WKE_RESOLVE(wkeContentsWidth)
  WKE_RESOLVE(wkeContentsHeight) WKE_RESOLVE(wkeResize) WKE_RESOLVE(wkeGetViewDC)
  WKE_RESOLVE(wkeFireMouseEvent) WKE_RESOLVE(wkeFireMouseWheelEvent) WKE_RESOLVE(wkeFireKeyDownEvent)
  WKE_RESOLVE(wkeFireKeyUpEvent) WKE_RESOLVE(wkeFireKeyPressEvent) WKE_RESOLVE(wkeMouseEvent)
  WKE_RESOLVE(wkeSetFocus) WKE_RESOLVE(wkeKillFocus) WKE_RESOLVE(wkeGetCaret) WKE_RESOLVE(wkeGetCursorInfoType)
  WKE_RESOLVE(wkeOnNavigation)
#undef WKE_RESOLVE
  g_started = true;
  return 1;
}

// Needs the application object with its back-end in place, so it has to run after both exist.
// Until then it returns 0 and changes nothing, and can be called again.
int WkeEngineStart() {
  // The offscreen back-end has no display for the engine: the library counts as missing.
  IWindowBackend* backend = SApplication::getSingletonPtr() ? SApplication::getSingleton().GetBackend() : nullptr;
  if (!backend || backend->IsOffscreen()) return 0;
  return WkeEngineStartWith(&wkeGetProcAddress);
}

bool WkeEngineStarted() { return g_started; }

void WkeEngineEnableHighDpi() {
  if (g_started) WKE_DO(wkeEnableHighDPISupport);
}

// Clearing the table turns later WKE_DO calls into nothing: a view that is destroyed after this
// point still goes through OnDestroy but no longer reaches the engine. Views that
// wkeDestroyWebView is to free must therefore go first.
void WkeEngineShutdown() {
  if (!g_started) return;
  WKE_DO(wkeShutdown);
  g_wke = WkeApi();
  g_started = false;
}

// Zero and negative values become 100, because Ratio would otherwise yield 0 or less and
// GetContentSize divides by it.
void SetWkeScreenScale(int percent) { g_screenScale = percent > 0 ? percent : 100; }
int GetWkeScreenScale() { return g_screenScale; }

void SetWkeTrustedSite(const std::wstring& siteUrl) { g_trustedSite = siteUrl; }

bool WkeMayShow(const std::wstring& url, bool byProgram) {
  if (IsPageOfSite(UnicodeToUtf8Str(url), UnicodeToUtf8Str(g_trustedSite))) return true;
  if (!byProgram) return false;
  const SStringW text(url.c_str());
  return text.Left(8).CompareNoCase(L"file:///") == 0 || text.CompareNoCase(L"about:blank") == 0;
}

// ---- the control

SWkeWebkit::SWkeWebkit() { GetEventSet()->addEvent(EVENTID(EventWkeNotify)); }

SWkeWebkit::~SWkeWebkit() = default;

// Engine pixels per control pixel: the screen's percentage over the window's own. With the screen
// at 150 and the window at 100 it is 1.5, so a control 200 wide gets a page 300 wide; with both at
// 150 it is 1. A window scale that is not positive counts as 100.
double SWkeWebkit::Ratio() const {
  const int scale = GetScale();
  return static_cast<double>(g_screenScale) / (scale > 0 ? scale : 100);
}

// Setting the same address again normally reloads the page; with url_changeLoad on it does
// nothing. That option only affects addresses set after it, so its place among the attributes
// matters.
HRESULT SWkeWebkit::OnAttrUrl(const SStringW& v, BOOL loading) {
  if (m_changeLoadOnly && v == m_url) return S_FALSE;
  m_url = v;
  (void)loading;
  Load();  // before creation there is no view yet: creation loads it
  return S_FALSE;
}

// Text that is no number switches the option off instead of keeping the former value.
HRESULT SWkeWebkit::OnAttrChangeLoad(const SStringW& v, BOOL) {
  int n = 0;
  m_changeLoadOnly = attr::ParseInt(v, &n) && n != 0;
  return S_FALSE;
}

HRESULT SWkeWebkit::OnAttrCorner(const SStringW& v, BOOL) {
  int n = 0;
  m_corner = attr::ParseInt(v, &n) ? n : 0;
  return S_OK;
}

// Runs on an address change and once from OnCreate. A refused address ends as a failed load, with
// the same message and event as a failure in the engine, so listeners need no separate case for
// it.
void SWkeWebkit::Load() {
  if (!m_view) return;
  if (!m_url.IsEmpty() && !WkeMayShow(m_url.c_str(), true)) {
    OutputDebugStringW((L"web view: not a page of the configured https site, not shown: " +
                        std::wstring(m_url.c_str()) + L"\n").c_str());
    m_counting = false;
    PostResult(WKE_LOAD_FAILED);
    Notify(WKE_NOTIFY_LOAD_FAILED);
    return;
  }
  // Local files and an empty address start no count. The ticks go back to 0 so that an earlier,
  // unfinished load does not shorten this one's time. The count starts before the engine is
  // called, since a load that ends inside that call must find a count to stop; started afterwards,
  // it would run on for a finished load.
  if (!m_url.IsEmpty() && m_url.Left(8).CompareNoCase(L"file:///") != 0) {
    m_ticks = 0;
    Count(true);
  }
  WKE_DO(wkeLoadURLW, m_view, m_url.c_str());
}

// Callbacks, settings and size are all set before Load, so a load that ends at once is still
// reported and the page is laid out at the right size from the start. When the engine gives no
// view, m_view stays null and the other methods take that as an empty control.
int SWkeWebkit::OnCreate(void*) {
  m_view = WKE_CALL(wkeCreateWebView, nullptr);
  if (!m_view) return 1;
  WKE_DO(wkeSetTransparent, m_view, true);
  WKE_DO(wkeSetNavigationToNewWindowEnable, m_view, false);
  // The callbacks get this control as a bare pointer, so the view must not outlive it; OnDestroy
  // ends the view for that reason.
  WKE_DO(wkeOnLoadUrlFail, m_view, &SWkeWebkit::OnLoadUrlFail, this);
  WKE_DO(wkeOnLoadingFinish, m_view, &SWkeWebkit::OnLoadingFinish, this);
  WKE_DO(wkeOnCreateView, m_view, &SWkeWebkit::OnCreateView, this);
  WKE_DO(wkeOnPaintUpdated, m_view, &SWkeWebkit::OnPaintUpdated, this);
  WKE_DO(wkeOnLoadUrlBegin, m_view, &SWkeWebkit::OnLoadUrlBegin, this);
  WKE_DO(wkeOnLoadUrlEnd, m_view, &SWkeWebkit::OnLoadUrlEnd, this);
  WKE_DO(wkeOnURLChanged, m_view, &SWkeWebkit::OnURLChanged, this);
  WKE_DO(wkeOnNavigation, m_view, &SWkeWebkit::OnNavigation, this);

  // Nothing of this control goes into the path, so all web views name the same file.
  std::wstring cookie = GetCommonAppDataPath() + L"RIRirurOdadudez/";
  NormalizePathSlashes(cookie);
  cookie += L"cookie.dat";
  WKE_DO(wkeSetCookieJarFullPath, m_view, cookie.c_str());
  WKE_DO(wkeSetLocalStorageFullPath, m_view, cookie.c_str());

  const COLORREF bk = GetBkgndColor();
  // The engine's colour has alpha in the top byte, then red, green and blue, whereas a COLORREF
  // keeps red lowest. Opaque with red 0x11, green 0x22 and blue 0x33 becomes 0xFF112233.
  wkeViewSettings settings{0, (static_cast<std::uint32_t>(GetAValue(bk)) << 24) |
                                  (static_cast<std::uint32_t>(GetRValue(bk)) << 16) |
                                  (static_cast<std::uint32_t>(GetGValue(bk)) << 8) |
                                  static_cast<std::uint32_t>(GetBValue(bk))};
  WKE_DO(wkeSetViewSettings, m_view, &settings);
  const CRect rc = GetClientRect();
  // An empty area is not passed on here; OnSize sends the size when the control gets one.
  if (!rc.IsRectEmpty()) {
    const double r = Ratio();
    WKE_DO(wkeResize, m_view, static_cast<int>(rc.Width() * r), static_cast<int>(rc.Height() * r));
  }
  Load();
  SetAttribute(L"focusable", L"1", FALSE);
  return 0;
}

// The view is cleared before the rest of the teardown, so a message or tick that still arrives
// finds none. Count(false) comes before the base class so that the timeline drops its pointer to
// this control while the container is still there.
void SWkeWebkit::OnDestroy() {
  if (m_view) {
    WKE_DO(wkeSetHandle, m_view, nullptr);
    WKE_DO(wkeDestroyWebView, m_view);
    m_view = nullptr;
  }
  Count(false);
  SWindow::OnDestroy();
}

// Ticks are ignored without a view, without a running count or without an address. Each counted
// tick also writes a line to the debug output.
void SWkeWebkit::UrlOverTimeCounterRun() {
  if (!m_view || !m_counting || m_url.IsEmpty()) return;
  const std::wstring line = GetLocalTimeText(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d") + L" " +
                            FormatWString(L"%ls,%ls", L"SOUI::SWkeWebkit::UrlOverTimeCounterRun", m_url.c_str());
  OutputDebugStringW(line.c_str());
  OutputDebugStringW(L"\r\n");
  ++m_ticks;
  // A tick stands for 10 ms. Tick 3099 gives 30990, which is not above 30999; tick 3100 gives
  // 31000 and ends the load, so the limit is about 31 seconds when ticks arrive on time.
  if (m_ticks * 10ULL > 30999ULL) {
    // Must be set before the stop, as the callback can run inside it. The flag works once:
    // whichever of OnLoadUrlFail and OnLoadingFinish comes first clears it and returns without a
    // report.
    m_timedOut = true;
    // The stop may report the load's end at once; that report is swallowed.
    WKE_DO(wkeStopLoading, m_view);
    PostResult(WKE_LOAD_TIMEOUT);
    Notify(WKE_NOTIFY_TIMEOUT);
    m_ticks = 0;
    Count(false);
  }
}

// m_timelineOwner doubles as the mark of a registration, so calling this twice with the same value
// neither registers nor unregisters twice. It also keeps the container that accepted the handler,
// so the unregistering goes to that one. Without a container, or when it declines, the owner stays
// null and the next Count(true) tries again.
void SWkeWebkit::Count(bool on) {
  m_counting = on;
  // The container's timeline ticks only while a load is timed, so an idle
  // window is not woken a hundred times a second for nothing.
  if (on && !m_timelineOwner) {
    if (ISwndContainer* c = GetContainer(); c && c->RegisterTimelineHandler(this)) m_timelineOwner = c;
  } else if (!on && m_timelineOwner) {
    m_timelineOwner->UnregisterTimelineHandler(this);
    m_timelineOwner = nullptr;
  }
}

// Converts from engine pixels and cuts off the fraction: a page 301 wide at a ratio of 1.5 gives
// 200.
CSize SWkeWebkit::GetContentSize() {
  if (!m_view) return CSize();
  const double r = Ratio();
  return CSize(static_cast<int>(WKE_CALL(wkeContentsWidth, 0, m_view) / r),
               static_cast<int>(WKE_CALL(wkeContentsHeight, 0, m_view) / r));
}

// The parent's measures are ignored: the control asks for the size of its page.
CSize SWkeWebkit::GetDesiredSize(int, int) { return GetContentSize(); }

// The event lives on the stack for the length of this call, so a handler must copy what it wants
// to keep. When an engine callback leads here, handlers run inside that callback.
void SWkeWebkit::Notify(int code, CSize content, const SStringW& url) {
  EventWkeNotify evt(this);
  evt.nCode = code;
  evt.nContentWidth = content.cx;
  evt.nContentHeight = content.cy;
  evt.strUrl = url;
  FireEvent(evt);
}

// Posted, not sent, so the host handles the result after the engine's callback has returned. The
// negative codes survive the trip: a host that casts wParam back to int gets -9998 again. Without
// a host window nothing is posted.
void SWkeWebkit::PostResult(int result) {
  if (HWND host = GetHostHwnd())
    PostMessage(host, WM_WKE_LOAD_RESULT, static_cast<WPARAM>(static_cast<INT_PTR>(result)),
                reinterpret_cast<LPARAM>(this));
}

// After a time-out the load has already been reported, so the failure that the stop causes is
// dropped. Otherwise the count ends before the report, so handlers of the event see IsCounting as
// false and may start a new load.
void SWkeWebkit::OnLoadUrlFail(wkeWebView, void* param, const char*, void*) {
  auto* self = static_cast<SWkeWebkit*>(param);
  if (self->m_timedOut) {
    self->m_timedOut = false;
    return;
  }
  self->m_ticks = 0;
  self->Count(false);
  self->PostResult(WKE_LOAD_FAILED);
  self->Notify(WKE_NOTIFY_LOAD_FAILED);
}

void SWkeWebkit::OnLoadingFinish(wkeWebView view, void* param, wkeString, wkeLoadingResult, wkeString) {
  auto* self = static_cast<SWkeWebkit*>(param);
  if (self->m_timedOut) {
    self->m_timedOut = false;
    return;
  }
  self->m_ticks = 0;
  self->Count(false);
  // The outcome is asked of the engine; the result argument is not used. If that function was not
  // resolved, the load counts as failed.
  const bool ok = WKE_CALL(wkeIsLoadingSucceeded, false, view);
  self->PostResult(ok ? WKE_LOAD_SUCCEEDED : WKE_LOAD_FAILED);
  self->Notify(ok ? WKE_NOTIFY_LOAD_SUCCEEDED : WKE_NOTIFY_LOAD_FAILED);
}

// A page's new window never opens in the view: a web address goes to the
// desktop's browser, anything else nowhere.
wkeWebView SWkeWebkit::OnCreateView(wkeWebView, void* param, int, wkeString url, const void*) {
  auto* self = static_cast<SWkeWebkit*>(param);
  // Listeners hear of the attempt before the address is examined, whether or not it is then
  // opened, and the event does not carry the address.
  self->Notify(WKE_NOTIFY_NEW_WINDOW);
  const std::wstring target = WKE_CALL(wkeToStringW, L"", url);
  if (IsWebAddress(target)) {
    OpenUrl(self->GetHostHwnd(), target, L"");
  } else {
    OutputDebugStringW((L"web view: a page's new window refused: " + target + L"\n").c_str());
  }
  return nullptr;
}

// Pages stay on the site; a link elsewhere opens in the desktop's browser.
bool SWkeWebkit::OnNavigation(wkeWebView, void* param, wkeNavigationType type, wkeString url) {
  auto* self = static_cast<SWkeWebkit*>(param);
  const std::wstring target = WKE_CALL(wkeToStringW, L"", url);
  if (WkeMayShow(target, false)) return true;
  // Only a clicked link is passed to the browser. Another kind of navigation away from the site,
  // such as a form or a script's jump, is dropped without a message.
  if (type == WKE_NAVIGATION_TYPE_LINKCLICK && IsWebAddress(target)) OpenUrl(self->GetHostHwnd(), target, L"");
  return false;
}

// The changed rectangle is ignored and the whole control redrawn. The content size goes along with
// each repaint, so a listener can follow a page that grows.
void SWkeWebkit::OnPaintUpdated(wkeWebView, void* param, cairo_surface_t*, int, int, int, int) {
  auto* self = static_cast<SWkeWebkit*>(param);
  const CSize content = self->GetContentSize();
  self->Invalidate();
  self->Notify(WKE_NOTIFY_PAINTED, content);
}

bool SWkeWebkit::OnLoadUrlBegin(wkeWebView, void* param, const char*, void*) {
  static_cast<SWkeWebkit*>(param)->Notify(WKE_NOTIFY_URL_BEGIN);
  return true;
}

void SWkeWebkit::OnLoadUrlEnd(wkeWebView, void* param, const char*, void*, void*, int) {
  static_cast<SWkeWebkit*>(param)->Notify(WKE_NOTIFY_URL_END);
}

void SWkeWebkit::OnURLChanged(wkeWebView, void* param, wkeString url) {
  auto* self = static_cast<SWkeWebkit*>(param);
  const SStringW text = WKE_CALL(wkeToStringW, L"", url);
  self->Notify(WKE_NOTIFY_URL_CHANGED, self->GetContentSize(), text);
}

void SWkeWebkit::OnPaint(IRenderTarget* rt) {
  if (!m_view) return;
  const CRect client = GetClientRect();
  SRegion clip;
  clip.CombineRect(client, RGN_COPY);
  clip.CombineRoundRect(client, CPoint(m_corner, m_corner), RGN_AND);
  rt->PushClipRegion(clip);
  // Limits the work to the part that is both due for repainting and inside the client area. The
  // target is in control pixels, srcW and srcH are the same part in engine pixels.
  CRect target = rt->GetClipBox();
  target.IntersectRect(target, client);
  const double r = Ratio();
  const int srcW = static_cast<int>(target.Width() * r), srcH = static_cast<int>(target.Height() * r);
  cairo_surface_t* page = WKE_CALL(wkeGetViewDC, nullptr, m_view);
  // A tiny target can round down to 0 engine pixels, by which the scale below would divide. The
  // test encloses the drawing instead of returning, so that PopClip still matches PushClipRegion.
  if (page && srcW > 0 && srcH > 0) {
    // The part of the page under the target, scaled from engine pixels.
    cairo_t* cr = rt->GetCairo();
    cairo_save(cr);
    cairo_rectangle(cr, target.left, target.top, target.Width(), target.Height());
    cairo_clip(cr);
    cairo_translate(cr, target.left, target.top);
    // Dividing by the rounded source size makes the part fill the target exactly. For a ratio of
    // 1.5, a client area starting at 10 and a target from 40 to 140, srcW is 150 and the scale
    // 100/150. The source offset is then -(40 - 10) * 1.5 = -45, which puts engine pixel 45 at the
    // target's left edge.
    cairo_scale(cr, static_cast<double>(target.Width()) / srcW, static_cast<double>(target.Height()) / srcH);
    cairo_set_source_surface(cr, page, -(target.left - client.left) * r, -(target.top - client.top) * r);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Turns the window's 0 to 255 opacity into cairo's 0 to 1.
    cairo_paint_with_alpha(cr, alpha_ / 255.0);
    cairo_restore(cr);
  }
  rt->PopClip();
}

void SWkeWebkit::OnSize(UINT type, CSize size) {
  SWindow::OnSize(type, size);
  if (!m_view) return;
  const CRect rc = GetClientRect();
  const double r = Ratio();
  // Sends the client area in engine pixels, not the size the message brought.
  WKE_DO(wkeResize, m_view, static_cast<int>(rc.Width() * r), static_cast<int>(rc.Height() * r));
}

// The capture taken on a press keeps moves coming while a drag leaves the control, for instance
// when text is selected; the release of any of the three buttons ends it. Positions become engine
// pixels relative to the client area: x 110 with the client at 10 and a ratio of 1.5 gives 150.
bool SWkeWebkit::ForwardMouse(UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
    SetFocus();
    SetCapture();
  } else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP) {
    ReleaseCapture();
  }
  const CRect client = GetClientRect();
  const double r = Ratio();
  const int x = static_cast<int>((GET_X_LPARAM(l) - client.left) * r);
  const int y = static_cast<int>((GET_Y_LPARAM(l) - client.top) * r);
  // The mask keeps the MK_ flags of the left, right and middle buttons, Shift and Ctrl, and drops
  // those of the extra buttons.
  return WKE_CALL(wkeFireMouseEvent, false, m_view, msg, x, y, static_cast<unsigned>(w & 0x1F));
}

void SWkeWebkit::PlaceImeWindows() {
  const wkeRect caret = WKE_CALL(wkeGetCaret, (wkeRect{0, 0, 0, 0}), m_view);
  const CRect client = GetClientRect();
  const POINT bottomLeft{client.left + caret.x, client.top + caret.y + caret.h};
  const RECT area{client.left + caret.x, client.top + caret.y, client.left + caret.x + caret.w,
                  client.top + caret.y + caret.h};
  HWND host = GetHostHwnd();
  HIMC imc = ImmGetContext(host);
  if (!imc) return;
  CANDIDATEFORM candidate;
  candidate.dwIndex = 0;
  // Excluding the caret's rectangle keeps the candidate list from covering the text being typed;
  // the list starts at the caret's lower left corner.
  candidate.dwStyle = CFS_EXCLUDE;
  candidate.ptCurrentPos = bottomLeft;
  candidate.rcArea = area;
  ImmSetCandidateWindow(imc, &candidate);
  COMPOSITIONFORM composition;
  composition.dwStyle = CFS_POINT;
  composition.ptCurrentPos = bottomLeft;
  composition.rcArea = area;
  ImmSetCompositionWindow(imc, &composition);
  // The context must be given back for the same window it was taken from.
  ImmReleaseContext(host, imc);
}

// Input goes to the engine first. TRUE means the engine used it; what it leaves breaks out of the
// switch and gets the kit's normal handling at the end.
BOOL SWkeWebkit::ProcessSwndMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (!m_view) return SWindow::ProcessSwndMessage(msg, w, l, result);  // no engine: nothing is forwarded
  // From the high word of the key data only KF_EXTENDED (0x0100) and KF_REPEAT (0x4000) are passed
  // on: 0x414D, an extended key held down, becomes 0x4100.
  const unsigned keyFlags = (HIWORD(l)) & 0x4100;
  switch (msg) {
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      if (ForwardMouse(msg, w, l)) {
        result = 0;
        return TRUE;
      }
      break;
    case WM_MOUSEWHEEL: {
      const CRect wnd = GetWindowRect();
      const double r = Ratio();
      const int x = static_cast<int>((GET_X_LPARAM(l) - wnd.left) * r);
      const int y = static_cast<int>((GET_Y_LPARAM(l) - wnd.top) * r);
      // The distance is signed, hence the cast to short: 0xFF88 must become -120, not 65416.
      const int delta = static_cast<short>(HIWORD(w));
      if (WKE_CALL(wkeFireMouseWheelEvent, false, m_view, x, y, delta, static_cast<unsigned>(LOWORD(w)))) {
        result = 0;
        return TRUE;
      }
      break;
    }
    case WM_KEYDOWN:
      if (WKE_CALL(wkeFireKeyDownEvent, false, m_view, static_cast<unsigned>(w), keyFlags, false)) return TRUE;
      break;
    case WM_KEYUP:
      if (WKE_CALL(wkeFireKeyUpEvent, false, m_view, static_cast<unsigned>(w), keyFlags, false)) return TRUE;
      break;
    case WM_CHAR:
      if (WKE_CALL(wkeFireKeyPressEvent, false, m_view, static_cast<unsigned>(w), keyFlags, false)) return TRUE;
      break;
    case WM_MOUSELEAVE:
      // The answer is ignored on purpose of the flow: the base class gets the message as well, so
      // page and kit both learn that the pointer left.
      WKE_CALL(wkeMouseEvent, false, m_view, WM_MOUSELEAVE, 0, 0, 0);
      break;
    case WM_SETFOCUS: {
      // The base class goes first here, and m_view is tested again because it may have been
      // cleared in the meantime.
      const BOOL handled = SWindow::ProcessSwndMessage(msg, w, l, result);
      if (m_view) WKE_DO(wkeSetFocus, m_view);
      return handled;
    }
    case WM_KILLFOCUS:
      WKE_DO(wkeKillFocus, m_view);
      break;
    case WM_IME_STARTCOMPOSITION:
      PlaceImeWindows();
      break;
    default: break;
  }
  return SWindow::ProcessSwndMessage(msg, w, l, result);
}

// Translates the engine's cursor number into a system cursor. Several numbers share one cursor,
// and a number without a case of its own shows the arrow. Without a view or the engine function
// the base class decides.
BOOL SWkeWebkit::OnSetCursor(const CPoint& pt) {
  if (!m_view || !g_wke.wkeGetCursorInfoType) return SWindow::OnSetCursor(pt);
  const wchar_t* id = IDC_ARROW;
  switch (g_wke.wkeGetCursorInfoType(m_view)) {
    case 1: id = IDC_CROSS; break;
    case 2: id = IDC_HAND; break;
    case 3: id = IDC_IBEAM; break;
    case 4: id = IDC_WAIT; break;
    case 5: id = IDC_HELP; break;
    case 6: case 13: case 15: case 19: id = IDC_SIZEWE; break;
    case 7: case 10: case 14: case 18: id = IDC_SIZENS; break;
    case 8: case 12: case 16: id = IDC_SIZENESW; break;
    case 9: case 11: case 17: id = IDC_SIZENWSE; break;
    case 29: id = IDC_SIZEALL; break;
    default: break;
  }
  SetCursor(LoadCursor(id));
  return TRUE;
}

}  // namespace SOUI
