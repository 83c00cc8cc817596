// The web-view engine on WebKitGTK: each view is a WebKitWebView inside a
// GtkOffscreenWindow; the window's surface is the view's bitmap and its
// damage events are the view's repaints. Input arrives as Win32-style
// messages and is handed to the WebKit widget as synthetic GDK events.
//
// WebKit fixes a page's storage (local storage, cookies) per web context
// when the context is made, so the WebKitWebView is made on first use,
// after the caller has set the paths. WebKit itself is opened then too: a
// view that never shows a page costs no more than its offscreen window.
#include "platform/webview/wke.h"

#include <fcntl.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/os/debug_output.h"
#include "platform/os/private_files.h"
#include "platform/os/utf8_text.h"
#include "platform/os/win_types.h"
#include "platform/webview/webkit_library.h"

// Built on the stack by the signal handlers and passed to a callback by address. The text, and a
// pointer got from it by wkeToStringW, ends when that handler returns, so a callback that needs it
// longer must copy it.
struct wkeStringImpl {
  std::wstring text;
};

namespace {

bool g_initialized = false;
// Read by Zoom when a view's WebKit widget is made, so turning it on later leaves widgets that
// already exist at their old scale.
bool g_highDpi = false;
const WebKitLibrary* g_webkit = nullptr;  // set with the first WebKitWebView
// Made by the first ContextFor and emptied by wkeShutdown. The map holds one reference to each
// context; the pointers ContextFor returns are borrowed from it.
std::map<std::string, WebKitWebContext*>* g_contexts = nullptr;  // by storage path

std::string Utf8(const wchar_t* w) { return w ? WideToUtf8Lenient(w) : std::string(); }

std::wstring Wide(const char* utf8) { return utf8 ? Utf8ToWideLenient(utf8) : std::wstring(); }

}  // namespace

// One view: its GTK objects, the settings kept until the widget exists, the state of the load
// being reported, and the caller's callbacks. The signal handlers get a pointer to it as their
// user data, so wkeDestroyWebView has to cut them off before deleting it.
struct wkeWebViewImpl {
  GtkWidget* window = nullptr;    // the offscreen top-level
  // Not a reference of its own: the offscreen window holds the widget as its child, and destroying
  // the window lets go of it.
  WebKitWebView* web = nullptr;   // made on first use
  GCancellable* cancel = nullptr; // ends script probes when the view goes
  std::string storagePath, cookiePath;
  bool transparent = false;
  bool hasBackground = false;
  std::uint32_t background = 0;
  // While true, OnCreate drops a page's new window without asking onCreate.
  bool newWindows = true;
  int width = 1, height = 1;

  bool active = false;     // a load of wkeLoadURLW awaits its report
  std::string programUri;  // that load, until WebKit asks about it
  bool refused = false;    // a navigation or reply was refused during it
  // Raised by OnLoadFailed and lowered by OnLoadChanged. WebKit follows a failed load with a
  // FINISHED event, which would otherwise be reported as a success.
  int skipFinish = 0;      // ends of loads already reported or replaced
  bool succeeded = false;  // the last reported load
  bool committed = false;  // a page is there (scripts may run)
  std::string committedUri;  // its address
  std::vector<std::string> privateFolders;  // where the page's storage lives
  // In view pixels: the page's own CSS pixels times the zoom level, as worked out by OnProbed.
  int contentWidth = 0, contentHeight = 0;
  wkeRect caret{0, 0, 0, 0};
  int cursor = WkeCursorInfoPointer;
  // At most one script runs at a time. Requests that come meanwhile are folded into probeAgain, so
  // a burst of repaints costs one further run and not one each.
  bool probing = false, probeAgain = false;

  wkeLoadUrlFailCallback onFail = nullptr;
  void* onFailParam = nullptr;
  wkeLoadingFinishCallback onFinish = nullptr;
  void* onFinishParam = nullptr;
  wkeCreateViewCallback onCreate = nullptr;
  void* onCreateParam = nullptr;
  wkePaintUpdatedCallback onPaint = nullptr;
  void* onPaintParam = nullptr;
  wkeLoadUrlBeginCallback onBegin = nullptr;
  void* onBeginParam = nullptr;
  wkeLoadUrlEndCallback onEnd = nullptr;
  void* onEndParam = nullptr;
  wkeURLChangedCallback onUrl = nullptr;
  void* onUrlParam = nullptr;
  wkeNavigationCallback onNavigate = nullptr;
  void* onNavigateParam = nullptr;
};

