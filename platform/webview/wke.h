#pragma once
// The web-view engine: off-screen web pages driven by a window of the
// program. One view renders one page into a bitmap the caller copies into
// its own painting; the caller feeds it size, mouse, key and focus input in
// Win32 terms (WM_*, VK_*, MK_*) and hears about loads and repaints through
// callbacks on the UI thread.
//
// The functions are found by name (wkeGetProcAddress), as the program looks
// up an engine library's exports; the engine is backed by WebKitGTK and runs
// only where GTK has a display. All calls are made on the UI thread.
//
// What no page can change: nothing is ever downloaded (a reply the view
// cannot show, or one sent as an attachment, ends its load as failed and is
// saved nowhere); a page reaches only http, https and about:blank pages (a
// local file opens only through wkeLoadURLW), and the wkeOnNavigation
// callback may refuse those too; the engine opens no window of its own (a
// page's new window goes to the wkeOnCreateView callback, and a view it names
// gets the page as a page's navigation, under the same rules); cookies and
// local storage live in the folder "<path>.storage" beside the path given,
// made for this user alone (0700, the cookie file 0600), or in memory only
// when that folder cannot be had.
#include <cairo.h>

#include <cstdint>

struct wkeWebViewImpl;
typedef wkeWebViewImpl* wkeWebView;

// The engine's text: read it with wkeToStringW; valid during the callback.
struct wkeStringImpl;
typedef const wkeStringImpl* wkeString;

struct wkeRect {
  int x, y, w, h;
};

// wkeSetViewSettings: size is unused (0), bgColor is 0xAARRGGBB.
struct wkeViewSettings {
  int size;
  std::uint32_t bgColor;
};

enum wkeLoadingResult { WKE_LOADING_SUCCEEDED = 0, WKE_LOADING_FAILED = 1, WKE_LOADING_CANCELED = 2 };

// Cursor types of wkeGetCursorInfoType (the ones this engine reports).
enum wkeCursorInfoType { WkeCursorInfoPointer = 0, WkeCursorInfoHand = 2, WkeCursorInfoIBeam = 3 };

// Callbacks; `param` is the user data given when registering. A request's
// job handle is the engine's own and only identifies it.
typedef void (*wkeLoadUrlFailCallback)(wkeWebView view, void* param, const char* url, void* job);
typedef void (*wkeLoadingFinishCallback)(wkeWebView view, void* param, wkeString url, wkeLoadingResult result,
                                         wkeString failedReason);
// Returns the view that shows the new window's page (the same view keeps it here).
typedef wkeWebView (*wkeCreateViewCallback)(wkeWebView view, void* param, int navigationType, wkeString url,
                                            const void* windowFeatures);
// The dirty rectangle in engine pixels; the surface is wkeGetViewDC's.
typedef void (*wkePaintUpdatedCallback)(wkeWebView view, void* param, cairo_surface_t* dc, int x, int y, int cx,
                                        int cy);
typedef bool (*wkeLoadUrlBeginCallback)(wkeWebView view, void* param, const char* url, void* job);
typedef void (*wkeLoadUrlEndCallback)(wkeWebView view, void* param, const char* url, void* job, void* buf, int len);
typedef void (*wkeURLChangedCallback)(wkeWebView view, void* param, wkeString url);
// The kinds of navigation a page asks for.
enum wkeNavigationType {
  WKE_NAVIGATION_TYPE_LINKCLICK = 0,
  WKE_NAVIGATION_TYPE_FORMSUBMIT = 1,
  WKE_NAVIGATION_TYPE_BACKFORWARD = 2,
  WKE_NAVIGATION_TYPE_RELOAD = 3,
  WKE_NAVIGATION_TYPE_FORMRESUBMIT = 4,
  WKE_NAVIGATION_TYPE_OTHER = 5,  // a script, a redirect, a frame's page
};
// Asked before the view (or a frame of its page) goes to an http or https
// page that the page asked for; false keeps it where it is. The program's own
// wkeLoadURLW is not asked, but a redirect of it is.
typedef bool (*wkeNavigationCallback)(wkeWebView view, void* param, wkeNavigationType type, wkeString url);

