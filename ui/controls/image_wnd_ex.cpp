/*
 * Fetches a picture on a worker thread and paints it in a control, optionally cut to an ellipse.
 * SetUrl queues a CLoadFile on the control's own pool; the task loads the file or URL into a
 * CASyncBitmap that it shares with the control, then posts WM_IMAGE_LOADED to the host window. The
 * host passes that message to DispatchLoaded, which makes the control repaint if it still exists.
 * The bitmap's mutex guards the picture between the worker that replaces it and OnPaint that draws
 * it.
 */
#include "ui/controls/image_wnd_ex.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <set>

#include "foundation/curl_http.h"
#include "foundation/text_codec.h"
#include "platform/kit/attr_parsers.h"
#include "platform/kit/render_target.h"
#include "platform/kit/sregion.h"
#include "platform/os/window_messages.h"
#include "ui/controls/round_bitmap.h"

// ---------------------------------------------------------------- CASyncBitmap

namespace {

// The picture cut to the ellipse of its bounds (one reference), or null.
SOUI::SBitmap* EllipticCrop(SOUI::SBitmap* bitmap) {
  cairo_surface_t* source = KitBitmapToGdip(bitmap);  // takes the reference
  cairo_surface_t* round = MakeRoundBitmap(source);
  SOUI::SBitmap* result = GdipToKitBitmap(round);
  if (round) cairo_surface_destroy(round);
  if (source) cairo_surface_destroy(source);
  return result;
}

}  // namespace

// No lock is needed: the object is held by shared_ptr, so the last owner is the only one left
// here.
CASyncBitmap::~CASyncBitmap() {
  if (m_bitmap) m_bitmap->Release();
}

SOUI::SBitmap* CASyncBitmap::GetBitmap() {
  std::lock_guard lock(m_mutex);
  if (!m_hasUrl || !m_bitmap) return nullptr;
  // The caller gets a reference of its own and must release it; the picture then survives a later
  // Drop or Store.
  m_bitmap->AddRef();
  return m_bitmap;
}

void CASyncBitmap::Drop() {
  std::lock_guard lock(m_mutex);
  if (m_bitmap) m_bitmap->Release();
  m_bitmap = nullptr;
}

void CASyncBitmap::SetNoShape(bool noShape) {
  std::lock_guard lock(m_mutex);
  m_noShape = noShape;
}

void CASyncBitmap::MarkLoaded() {
  std::lock_guard lock(m_mutex);
  Add(kLoaded);
}

bool CASyncBitmap::IsLoaded() {
  std::lock_guard lock(m_mutex);
  return Has(kLoaded);
}

// Takes over the caller's reference. The crop runs outside the lock, on a copy of the flag, so a
// paint does not wait for it. When the crop fails nothing is stored.
bool CASyncBitmap::Store(SOUI::SBitmap* bitmap) {
  bool noShape;
  {
    std::lock_guard lock(m_mutex);
    noShape = m_noShape;
  }
  if (!noShape) bitmap = EllipticCrop(bitmap);
  if (!bitmap) return false;
  std::lock_guard lock(m_mutex);
  if (m_bitmap) m_bitmap->Release();
  m_bitmap = bitmap;
  return true;
}

bool CASyncBitmap::LoadFromFile(const std::string& path) {
  // Without a URL the new data is ignored, and the result only tells whether a picture is held.
  if (!m_hasUrl) {
    std::lock_guard lock(m_mutex);
    return m_bitmap != nullptr;
  }
  // The old picture goes before the new one is decoded, so a failed load leaves none.
  Drop();
  auto* bitmap = new SOUI::SBitmap;
  if (!bitmap->LoadFromFile(path)) {
    bitmap->Release();
    return false;
  }
  return Store(bitmap);
}

bool CASyncBitmap::LoadFromMemory(const void* bytes, size_t length) {
  if (!m_hasUrl) {
    std::lock_guard lock(m_mutex);
    return m_bitmap != nullptr;
  }
  // Dropped even when the data turns out to be empty, so that case leaves no picture either.
  Drop();
  if (!bytes || length == 0) return false;
  auto* bitmap = new SOUI::SBitmap;
  if (!bitmap->LoadFromMemory(bytes, length)) {
    bitmap->Release();
    return false;
  }
  return Store(bitmap);
}

// ---------------------------------------------------------------- CLoadFile

namespace {

// A GET that gives up as soon as its task is stopped, so closing a window
// never waits for a slow server.
class CCancellableQuery : public CCurlHttpQuery {
 public:
  // The flag is borrowed, not owned, and must outlive the query; LoadHttp passes the one of its
  // running task.
  CCancellableQuery(const char* url, int connectMs, int totalMs, const std::atomic<bool>* cancel)
      : CCurlHttpQuery(url, connectMs, totalMs), m_cancel(cancel) {}