namespace {

// The page zoom that stands in for the screen's scale: 144 dpi gives 144 / 96 = 1.5. GDK answers
// -1 when no resolution is set; that case, a missing screen and high-DPI support left off give
// 1.0.
double Zoom() {
  if (!g_highDpi) return 1.0;
  GdkScreen* screen = gdk_screen_get_default();
  double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

// Content size and caret, asked of the page itself.
constexpr const char kProbeScript[] =
    "(function(){var d=document.documentElement,b=document.body;"
    "var w=Math.max(d?d.scrollWidth:0,b?b.scrollWidth:0),h=Math.max(d?d.scrollHeight:0,b?b.scrollHeight:0);"
    "var c=[0,0,0,0],a=document.activeElement,s=window.getSelection();"
    "if(a&&a!==b&&(a.tagName==='INPUT'||a.tagName==='TEXTAREA')){var r=a.getBoundingClientRect();"
    "c=[r.left+2,r.top+2,1,Math.max(0,r.height-4)];}"
    "else if(s&&s.rangeCount){var q=s.getRangeAt(0).getClientRects();"
    "if(q.length){var r=q[q.length-1];c=[r.right,r.top,1,r.height];}}"
    "return [w,h].concat(c).map(Math.round).join(',');})()";

void Probe(wkeWebViewImpl* v);

// Takes the answer of kProbeScript, six whole numbers joined by commas: content width, content
// height, then the caret's x, y, width and height. With a zoom of 1.5, "800,600,10,20,1,16"
// becomes a 1200 x 900 page with the caret at 15,30, one pixel wide and 24 high. A text that does
// not yield all six leaves the old values in place.
void OnProbed(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = g_webkit->webkit_web_view_evaluate_javascript_finish(
      reinterpret_cast<WebKitWebView*>(source), result, &error);
  // This test has to come before data is used: wkeDestroyWebView cancels the probe and deletes the
  // view, and the answer arrives after that, with data pointing at freed memory.
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {  // the view is gone
    g_error_free(error);
    return;
  }
  auto* v = static_cast<wkeWebViewImpl*>(data);
  // Cleared before the repeat at the end, or Probe would see a run in progress and only set
  // probeAgain once more.
  v->probing = false;
  if (error) g_error_free(error);
  if (value) {
    gchar* text = g_webkit->jsc_value_to_string(value);
    int n[6] = {0, 0, 0, 0, 0, 0};
    if (text && std::sscanf(text, "%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) == 6) {
      const double z = g_webkit->webkit_web_view_get_zoom_level(v->web);
      const int w = static_cast<int>(n[0] * z), h = static_cast<int>(n[1] * z);
      v->caret = {static_cast<int>(n[2] * z), static_cast<int>(n[3] * z), static_cast<int>(n[4] * z),
                  static_cast<int>(n[5] * z)};
      const bool changed = w != v->contentWidth || h != v->contentHeight;
      v->contentWidth = w;
      v->contentHeight = h;
      // A new page size is told as a repaint of the whole view, so that a caller who reads
      // wkeContentsWidth and wkeContentsHeight while painting gets to see it.
      if (changed && v->onPaint) v->onPaint(v, v->onPaintParam, wkeGetViewDC(v), 0, 0, v->width, v->height);
    }
    g_free(text);
    g_object_unref(value);
  }
  if (v->probeAgain) {
    v->probeAgain = false;
    Probe(v);
  }
}

// Starts an asynchronous measurement; the stored size and caret change only when OnProbed runs.
// Callers therefore read the values of the last finished probe, never of the one they just asked
// for.
void Probe(wkeWebViewImpl* v) {
  // Before the first page a script would make WebKit load an empty one.
  if (!v->web || !v->committed) return;
  if (v->probing) {
    v->probeAgain = true;
    return;
  }
  v->probing = true;
  g_webkit->webkit_web_view_evaluate_javascript(v->web, kProbeScript, -1, nullptr, nullptr, v->cancel, OnProbed, v);
}

// Passes the damaged area on and then probes, since whatever changed the picture may also have
// moved the caret or changed the page's size. FALSE lets GTK go on handling the event.
gboolean OnDamage(GtkWidget*, GdkEventExpose* event, gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  if (v->onPaint) {
    const GdkRectangle& r = event->area;
    v->onPaint(v, v->onPaintParam, wkeGetViewDC(v), r.x, r.y, r.width, r.height);
  }
  Probe(v);
  return FALSE;
}

// Each wkeLoadURLW is reported once: by onFail when it fails or is stopped,
// else by onFinish. WebKit reports a load that a newer one replaced as
// cancelled (often after the newer one started); that load and its end are
// not the caller's.
// WebKit makes the page's storage files with its own modes; inside the
// private folder they are the user's alone, and they are made so too.
void KeepPrivate(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  for (const auto& folder : folders) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::error_code ignored;
      // Setting permissions follows a link, so without this the mode of a file outside the folder
      // could be changed.
      if (it->is_symlink(ignored)) continue;
      const bool dir = it->is_directory(ignored);
      fs::permissions(it->path(), dir ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                      ignored);
    }
  }
}

// Follows the main page's load. COMMITTED marks the moment a page exists, which Probe waits for
// and whose address OnDecidePolicy compares with; FINISHED ends the load, whether it went well or
// not, and leads to onFinish only if neither skipFinish nor a cleared active flag stops it.
void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    v->committed = true;
    const char* uri = g_webkit->webkit_web_view_get_uri(v->web);
    v->committedUri = uri ? uri : "";
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  KeepPrivate(v->privateFolders);
  v->refused = false;
  // Example: load A is replaced by load B. OnLoadFailed counts A's cancellation (skipFinish 1),
  // A's FINISHED brings it back to 0 here, and active stays set, so B's own FINISHED is the one
  // reported.
  if (v->skipFinish > 0) {
    --v->skipFinish;
    return;
  }
  Probe(v);
  if (!v->active) return;
  // Cleared before the callback, which may call wkeLoadURLW itself; clearing it afterwards would
  // wipe out the new load's mark and that load would go unreported.
  v->active = false;
  v->succeeded = true;
  if (v->onFinish) {
    wkeStringImpl url{Wide(g_webkit->webkit_web_view_get_uri(v->web))};
    wkeStringImpl reason;
    v->onFinish(v, v->onFinishParam, &url, WKE_LOADING_SUCCEEDED, &reason);
  }
}

