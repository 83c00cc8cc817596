#pragma once
// A web page inside a kit window ("wkeWebkit"): the control owns one view of
// the web engine, feeds it the control's size and input, copies the page
// into its paint, turns the engine's notifications into EventWkeNotify and
// tells its host how each load ended (WM_WKE_LOAD_RESULT). A load that takes
// too long is stopped.
//
// The engine is started once by the program (WkeEngineStart); without it
// (the offscreen back-end, or no display) every web view stays empty.
//
// A view shows only https pages of the configured site (SetWkeTrustedSite),
// the program's own local pages (file:///) and blank pages. A page's link to
// another web address, and any page's new window, open in the desktop's
// browser instead; everything else a page asks for is refused (the engine
// adds its own rules: no downloads, no local files from a page, wke.h).
#include "platform/kit/event_args.h"
#include "platform/kit/swindow.h"
#include "platform/kit/timeline.h"
#include "platform/webview/wke.h"

namespace SOUI {

// Posted to the control's host: wParam one of the results below, lParam the control.
enum : UINT { WM_WKE_LOAD_RESULT = 1158 };
enum : int { WKE_LOAD_SUCCEEDED = 0, WKE_LOAD_FAILED = -9999, WKE_LOAD_TIMEOUT = -9998 };

// Codes of EventWkeNotify.
enum : int {
  WKE_NOTIFY_NEW_WINDOW = 0,
  WKE_NOTIFY_LOAD_SUCCEEDED = 1,
  WKE_NOTIFY_LOAD_FAILED = 2,
  WKE_NOTIFY_URL_BEGIN = 3,
  WKE_NOTIFY_URL_END = 4,
  WKE_NOTIFY_PAINTED = 5,
  WKE_NOTIFY_URL_CHANGED = 6,
  WKE_NOTIFY_TIMEOUT = 7,
};

class EventWkeNotify : public TplEventArgs<EventWkeNotify> {
  DEF_SOBJECT(TplEventArgs<EventWkeNotify>, L"on_wkenotify")
 public:
  enum { EventID = 32071414 };
  explicit EventWkeNotify(SObject* source) : TplEventArgs<EventWkeNotify>(source) {}
  int nCode = 0;
  int nContentWidth = 0;   // codes 5 and 6, in the control's pixels
  int nContentHeight = 0;
  SStringW strUrl;         // code 6
};

// How the engine's functions are found by name; null: the engine library is missing.
using WkeProcResolver = void* (*)(const char* name);

// Starts the engine: 1 when it runs, 0 when its library is missing (the
// offscreen back-end has none). A function the engine lacks is reported
// with a message box "wke api not found" (caption: its name) and never called.
int WkeEngineStart();
int WkeEngineStartWith(WkeProcResolver resolve);
bool WkeEngineStarted();
// Pages at the screen's scale (start-up, when the engine runs).
void WkeEngineEnableHighDpi();
// wkeShutdown when the engine was started; web views are empty afterwards.
void WkeEngineShutdown();

// The screen's scale in percent (start-up stores it once; 100 by default).
void SetWkeScreenScale(int percent);
int GetWkeScreenScale();

// The site whose https pages the views show (start-up sets it from the
// online settings; none by default, and an address that is not https names
// no site).
void SetWkeTrustedSite(const std::wstring& siteUrl);
// Whether a view may show `url`: an https page of the site; with
// `byProgram` (the program's own load, not a page's) also a local page
// (file:///) and a blank page.
bool WkeMayShow(const std::wstring& url, bool byProgram);

class SWkeWebkit : public SWindow, public ITimelineHandler {
  DEF_SOBJECT(SWindow, L"wkeWebkit")
 public:
  SWkeWebkit();
  ~SWkeWebkit() override;

  wkeWebView GetWebView() const { return m_view; }
  const SStringW& GetUrl() const { return m_url; }
  int GetCorner() const { return m_corner; }
  // The page's size in the control's pixels.
  CSize GetContentSize();
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  UINT OnGetDlgCode() const override { return SC_WANTALLKEYS; }
  BOOL OnSetCursor(const CPoint& pt) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // The load time-out, one timeline tick (10 ms).
  void UrlOverTimeCounterRun();
  void OnNextFrame() override { UrlOverTimeCounterRun(); }
  bool IsCounting() const { return m_counting; }
  unsigned long long GetTickCount() const { return m_ticks; }

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"url", OnAttrUrl)
    ATTR_CUSTOM(L"url_changeLoad", OnAttrChangeLoad)
    ATTR_CUSTOM(L"corner", OnAttrCorner)
  SOUI_ATTRS_END()

 protected:
  int OnCreate(void*) override;
  void OnDestroy() override;
  void OnPaint(IRenderTarget* rt) override;
  void OnSize(UINT type, CSize size) override;

 private:
  HRESULT OnAttrUrl(const SStringW& v, BOOL loading);
  HRESULT OnAttrChangeLoad(const SStringW& v, BOOL loading);
  HRESULT OnAttrCorner(const SStringW& v, BOOL loading);
  void Load();
  // Starts or ends the load's time-out count, with the timeline that drives it.
  void Count(bool on);
  double Ratio() const;
  void Notify(int code, CSize content = CSize(), const SStringW& url = SStringW());
  void PostResult(int result);
  bool ForwardMouse(UINT msg, WPARAM w, LPARAM l);
  void PlaceImeWindows();

  // Engine callbacks (the control is the user data).
  static void OnLoadUrlFail(wkeWebView view, void* param, const char* url, void* job);
  static void OnLoadingFinish(wkeWebView view, void* param, wkeString url, wkeLoadingResult result,
                              wkeString failedReason);
  static wkeWebView OnCreateView(wkeWebView view, void* param, int navigationType, wkeString url,
                                 const void* windowFeatures);
  static void OnPaintUpdated(wkeWebView view, void* param, cairo_surface_t* dc, int x, int y, int cx, int cy);
  static bool OnLoadUrlBegin(wkeWebView view, void* param, const char* url, void* job);
  static void OnLoadUrlEnd(wkeWebView view, void* param, const char* url, void* job, void* buf, int len);
  static void OnURLChanged(wkeWebView view, void* param, wkeString url);
  static bool OnNavigation(wkeWebView view, void* param, wkeNavigationType type, wkeString url);

  wkeWebView m_view = nullptr;
  SStringW m_url;
  BOOL m_changeLoadOnly = FALSE;
  int m_corner = 0;
  unsigned long long m_ticks = 0;
  bool m_counting = false;
  bool m_timedOut = false;
  ISwndContainer* m_timelineOwner = nullptr;
};

}  // namespace SOUI
