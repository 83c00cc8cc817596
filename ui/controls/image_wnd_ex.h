#pragma once
// "imgex": the kit image control that also shows a picture fetched from an
// address, "file://" followed by a local path or an http(s) address:
//
//   <imgex name="img_avatar" skin="skin_avatar" shape="circle"
//          wndShapeChange="1" url="https://example.org/a.png"/>
//
// Fetches run one after the other on the control's own single worker, so the
// UI thread never waits; each SetUrl queues one. When a picture has arrived
// the worker posts WM_IMAGE_LOADED (lParam the control) to the host window,
// whose owner hands it back with SImageWndEx::DispatchLoaded; the control
// then repaints. Until then, and after every failed fetch, the skin shows.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/state_util.h"
#include "foundation/task_pool.h"
#include "platform/kit/sbitmap.h"
#include "platform/kit/simagewnd.h"

constexpr UINT WM_IMAGE_LOADED = 11025;

// The fetched picture, shared by the control and its fetches. State bit
// kLoaded: a picture came in.
class CASyncBitmap final : public CStateUtil {
 public:
  static constexpr int kLoaded = 0x02;
  ~CASyncBitmap();

  // The picture (one reference for the caller) when an address is set.
  SOUI::SBitmap* GetBitmap();
  // Both drop the current picture first, then load it; a picture is cut to
  // an ellipse unless the no-shape flag is set. False for nothing usable.
  bool LoadFromFile(const std::string& path);
  bool LoadFromMemory(const void* bytes, size_t length);
  void Drop();
  void SetNoShape(bool noShape);
  void MarkLoaded();
  bool IsLoaded();
  // The picture without a reference; the caller holds m_mutex.
  SOUI::SBitmap* PeekLocked() const { return m_bitmap; }

  std::atomic<bool> m_hasUrl{true};
  // Guards the picture, the no-shape flag and the state word.
  std::mutex m_mutex;

 private:
  bool Store(SOUI::SBitmap* bitmap);  // takes the reference
  SOUI::SBitmap* m_bitmap = nullptr;
  bool m_noShape = true;
};

namespace SOUI {
class SImageWndEx;
}

// One fetch: up to `retries` attempts, the first success posts the message.
class CLoadFile : public ITask {
 public:
  CLoadFile(HWND host, std::wstring url, std::shared_ptr<CASyncBitmap> bitmap, SOUI::SImageWndEx* control);

  bool Run() override;
  bool Stop() override;
  virtual bool LoadOnce();

  // The largest picture a fetch takes: a longer reply fails the attempt.
  static constexpr std::size_t kMaxPictureBytes = 8 * 1024 * 1024;

  int m_connectTimeoutMs = 3000;
  int m_sendTimeoutMs = 3000;
  int m_recvTimeoutMs = 3000;
  int m_retries = 3;
  std::atomic<bool> m_cancel{false};

 private:
  bool LoadHttp();

  HWND m_host;
  std::wstring m_url;
  std::shared_ptr<CASyncBitmap> m_bitmap;
  SOUI::SImageWndEx* m_control;
};

namespace SOUI {

class SImageWndEx : public SImageWnd {
  DEF_SOBJECT(SImageWnd, L"imgex")
 public:
  SImageWndEx();
  ~SImageWndEx() override;

  void SetUrl(const SStringW& url);
  const SStringW& GetUrl() const { return m_url; }
  const std::shared_ptr<CASyncBitmap>& GetAsyncBitmap() const { return m_bitmap; }
  // How many fetches this process has queued (the name of the next one).
  static int GetRequestCount();
  // Fetches queued or running on this control's worker.
  size_t GetPendingFetches() { return m_pool->GetTaskCount(); }

  // The host's side of WM_IMAGE_LOADED: hands the message to the control
  // named by lParam when it still exists (a control destroyed after its
  // worker posted is skipped). True when it was delivered.
  static bool DispatchLoaded(LPARAM lParam);

  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"url", OnAttrUrl)
    ATTR_CUSTOM(L"url_toconn", OnAttrConnect)
    ATTR_CUSTOM(L"url_tosend", OnAttrSend)
    ATTR_CUSTOM(L"url_torecv", OnAttrRecv)
    ATTR_CUSTOM(L"url_retries", OnAttrRetries)
    ATTR_CUSTOM(L"url_changeLoad", OnAttrChangeLoad)
    ATTR_BOOL(L"keepSkinRatio", m_keepSkinRatio, TRUE)
    ATTR_BOOL(L"wndShapeChange", m_wndShapeChange, TRUE)
    ATTR_CUSTOM(L"filter", OnAttrFilter)
    ATTR_CUSTOM(L"shape", OnAttrShape)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrUrl(const SStringW& v, BOOL loading);
  HRESULT OnAttrConnect(const SStringW& v, BOOL) { return ParseMs(v, &m_connectTimeoutMs); }
  HRESULT OnAttrSend(const SStringW& v, BOOL) { return ParseMs(v, &m_sendTimeoutMs); }
  HRESULT OnAttrRecv(const SStringW& v, BOOL) { return ParseMs(v, &m_recvTimeoutMs); }
  HRESULT OnAttrRetries(const SStringW& v, BOOL) { return ParseMs(v, &m_retries); }
  HRESULT OnAttrChangeLoad(const SStringW& v, BOOL loading);
  HRESULT OnAttrFilter(const SStringW& v, BOOL loading);
  HRESULT OnAttrShape(const SStringW& v, BOOL loading);
  static HRESULT ParseMs(const SStringW& v, int* out);
  void OnPaint(IRenderTarget* rt) override;
  void OnScaleChanged(int scale) override;

  bool m_keepSkinRatio = false;
  bool m_wndShapeChange = false;
  std::shared_ptr<CASyncBitmap> m_bitmap;
  std::unique_ptr<CTaskPool> m_pool;
  SStringW m_url;
  bool m_noShape = true;
  bool m_changeLoad = false;
  int m_connectTimeoutMs = 30000;
  int m_sendTimeoutMs = 30000;
  int m_recvTimeoutMs = 30000;
  int m_retries = 3;
};

}  // namespace SOUI