// Sorts failures into two kinds. A cancellation, or a policy interruption this engine did not
// cause, is swallowed and only its FINISHED event counted. A real error, or a refusal made during
// the caller's load, is logged and, if a load is still waiting for its report, told through
// onFail.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  const bool byPolicy = g_error_matches(error, g_webkit->webkit_policy_error_quark(),
                                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  // A load this engine refused (a download, a page elsewhere) failed.
  const bool refused = byPolicy && v->refused;
  // Used up by the first policy error, so that a later interruption is not taken for a refusal
  // too.
  if (byPolicy) v->refused = false;
  if (!refused && (byPolicy || g_error_matches(error, g_webkit->webkit_network_error_quark(),
                                               WEBKIT_NETWORK_ERROR_CANCELLED))) {
    ++v->skipFinish;  // replaced by a newer load, or stopped (reported when stopped)
    return TRUE;
  }
  gchar* line = g_strdup_printf("web view: loading %s failed: %s (%s %d)\n", uri, error->message,
                                 g_quark_to_string(error->domain), error->code);
  const std::wstring wline = Wide(line);
  g_free(line);
  OutputDebugStringW(wline.c_str());
  if (v->active) {
    // As in OnLoadChanged, the state is settled before the callback so that onFail may start the
    // next load. The FINISHED event that WebKit sends after this failure is counted in advance.
    v->active = false;
    v->succeeded = false;
    ++v->skipFinish;
    if (v->onFail) v->onFail(v, v->onFailParam, uri, v);
  }
  return TRUE;  // no error page: the view stays as it was
}

// WebKit emits "finished" for a resource that failed as well, so onEnd does not mean success. No
// content is handed over: the buffer is null and the length 0.
void OnResourceFinished(WebKitWebResource* resource, gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  if (v->onEnd) v->onEnd(v, v->onEndParam, g_webkit->webkit_web_resource_get_uri(resource), resource, nullptr, 0);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void OnResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  // The resource pointer serves as the job handle, and onEnd gets the same one, so a caller can
  // pair the two calls. The bool that onBegin returns is not looked at. The "finished" handler is
  // connected after the call, which keeps begin ahead of end.
  if (v->onBegin) v->onBegin(v, v->onBeginParam, g_webkit->webkit_web_resource_get_uri(resource), resource);
  g_signal_connect(resource, "finished", G_CALLBACK(OnResourceFinished), v);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void OnUriChanged(GObject*, GParamSpec*, gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  if (!v->onUrl) return;
  wkeStringImpl url{Wide(g_webkit->webkit_web_view_get_uri(v->web))};
  v->onUrl(v, v->onUrlParam, &url);
}

// A page's new window: the caller is told; a view it names gets the page as
// that page's navigation (never as the program's own load, so the rules of
// OnDecidePolicy hold for it). No window is made either way.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  WebKitURIRequest* request = g_webkit->webkit_navigation_action_get_request(action);
  const char* uri = request ? g_webkit->webkit_uri_request_get_uri(request) : nullptr;
  // The callback's view is used only if its widget already exists. The address is loaded directly,
  // without setting active or programUri, so the load is not reported through onFinish or onFail
  // and gets no pass as the program's own.
  if (!v->newWindows && uri) {
    wkeStringImpl url{Wide(uri)};
    wkeWebView target = v->onCreate ? v->onCreate(v, v->onCreateParam, 0, &url, nullptr) : nullptr;
    if (target && target->web) g_webkit->webkit_web_view_load_uri(target->web, uri);
  }
  // Null tells WebKit that no view was made for the new window.
  return nullptr;
}

// The colon test makes the match exact: "https:" does not pass for "http", because the character
// after the first four is 's'. That is why callers ask about both. A null address has no scheme.
bool HasScheme(const char* uri, const char* scheme) {
  const size_t n = std::strlen(scheme);
  return uri && g_ascii_strncasecmp(uri, scheme, n) == 0 && uri[n] == ':';
}

// A move within the page shown (another #fragment of its address).
bool SameDocument(const char* uri, const std::string& shown) {
  if (!uri || shown.empty()) return false;
  const std::string target(uri);
  return target.substr(0, target.find('#')) == shown.substr(0, shown.find('#'));
}

// Turns a decision down and logs it. The mark is set only while a load of the caller awaits its
// report: OnLoadFailed then reports that load as failed, while a refused click on a page already
// loaded stays silent.
void Refuse(wkeWebViewImpl* v, WebKitPolicyDecision* decision, const char* what, const char* uri) {
  g_webkit->webkit_policy_decision_ignore(decision);
  v->refused = v->active;
  const std::wstring line = Wide((std::string("web view: ") + what + " refused: " + (uri ? uri : "") + "\n").c_str());
  OutputDebugStringW(line.c_str());
}

// Every navigation, new window and reply passes here.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    g_webkit->webkit_policy_decision_use(decision);  // goes on to OnCreate, which opens nothing
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = reinterpret_cast<WebKitResponsePolicyDecision*>(decision);
    WebKitURIResponse* reply = g_webkit->webkit_response_policy_decision_get_response(response);
    const char* uri = reply ? g_webkit->webkit_uri_response_get_uri(reply) : nullptr;
    SoupMessageHeaders* headers = reply ? g_webkit->webkit_uri_response_get_http_headers(reply) : nullptr;
    const char* disposition = headers ? g_webkit->soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    // Only the first ten characters count, in any case, since the header usually goes on with
    // parameters such as a file name.
    const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    if (attachment || !g_webkit->webkit_response_policy_decision_is_mime_type_supported(response)) {
      Refuse(v, decision, "a download", uri);
      return TRUE;
    }
    g_webkit->webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* navigation = reinterpret_cast<WebKitNavigationPolicyDecision*>(decision);
  WebKitNavigationAction* action = g_webkit->webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = action ? g_webkit->webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? g_webkit->webkit_uri_request_get_uri(request) : nullptr;
  // The program's own load, asked about once; its redirects are the page's.
  if (uri && !v->programUri.empty() && v->programUri == uri && !g_webkit->webkit_navigation_action_is_redirect(action)) {
    // The pass is good for one use. If it stayed, a page could later go to the same address
    // without the checks below, which matters most when the program had opened a local file.
    v->programUri.clear();
    g_webkit->webkit_policy_decision_use(decision);
    return TRUE;
  }
  // These come before the scheme check because neither about: pages nor a #fragment move inside a
  // local file would get past it. about:srcdoc is the address of a frame whose content is written
  // in its parent page.
  if (uri && (g_ascii_strcasecmp(uri, "about:blank") == 0 || g_ascii_strcasecmp(uri, "about:srcdoc") == 0 ||
              SameDocument(uri, v->committedUri))) {
    g_webkit->webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A request without an address ends here too, since HasScheme is false for null.
  if (!HasScheme(uri, "http") && !HasScheme(uri, "https")) {
    Refuse(v, decision, "a page's navigation off the web", uri);
    return TRUE;
  }
  wkeStringImpl url{Wide(uri)};
  // The cast works because wkeNavigationType numbers its values as WebKit does, from link click 0
  // to other 5. Renumbering the enum would need a mapping here.
  const auto kind = static_cast<wkeNavigationType>(g_webkit->webkit_navigation_action_get_navigation_type(action));
  if (v->onNavigate && !v->onNavigate(v, v->onNavigateParam, kind, &url)) {
    Refuse(v, decision, "a navigation", uri);
    return TRUE;
  }
  g_webkit->webkit_policy_decision_use(decision);
  return TRUE;
}