  bool SetCommonOptions() override {
    if (!CCurlHttpQuery::SetCommonOptions()) return false;
    // curl calls the progress function only when NOPROGRESS is 0.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CCancellableQuery::Progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    return true;
  }

 private:
  static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result makes curl abort the transfer, so Perform fails soon after Stop.
    return static_cast<CCancellableQuery*>(self)->m_cancel->load() ? 1 : 0;
  }
  const std::atomic<bool>* m_cancel;
};

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  size_t n = std::wcslen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  return true;
}

}  // namespace

CLoadFile::CLoadFile(HWND host, std::wstring url, std::shared_ptr<CASyncBitmap> bitmap, SOUI::SImageWndEx* control)
    : m_host(host), m_url(std::move(url)), m_bitmap(std::move(bitmap)), m_control(control) {}

bool CLoadFile::Run() {
  // m_retries is the total number of attempts: 3 means three tries, not one and three more. The
  // loop ends at the first success or once the task is stopped.
  for (int i = 0; i < m_retries && !m_cancel; ++i)
    if (LoadOnce()) break;
  return true;
}

bool CLoadFile::Stop() {
  // Only raises the flag and does not wait; the loop in Run and the transfer's progress callback
  // both look at it.
  m_cancel = true;
  return true;
}

bool CLoadFile::LoadOnce() {
  bool ok = false;
  if (StartsWithNoCase(m_url, L"file:///")) {
    // "file://" then an absolute path.
    std::string path = UnicodeToUtf8Str(std::wstring_view(m_url).substr(7));
    ok = m_bitmap->LoadFromFile(path);
  } else {
    ok = LoadHttp();
  }
  if (!ok) return false;
  m_bitmap->MarkLoaded();
  // Posted, not sent: the UI thread may be joining this worker in the control's destructor, and a
  // send would then wait for it forever. The control's address travels only as a key, which
  // DispatchLoaded looks up before using it.
  if (!m_cancel && IsWindow(m_host))
    PostMessage(m_host, WM_IMAGE_LOADED, 0, reinterpret_cast<LPARAM>(m_control));
  return true;
}

bool CLoadFile::LoadHttp() {
  if (m_url.empty()) return false;
  std::string url = UnicodeToUtf8Str(m_url);
  CCancellableQuery query(url.c_str(), m_connectTimeoutMs, m_recvTimeoutMs, &m_cancel);
  query.m_maxResponseSize = kMaxPictureBytes;
  if (!query.Perform()) return false;
  // An error page is no picture, whatever it holds.
  long status = query.GetResponseCode();
  if (status < 200 || status >= 300) return false;
  const std::string& body = query.GetResponse();
  // A stop that comes in during decoding counts as a failure, so no message is posted for it.
  return m_bitmap->LoadFromMemory(body.data(), body.size()) && !m_cancel;
}

// ---------------------------------------------------------------- SImageWndEx