// Engine start and end. wkeInitializeEx returns false when the engine
// cannot run here (no display); settings are unused (null).
bool wkeInitializeEx(const void* settings);
void wkeShutdown();
bool wkeIsInitialize();
// Pages are laid out at the screen's scale (sizes passed in are engine pixels).
void wkeEnableHighDPISupport();

// An engine function by its name; null for a name the engine does not have.
void* wkeGetProcAddress(const char* name);

wkeWebView wkeCreateWebView();
void wkeDestroyWebView(wkeWebView view);
void wkeSetHandle(wkeWebView view, void* window);
void wkeSetTransparent(wkeWebView view, bool transparent);
void wkeSetNavigationToNewWindowEnable(wkeWebView view, bool enable);
void wkeSetCookieJarFullPath(wkeWebView view, const wchar_t* path);
void wkeSetLocalStorageFullPath(wkeWebView view, const wchar_t* path);
void wkeSetViewSettings(wkeWebView view, const wkeViewSettings* settings);

// An empty URL loads nothing and is not reported.
void wkeLoadURLW(wkeWebView view, const wchar_t* url);
void wkeStopLoading(wkeWebView view);
bool wkeIsLoadingSucceeded(wkeWebView view);

void wkeOnLoadUrlFail(wkeWebView view, wkeLoadUrlFailCallback callback, void* param);
void wkeOnLoadingFinish(wkeWebView view, wkeLoadingFinishCallback callback, void* param);
void wkeOnCreateView(wkeWebView view, wkeCreateViewCallback callback, void* param);
void wkeOnPaintUpdated(wkeWebView view, wkePaintUpdatedCallback callback, void* param);
void wkeOnLoadUrlBegin(wkeWebView view, wkeLoadUrlBeginCallback callback, void* param);
void wkeOnLoadUrlEnd(wkeWebView view, wkeLoadUrlEndCallback callback, void* param);
void wkeOnURLChanged(wkeWebView view, wkeURLChangedCallback callback, void* param);
void wkeOnNavigation(wkeWebView view, wkeNavigationCallback callback, void* param);
const wchar_t* wkeToStringW(wkeString string);

// The page's size; known once a load finished (0 before).
int wkeContentsWidth(wkeWebView view);
int wkeContentsHeight(wkeWebView view);
void wkeResize(wkeWebView view, int width, int height);
// The rendered page (ARGB, premultiplied), owned by the view; null before
// the first paint.
cairo_surface_t* wkeGetViewDC(wkeWebView view);

// Input in view coordinates. message: WM_MOUSEMOVE .. WM_MBUTTONDBLCLK;
// flags: MK_* bits; key: a VK_* code; for wkeFireKeyPressEvent a character.
bool wkeFireMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags);
bool wkeFireMouseWheelEvent(wkeWebView view, int x, int y, int delta, unsigned flags);
bool wkeFireKeyDownEvent(wkeWebView view, unsigned key, unsigned flags, bool systemKey);
bool wkeFireKeyUpEvent(wkeWebView view, unsigned key, unsigned flags, bool systemKey);
bool wkeFireKeyPressEvent(wkeWebView view, unsigned charCode, unsigned flags, bool systemKey);
// WM_MOUSELEAVE: the pointer left the view.
bool wkeMouseEvent(wkeWebView view, unsigned message, int x, int y, unsigned flags);
void wkeSetFocus(wkeWebView view);
void wkeKillFocus(wkeWebView view);
// The text caret of the focused field (view coordinates; zero when none).
wkeRect wkeGetCaret(wkeWebView view);
int wkeGetCursorInfoType(wkeWebView view);