// The last guard: a download that starts anyway is cancelled before it has
// a file.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = g_webkit->webkit_download_get_request(download);
  const char* uri = request ? g_webkit->webkit_uri_request_get_uri(request) : nullptr;
  OutputDebugStringW(Wide((std::string("web view: a download cancelled: ") + (uri ? uri : "") + "\n").c_str()).c_str());
  g_webkit->webkit_download_cancel(download);
}

// Only stores the shape; the caller fetches it with wkeGetCursorInfoType. A link inside an
// editable area shows the hand, because the link is tested first.
void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
  auto* v = static_cast<wkeWebViewImpl*>(data);
  if (g_webkit->webkit_hit_test_result_context_is_link(hit))
    v->cursor = WkeCursorInfoHand;
  else if (g_webkit->webkit_hit_test_result_context_is_editable(hit))
    v->cursor = WkeCursorInfoIBeam;
  else
    v->cursor = WkeCursorInfoPointer;
}

// "<path>.storage", made for this user alone; empty when it cannot be had
// (another owner, another user's link, no room).
std::string PrivateFolderFor(const std::string& path) {
  const std::string folder = path + ".storage";
  return EnsurePrivateFolder(folder) ? folder : std::string();
}

// The cookie file, made 0600 before WebKit opens it (SQLite keeps the mode,
// also for its journal files).
bool MakePrivateFile(const std::string& path) {
  const int fd = OpenPrivateFile(path, O_RDWR);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The context of a view's storage paths (one per pair), and the private
// folders it keeps them in.
WebKitWebContext* ContextFor(const std::string& storagePath, const std::string& cookiePath,
                             std::vector<std::string>* folders) {
  const std::string storage = storagePath.empty() ? std::string() : PrivateFolderFor(storagePath);
  const std::string cookies = cookiePath.empty() ? std::string() : PrivateFolderFor(cookiePath);
  for (const auto& folder : {storage, cookies})
    if (!folder.empty()) folders->push_back(folder);
  if (!g_contexts) g_contexts = new std::map<std::string, WebKitWebContext*>;
  // A line break joins the paths, so that the pairs "ab" + "c" and "a" + "bc" get different keys.
  const std::string key = storagePath + '\n' + cookiePath;
  auto it = g_contexts->find(key);
  if (it != g_contexts->end()) return it->second;
  if ((!storagePath.empty() && storage.empty()) || (!cookiePath.empty() && cookies.empty()))
    OutputDebugStringW(L"web view: no private folder for the page's storage; it is kept in memory only\n");
  WebKitWebsiteDataManager* data =
      storage.empty() ? g_webkit->webkit_website_data_manager_new_ephemeral()
                      : g_webkit->webkit_website_data_manager_new("base-data-directory", storage.c_str(),
                                                                  "base-cache-directory",
                                                                  (storage + "/cache").c_str(), nullptr);
  WebKitWebContext* context = g_webkit->webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string cookieFile = cookies.empty() ? std::string() : cookies + "/cookies.sqlite";
  if (!cookieFile.empty() && MakePrivateFile(cookieFile))
    g_webkit->webkit_cookie_manager_set_persistent_storage(g_webkit->webkit_web_context_get_cookie_manager(context),
                                                           cookieFile.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  (*g_contexts)[key] = context;
  return context;
}

// A colour from wkeSetViewSettings wins over transparency, and without either the page is opaque
// white. 0x80FF0000 gives red 1.0, green and blue 0 and alpha 128 / 255, about 0.5. Before the
// widget exists this does nothing; Web calls it again once it does.
void ApplyBackground(wkeWebViewImpl* v) {
  if (!v->web) return;
  GdkRGBA rgba{1, 1, 1, 1};
  if (v->hasBackground) {
    rgba = {((v->background >> 16) & 0xFF) / 255.0, ((v->background >> 8) & 0xFF) / 255.0,
            (v->background & 0xFF) / 255.0, ((v->background >> 24) & 0xFF) / 255.0};
  } else if (v->transparent) {
    rgba = {0, 0, 0, 0};
  }
  g_webkit->webkit_web_view_set_background_color(v->web, &rgba);
}

// The WebKit widget, made on first use.
WebKitWebView* Web(wkeWebViewImpl* v) {
  if (v->web || !g_initialized) return v->web;
  if (!g_webkit) g_webkit = LoadWebKitLibrary();
  if (!g_webkit) return nullptr;
  WebKitSettings* settings = g_webkit->webkit_settings_new();
  // The page is painted into the offscreen window's surface, never composited on a GPU.
  g_webkit->webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_webkit->webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  v->web = static_cast<WebKitWebView*>(g_object_new(g_webkit->webkit_web_view_get_type(), "web-context",
                                                    ContextFor(v->storagePath, v->cookiePath, &v->privateFolders), "settings", settings,
                                                    nullptr));
  g_object_unref(settings);
  g_webkit->webkit_web_view_set_zoom_level(v->web, Zoom());
  ApplyBackground(v);
  gtk_widget_set_size_request(GTK_WIDGET(v->web), v->width, v->height);
  // The container takes over the new widget's floating reference, which makes the window its
  // owner.
  gtk_container_add(GTK_CONTAINER(v->window), GTK_WIDGET(v->web));
  gtk_widget_show_all(v->window);
  g_signal_connect(v->web, "load-changed", G_CALLBACK(OnLoadChanged), v);
  g_signal_connect(v->web, "load-failed", G_CALLBACK(OnLoadFailed), v);
  g_signal_connect(v->web, "resource-load-started", G_CALLBACK(OnResourceStarted), v);
  g_signal_connect(v->web, "notify::uri", G_CALLBACK(OnUriChanged), v);
  g_signal_connect(v->web, "create", G_CALLBACK(OnCreate), v);
  g_signal_connect(v->web, "decide-policy", G_CALLBACK(OnDecidePolicy), v);
  g_signal_connect(v->web, "mouse-target-changed", G_CALLBACK(OnMouseTarget), v);
  g_signal_connect(v->window, "damage-event", G_CALLBACK(OnDamage), v);
  return v->web;
}

// GDK counts the middle button as 2 and the right one as 3, the numbers wkeFireMouseEvent uses as
// well.
guint ModifierState(unsigned mk) {
  guint state = 0;
  if (mk & MK_LBUTTON) state |= GDK_BUTTON1_MASK;
  if (mk & MK_MBUTTON) state |= GDK_BUTTON2_MASK;
  if (mk & MK_RBUTTON) state |= GDK_BUTTON3_MASK;
  if (mk & MK_SHIFT) state |= GDK_SHIFT_MASK;
  if (mk & MK_CONTROL) state |= GDK_CONTROL_MASK;
  return state;
}

// The modifiers held right now, read from the keymap. The key functions use this and ignore the
// flags passed to them.
guint KeyboardState() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display)) : 0;
}