namespace SOUI {

namespace {

std::atomic<int> g_requestCount{0};
// The controls alive now (UI thread), so a late WM_IMAGE_LOADED for a
// destroyed control reaches nobody.
std::set<SImageWndEx*>& LiveControls() {
  static std::set<SImageWndEx*> live;
  return live;
}

}  // namespace

SImageWndEx::SImageWndEx() : m_bitmap(std::make_shared<CASyncBitmap>()), m_pool(std::make_unique<CTaskPool>()) {
  // One worker, so two fetches of the same control do not run at once.
  m_pool->SetMaxWorkers(1);
  filter_ = kNone_FilterLevel;
  LiveControls().insert(this);
}

SImageWndEx::~SImageWndEx() {
  // Out of the set first, so a message already in the queue finds no control. The pool goes before
  // the bitmap because its tasks call back into neither once joined.
  LiveControls().erase(this);
  m_pool.reset();  // stops the fetches and joins the worker
  m_bitmap.reset();
}

int SImageWndEx::GetRequestCount() { return g_requestCount.load(); }

bool SImageWndEx::DispatchLoaded(LPARAM lParam) {
  auto* control = reinterpret_cast<SImageWndEx*>(lParam);
  // The pointer is compared by value before it is followed, since the control may have been
  // deleted after the post. The set has no lock, so this belongs on the UI thread.
  if (!LiveControls().count(control)) return false;
  control->SSendMessage(WM_IMAGE_LOADED, 0, lParam);
  return true;
}

void SImageWndEx::SetUrl(const SStringW& url) {
  // With m_changeLoad on, an unchanged URL is not fetched again; with it off, each call fetches.
  if (m_changeLoad && url == m_url) return;
  // Set before the task is queued, because the loading functions refuse new data while it is
  // false. A previous picture stays visible during the download, until the new data is about to be
  // decoded.
  m_bitmap->m_hasUrl = !url.IsEmpty();
  if (url.IsEmpty()) m_bitmap->Drop();
  m_bitmap->SetNoShape(m_noShape);
  m_url = url;
  auto task = std::make_shared<CLoadFile>(GetHostHwnd(), m_url, m_bitmap, this);
  // The settings are copied into the task, so a later change reaches only the next load.
  task->m_connectTimeoutMs = m_connectTimeoutMs;
  task->m_sendTimeoutMs = m_sendTimeoutMs;
  task->m_recvTimeoutMs = m_recvTimeoutMs;
  task->m_retries = m_retries;
  m_pool->Push(std::to_wstring(g_requestCount++), task);
  Invalidate();
}

HRESULT SImageWndEx::OnAttrUrl(const SStringW& v, BOOL) {
  SetUrl(v);
  return S_FALSE;
}

HRESULT SImageWndEx::ParseMs(const SStringW& v, int* out) {
  int n = 0;
  // On a bad number the old value stays.
  if (!attr::ParseInt(v, &n)) return E_INVALIDARG;
  *out = n;
  return S_FALSE;
}

HRESULT SImageWndEx::OnAttrChangeLoad(const SStringW& v, BOOL) {
  int n = 0;
  if (!attr::ParseInt(v, &n)) return E_INVALIDARG;
  m_changeLoad = n != 0;
  return S_FALSE;
}

HRESULT SImageWndEx::OnAttrFilter(const SStringW& v, BOOL) {
  static const wchar_t* const kNames[] = {L"none", L"low", L"medium", L"high"};
  for (int i = 0; i < 4; ++i)
    if (v.EqualsNoCase(kNames[i])) {
      // The position in the table is the filter level itself, which OnPaint shifts into the high
      // word of the draw mode.
      filter_ = i;
      return S_OK;
    }
  return E_FAIL;
}

HRESULT SImageWndEx::OnAttrShape(const SStringW& v, BOOL) {
  if (v.EqualsNoCase(L"none")) m_noShape = true;
  else if (v.EqualsNoCase(L"circle")) m_noShape = false;
  else return E_FAIL;
  return S_OK;
}

BOOL SImageWndEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_IMAGE_LOADED) {
    Invalidate();
    result = 0;
    return TRUE;
  }
  return SImageWnd::ProcessSwndMessage(msg, wParam, lParam, result);
}

void SImageWndEx::OnScaleChanged(int scale) {
  SImageWnd::OnScaleChanged(scale);
  // Pictures are fetched for the control's size: fetch again.
  if (!m_url.IsEmpty()) SetUrl(m_url);
}

// Draws the skin first and the loaded picture over it, so the skin shows as a placeholder until a
// picture arrives.
void SImageWndEx::OnPaint(IRenderTarget* rt) {
  CRect client = GetClientRect();
  bool clipped = m_wndShapeChange && !m_noShape;
  // The clip covers both the skin and the picture, and the PopClip at the end must match this
  // push.
  if (clipped) {
    SRegion rgn;
    rgn.CombineRect(client, RGN_COPY);
    rgn.CombineEllipse(client, RGN_AND);
    rt->PushClipRegion(rgn);
  }
  ISkinObj* skin = skinObj_ ? skinObj_ : GetBkgndSkin();
  if (skin) {
    CSize sz = skin->GetSkinSize();
    if (m_keepSkinRatio && sz.cx > 0 && sz.cy > 0) {
      // Shrunk to fit, keeping its proportions; a skin that fits is drawn at
      // its own size. Both centred.
      int w = sz.cx, h = sz.cy;
      // Width is fitted first, then height if still too tall. In a 100x80 client a 400x200 skin
      // becomes 100x50; a 200x400 one would be 100x200, so it becomes 40x80.
      if (sz.cx > client.Width() || sz.cy > client.Height()) {
        double ratio = static_cast<double>(sz.cx) / sz.cy;
        w = client.Width();
        h = static_cast<int>(client.Width() / ratio);
        if (h > client.Height()) {
          h = client.Height();
          w = static_cast<int>(client.Height() * ratio);
        }
      }
      int x = client.left + (client.Width() - w) / 2, y = client.top + (client.Height() - h) / 2;
      skin->DrawByIndex(rt, CRect(x, y, x + w, y + h), iconIndex_);
    } else {
      skin->DrawByIndex(rt, DrawRect(sz), iconIndex_);
    }
  }
  {
    // Held until the drawing is done: PeekLocked takes no reference, and the worker releases the
    // old picture under this same mutex.
    std::lock_guard lock(m_bitmap->m_mutex);
    if (SBitmap* picture = m_bitmap->m_hasUrl ? m_bitmap->PeekLocked() : nullptr)
      rt->DrawBitmapEx(client, picture, CRect(0, 0, picture->Width(), picture->Height()), mode_ | (filter_ << 16), 255);
  }
  if (clipped) rt->PopClip();
}

}  // namespace SOUI