// Sends a synthetic event to the WebKit widget; true when it took it.
bool Send(wkeWebViewImpl* v, GdkEvent* event, bool pointer) {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* device = seat ? (pointer ? gdk_seat_get_pointer(seat) : gdk_seat_get_keyboard(seat)) : nullptr;
  if (device) gdk_event_set_device(event, device);
  const bool handled = gtk_widget_event(GTK_WIDGET(v->web), event);
  gdk_event_free(event);
  return handled;
}

// The widget must be realized, or it has no GDK window to put in the event; the input functions
// check that first. The extra reference is needed because gdk_event_free gives up one on the
// window.
GdkEvent* NewEvent(wkeWebViewImpl* v, GdkEventType type) {
  GdkEvent* e = gdk_event_new(type);
  e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(v->web))));
  e->any.send_event = TRUE;
  return e;
}

// Letters give the lower-case keyval, with Shift carried in the event's state. Function keys run
// in step from 0x70: 0x74 is F1 + 4, which is F5. 0 means the key has no counterpart here, and the
// key functions then return false.
guint KeyvalFromVk(unsigned vk) {
  if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
  if (vk >= 0x70 && vk <= 0x87) return GDK_KEY_F1 + (vk - 0x70);
  switch (vk) {
    case VK_BACK: return GDK_KEY_BackSpace;
    case VK_TAB: return GDK_KEY_Tab;
    case VK_RETURN: return GDK_KEY_Return;
    case VK_ESCAPE: return GDK_KEY_Escape;
    case VK_SPACE: return GDK_KEY_space;
    case VK_PRIOR: return GDK_KEY_Page_Up;
    case VK_NEXT: return GDK_KEY_Page_Down;
    case VK_END: return GDK_KEY_End;
    case VK_HOME: return GDK_KEY_Home;
    case VK_LEFT: return GDK_KEY_Left;
    case VK_UP: return GDK_KEY_Up;
    case VK_RIGHT: return GDK_KEY_Right;
    case VK_DOWN: return GDK_KEY_Down;
    case VK_DELETE: return GDK_KEY_Delete;
    case 0x2D: return GDK_KEY_Insert;
    default: return 0;
  }
}

// Fills in a key event as a keyboard would have sent it, with the hardware code and group of the
// first key that yields this keyval. If the layout has no such key, both stay 0 and the keyval
// alone tells what was typed.
bool SendKey(wkeWebViewImpl* v, GdkEventType type, guint keyval, guint state) {
  GdkEvent* e = NewEvent(v, type);
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  e->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                        &count) &&
      count > 0) {
    e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    e->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  const gunichar ch = gdk_keyval_to_unicode(keyval);
  // Only printable characters typed without Ctrl or Alt carry text: "a" has length 1, "é" length 2
  // in UTF-8. Tab (0x09) or Ctrl+C gets an empty string. The zeroed buffer supplies the end mark
  // that g_unichar_to_utf8 does not write.
  if (ch >= 0x20 && !(state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
    char buf[8] = {};
    e->key.length = g_unichar_to_utf8(ch, buf);
    e->key.string = g_strdup(buf);
  } else {
    e->key.string = g_strdup("");
  }
  return Send(v, e, false);
}

// A key the character message does not also carry (editing, moving, or with Ctrl/Alt).
bool IsCommandKey(unsigned vk, guint state) {
  const bool printable = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE;
  return !printable || (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK));
}

}  // namespace

// GTK has to be started by the program beforehand, since the default display is null until then. A
// repeated call changes nothing and returns true.
bool wkeInitializeEx(const void*) {
  if (g_initialized) return true;
  if (!gdk_display_get_default()) return false;  // GTK has no display: the engine cannot run
  g_initialized = true;
  return true;
}

// Gives up the map's references to the contexts. Afterwards no view and no new widget can be made
// until wkeInitializeEx is called again; the loaded WebKit library is kept for that.
void wkeShutdown() {
  if (g_contexts) {
    for (auto& [key, context] : *g_contexts) g_object_unref(context);
    delete g_contexts;
    g_contexts = nullptr;
  }
  g_initialized = false;
}

bool wkeIsInitialize() { return g_initialized; }

void wkeEnableHighDPISupport() { g_highDpi = true; }

wkeWebView wkeCreateWebView() {
  if (!g_initialized) return nullptr;
  auto* v = new wkeWebViewImpl;
  v->window = gtk_offscreen_window_new();
  // A reference of the view's own, so that the pointer stays valid through gtk_widget_destroy
  // until wkeDestroyWebView releases it.
  g_object_ref_sink(v->window);
  gtk_window_set_default_size(GTK_WINDOW(v->window), v->width, v->height);
  v->cancel = g_cancellable_new();
  return v;
}

// Null is allowed. The probe is cancelled first, so that OnProbed leaves the deleted view alone.
// The widget's handlers are disconnected before the load is stopped, so the cancellation this
// causes is not handled or reported.
void wkeDestroyWebView(wkeWebView v) {
  if (!v) return;
  g_cancellable_cancel(v->cancel);
  g_object_unref(v->cancel);
  if (v->web) {
    g_signal_handlers_disconnect_by_data(v->web, v);
    g_webkit->webkit_web_view_stop_loading(v->web);
  }
  g_signal_handlers_disconnect_by_data(v->window, v);
  gtk_widget_destroy(v->window);
  g_object_unref(v->window);
  delete v;
}

void wkeSetHandle(wkeWebView, void*) {}  // views are never parented to a window here

void wkeSetTransparent(wkeWebView v, bool transparent) {
  v->transparent = transparent;
  ApplyBackground(v);
}

void wkeSetNavigationToNewWindowEnable(wkeWebView v, bool enable) { v->newWindows = enable; }

// Works only until the widget is made, after which the path is ignored without notice. wkeResize
// makes the widget just as wkeLoadURLW does, so both storage paths must be set before either is
// called.
void wkeSetCookieJarFullPath(wkeWebView v, const wchar_t* path) {
  if (!v->web) v->cookiePath = Utf8(path);
}

void wkeSetLocalStorageFullPath(wkeWebView v, const wchar_t* path) {
  if (!v->web) v->storagePath = Utf8(path);
}

// The colour cannot be taken back: from the first call on, wkeSetTransparent no longer affects
// what is drawn.
void wkeSetViewSettings(wkeWebView v, const wkeViewSettings* settings) {
  if (!settings) return;
  v->hasBackground = true;
  v->background = settings->bgColor;
  ApplyBackground(v);
}

void wkeLoadURLW(wkeWebView v, const wchar_t* url) {
  // WebKit would show about:blank, a load it finishes even when a newer one
  // replaces it: its end would be taken for the newer load's.
  if (!url || !*url) return;
  WebKitWebView* web = Web(v);
  if (!web) return;
  // An earlier load still awaiting its report is replaced without one; the flag now stands for
  // this load. When Web fails, the function has already returned and no callback is made.
  v->active = true;
  v->refused = false;
  const std::string uri = Utf8(url);
  g_webkit->webkit_web_view_load_uri(web, uri.c_str());
  // As WebKit writes the address it will ask about (its own normal form).
  const char* pending = g_webkit->webkit_web_view_get_uri(web);
  v->programUri = pending && *pending ? pending : uri;
}

void wkeStopLoading(wkeWebView v) {
  if (!v->web) return;
  g_webkit->webkit_web_view_stop_loading(v->web);
  if (!v->active) return;
  // Reported now; WebKit's own cancellation report follows and is not passed on.
  v->active = false;
  v->succeeded = false;
  if (v->onFail) v->onFail(v, v->onFailParam, g_webkit->webkit_web_view_get_uri(v->web), v);
}

// Tells of the last load that was reported. While a newer one is running, the answer is still that
// of the load before it.
bool wkeIsLoadingSucceeded(wkeWebView v) { return v->succeeded; }

// Each event has room for one callback: registering again replaces the earlier one, and null
// switches it off. With no wkeOnNavigation callback, http and https navigations are allowed.
void wkeOnLoadUrlFail(wkeWebView v, wkeLoadUrlFailCallback cb, void* p) { v->onFail = cb; v->onFailParam = p; }
void wkeOnLoadingFinish(wkeWebView v, wkeLoadingFinishCallback cb, void* p) { v->onFinish = cb; v->onFinishParam = p; }
void wkeOnCreateView(wkeWebView v, wkeCreateViewCallback cb, void* p) { v->onCreate = cb; v->onCreateParam = p; }
void wkeOnPaintUpdated(wkeWebView v, wkePaintUpdatedCallback cb, void* p) { v->onPaint = cb; v->onPaintParam = p; }
void wkeOnLoadUrlBegin(wkeWebView v, wkeLoadUrlBeginCallback cb, void* p) { v->onBegin = cb; v->onBeginParam = p; }
void wkeOnLoadUrlEnd(wkeWebView v, wkeLoadUrlEndCallback cb, void* p) { v->onEnd = cb; v->onEndParam = p; }
void wkeOnURLChanged(wkeWebView v, wkeURLChangedCallback cb, void* p) { v->onUrl = cb; v->onUrlParam = p; }
void wkeOnNavigation(wkeWebView v, wkeNavigationCallback cb, void* p) { v->onNavigate = cb; v->onNavigateParam = p; }

const wchar_t* wkeToStringW(wkeString s) { return s ? s->text.c_str() : L""; }

int wkeContentsWidth(wkeWebView v) { return v->contentWidth; }
int wkeContentsHeight(wkeWebView v) { return v->contentHeight; }

// The size is raised to at least 1 x 1 and stored even when no widget can be made, so that a later
// Web starts with it. The child's size request is changed along with the window, so that the page
// is laid out at the new size.
void wkeResize(wkeWebView v, int width, int height) {
  v->width = width > 0 ? width : 1;
  v->height = height > 0 ? height : 1;
  if (!Web(v)) return;
  gtk_widget_set_size_request(GTK_WIDGET(v->web), v->width, v->height);
  gtk_window_resize(GTK_WINDOW(v->window), v->width, v->height);
}

// The surface belongs to GTK's offscreen window, so the caller must not destroy it. Fetch it anew
// for each painting and do not keep it, as a resize can replace it.
cairo_surface_t* wkeGetViewDC(wkeWebView v) {
  if (!v->web || !gtk_widget_get_realized(v->window)) return nullptr;
  return gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(v->window));
}

// Turns one mouse message into one GDK event, or two for a double click. Positions are view
// coordinates and stand in for the root coordinates too, as the offscreen window has no place on
// the screen. A message outside the list returns false.
bool wkeFireMouseEvent(wkeWebView v, unsigned message, int x, int y, unsigned flags) {
  if (!v->web || !gtk_widget_get_realized(GTK_WIDGET(v->web))) return false;
  const guint state = ModifierState(flags);
  if (message == WM_MOUSEMOVE) {
    GdkEvent* e = NewEvent(v, GDK_MOTION_NOTIFY);
    e->motion.time = GDK_CURRENT_TIME;
    e->motion.x = e->motion.x_root = x;
    e->motion.y = e->motion.y_root = y;
    e->motion.state = state;
    return Send(v, e, true);
  }
  guint button = 0;
  bool press = true, dbl = false;
  switch (message) {
    case WM_LBUTTONDOWN: button = 1; break;
    case WM_LBUTTONUP: button = 1; press = false; break;
    case WM_LBUTTONDBLCLK: button = 1; dbl = true; break;
    case WM_MBUTTONDOWN: button = 2; break;
    case WM_MBUTTONUP: button = 2; press = false; break;
    case WM_MBUTTONDBLCLK: button = 2; dbl = true; break;
    case WM_RBUTTONDOWN: button = 3; break;
    case WM_RBUTTONUP: button = 3; press = false; break;
    case WM_RBUTTONDBLCLK: button = 3; dbl = true; break;
    default: return false;
  }
  // A double click is a second press followed by GTK's double-press event.
  bool handled = false;
  // WM_LBUTTONDBLCLK sends a press and then a double press, the order GTK itself uses; GDK_NOTHING
  // marks the unused second place for the other messages. The result is true if either event was
  // taken.
  for (GdkEventType type : {press ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE, dbl ? GDK_2BUTTON_PRESS : GDK_NOTHING}) {
    if (type == GDK_NOTHING) continue;
    GdkEvent* e = NewEvent(v, type);
    e->button.time = GDK_CURRENT_TIME;
    e->button.x = e->button.x_root = x;
    e->button.y = e->button.y_root = y;
    e->button.state = state;
    e->button.button = button;
    handled = Send(v, e, true) || handled;
  }
  return handled;
}

bool wkeFireMouseWheelEvent(wkeWebView v, int x, int y, int delta, unsigned flags) {
  if (!v->web || !gtk_widget_get_realized(GTK_WIDGET(v->web)) || delta == 0) return false;
  GdkEvent* e = NewEvent(v, GDK_SCROLL);
  e->scroll.time = GDK_CURRENT_TIME;
  e->scroll.x = e->scroll.x_root = x;
  e->scroll.y = e->scroll.y_root = y;
  e->scroll.state = ModifierState(flags);
  // Only the sign of delta counts: 120 and 240 both send one step up, and a negative value one
  // step down.
  e->scroll.direction = delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
  return Send(v, e, true);
}

// Returns false for keys without a keyval and for plain letters, digits and space, which reach the
// page through wkeFireKeyPressEvent.
bool wkeFireKeyDownEvent(wkeWebView v, unsigned key, unsigned, bool) {
  if (!v->web || !gtk_widget_get_realized(GTK_WIDGET(v->web))) return false;
  const guint state = KeyboardState();
  const guint keyval = KeyvalFromVk(key);
  if (!keyval || !IsCommandKey(key, state)) return false;
  return SendKey(v, GDK_KEY_PRESS, keyval, state);
}

bool wkeFireKeyUpEvent(wkeWebView v, unsigned key, unsigned, bool) {
  if (!v->web || !gtk_widget_get_realized(GTK_WIDGET(v->web))) return false;
  const guint state = KeyboardState();
  const guint keyval = KeyvalFromVk(key);
  if (!keyval || !IsCommandKey(key, state)) return false;
  return SendKey(v, GDK_KEY_RELEASE, keyval, state);
}

bool wkeFireKeyPressEvent(wkeWebView v, unsigned charCode, unsigned, bool) {
  // Control characters are left out because their keys were already sent on key down: Backspace is
  // 0x08, Return 0x0D, Escape 0x1B.
  if (!v->web || !gtk_widget_get_realized(GTK_WIDGET(v->web)) || charCode < 0x20 || charCode == 0x7F) return false;
  const guint keyval = gdk_unicode_to_keyval(charCode);
  // Ctrl and Alt are masked out, since SendKey would attach no text with them and the character
  // would not be typed.
  const guint state = KeyboardState() & GDK_SHIFT_MASK;
  const bool handled = SendKey(v, GDK_KEY_PRESS, keyval, state);
  // The release is sent here because wkeFireKeyUpEvent turns printable keys away, and the page
  // would otherwise see a press without an end.
  SendKey(v, GDK_KEY_RELEASE, keyval, state);
  if (handled) Probe(v);  // the caret moved
  return handled;
}

// Handles the leave message itself and hands the others to wkeFireMouseEvent. Without a leave
// event the page would go on treating the last position as hovered.
bool wkeMouseEvent(wkeWebView v, unsigned message, int x, int y, unsigned flags) {
  if (message != WM_MOUSELEAVE) return wkeFireMouseEvent(v, message, x, y, flags);
  if (!v->web || !gtk_widget_get_realized(GTK_WIDGET(v->web))) return false;
  GdkEvent* e = NewEvent(v, GDK_LEAVE_NOTIFY);
  e->crossing.time = GDK_CURRENT_TIME;
  e->crossing.x = x;
  e->crossing.y = y;
  e->crossing.mode = GDK_CROSSING_NORMAL;
  e->crossing.detail = GDK_NOTIFY_ANCESTOR;
  return Send(v, e, true);
}

// An offscreen window gets no focus from the desktop, so the change is delivered by hand.
// gtk_widget_send_focus_change is used instead of Send because it also updates the widget's own
// has-focus state; the event stays ours to free. The probe then fetches the caret of the field now
// focused.
static void SendFocus(wkeWebViewImpl* v, bool in) {
  if (!v->web || !gtk_widget_get_realized(GTK_WIDGET(v->web))) return;
  if (in) gtk_widget_grab_focus(GTK_WIDGET(v->web));
  GdkEvent* e = NewEvent(v, GDK_FOCUS_CHANGE);
  e->focus_change.in = in;
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  if (seat && gdk_seat_get_keyboard(seat)) gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
  gtk_widget_send_focus_change(GTK_WIDGET(v->web), e);
  gdk_event_free(e);
  Probe(v);
}

void wkeSetFocus(wkeWebView v) { SendFocus(v, true); }
void wkeKillFocus(wkeWebView v) { SendFocus(v, false); }

// The result of the last finished probe, so it can lag shortly behind the page.
wkeRect wkeGetCaret(wkeWebView v) { return v->caret; }
int wkeGetCursorInfoType(wkeWebView v) { return v->cursor; }

// Looks the name up in a fixed table by exact, case-sensitive comparison. The caller must cast the
// pointer back to the function's true type before calling it.
void* wkeGetProcAddress(const char* name) {
  struct Entry {
    const char* name;
    void* fn;
  };
// Takes name and address from the same word, so the two cannot drift apart. A function added to
// the engine is found by name only once it has an entry here.
#define WKE_ENTRY(f) {#f, reinterpret_cast<void*>(&f)}
  static const Entry table[] = {
      WKE_ENTRY(wkeInitializeEx), WKE_ENTRY(wkeShutdown), WKE_ENTRY(wkeIsInitialize),
      WKE_ENTRY(wkeEnableHighDPISupport), WKE_ENTRY(wkeCreateWebView), WKE_ENTRY(wkeDestroyWebView),
      WKE_ENTRY(wkeSetHandle), WKE_ENTRY(wkeSetTransparent), WKE_ENTRY(wkeSetNavigationToNewWindowEnable),
      WKE_ENTRY(wkeSetCookieJarFullPath), WKE_ENTRY(wkeSetLocalStorageFullPath), WKE_ENTRY(wkeSetViewSettings),
      WKE_ENTRY(wkeLoadURLW), WKE_ENTRY(wkeStopLoading), WKE_ENTRY(wkeIsLoadingSucceeded),
      WKE_ENTRY(wkeOnLoadUrlFail), WKE_ENTRY(wkeOnLoadingFinish), WKE_ENTRY(wkeOnCreateView),
      WKE_ENTRY(wkeOnPaintUpdated), WKE_ENTRY(wkeOnLoadUrlBegin), WKE_ENTRY(wkeOnLoadUrlEnd),
      WKE_ENTRY(wkeOnURLChanged), WKE_ENTRY(wkeOnNavigation), WKE_ENTRY(wkeToStringW), WKE_ENTRY(wkeContentsWidth),
      WKE_ENTRY(wkeContentsHeight), WKE_ENTRY(wkeResize), WKE_ENTRY(wkeGetViewDC), WKE_ENTRY(wkeFireMouseEvent),
      WKE_ENTRY(wkeFireMouseWheelEvent), WKE_ENTRY(wkeFireKeyDownEvent), WKE_ENTRY(wkeFireKeyUpEvent),
      WKE_ENTRY(wkeFireKeyPressEvent), WKE_ENTRY(wkeMouseEvent), WKE_ENTRY(wkeSetFocus), WKE_ENTRY(wkeKillFocus),
      WKE_ENTRY(wkeGetCaret), WKE_ENTRY(wkeGetCursorInfoType),
  };
#undef WKE_ENTRY
  if (!name) return nullptr;
  for (const Entry& e : table)
    if (std::strcmp(e.name, name) == 0) return e.fn;
  return nullptr;
}
