#pragma once
// What the program's host windows and modal dialogs add to a kit host, in
// one place: a theme-style pool of their own, tool tips through SMgrTooltip,
// growth back to the minimum size on a display change, the hand-over of
// selected messages to part windows and DPI scaling. SDlgBaseWnd and SDlgBase
// instantiate it over SHostWnd and SHostDialog and keep only their extras.
#include <vector>

#include "platform/kit/shostwnd.h"
#include "platform/kit/ui_def.h"
#include "ui/controls/host_sizing.h"
#include "ui/controls/image_wnd_ex.h"
#include "ui/controls/part_broadcast.h"
#include "ui/controls/theme_style.h"
#include "ui/controls/tooltip_install.h"
#include "ui/controls/wke_webkit.h"

namespace SOUI {

template <class THost, class TSelf>
class SHostBase : public THost, public SDpiHandler<TSelf> {
 public:
  explicit SHostBase(const wchar_t* layoutName) : THost(layoutName) { m_stylePool.Attach(new SStylePool); }
  ~SHostBase() override {
    // Destroyed here, while this routing still answers, so that the tooltip
    // manager goes with the window.
    if (this->m_hWnd) this->DestroyWindow();
    SStylePoolMgr::PopStylePool(m_stylePool);
    m_parts.clear();
  }

  BOOL InitFromXml(pugi::xml_node root) override {
    ReloadWindowStylePool(root, m_stylePool);
    return THost::InitFromXml(root);
  }

  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override {
    if (msgMapID != 0) return FALSE;
    if (OnHostMessage(msg, wParam, lParam, lResult)) return TRUE;
    switch (msg) {
      case WM_CREATE:
        THost::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
        if (lResult == 0 && m_bUseTooltipMgr && this->m_pTipCtrl) InstallTooltipMgr(this, this->GetMsgLoop());
        return TRUE;
      case WM_DESTROY:
        if (m_bUseTooltipMgr) RemoveTooltipMgr(this);
        THost::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
        lResult = 0;
        return TRUE;
      case WM_DISPLAYCHANGE:
        GrowToMinSizeOnDisplayChange(this, lParam);
        lResult = 0;
        return TRUE;
      case WM_IMAGE_LOADED:
        // Back to the control that asked, unless it is gone meanwhile.
        SImageWndEx::DispatchLoaded(lParam);
        lResult = 0;
        return TRUE;
      case WM_WKE_LOAD_RESULT:
        if (OnWkeLoadResult(static_cast<int>(static_cast<INT_PTR>(wParam)), lParam)) {
          lResult = 0;
          return TRUE;
        }
        break;
      default: break;
    }
    if (msg == WM_COPYDATA || msg == WM_COMMAND || msg == WM_TIMER || msg >= WM_USER) {
      if (BroadcastToParts(m_parts, msg, wParam, lParam)) {
        lResult = 0;
        return TRUE;
      }
    }
    if (THost::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID)) return TRUE;
    WORD scale = 0;
    RECT rect{};
    if (DpiChangeFromMessage(this, msg, wParam, lParam, &scale, &rect)) {
      OnDpiChanged(scale, rect);
      lResult = 0;
    }
    return FALSE;
  }

  // SDpiHandler
  void OnDpiChanged(WORD scale, const RECT& rect) override { ApplyDpiScale(this, scale, rect); }

  // Windows that receive WM_COPYDATA, WM_COMMAND, WM_TIMER and the messages
  // from WM_USER on (not owned; the owner appends them, nothing removes them).
  std::vector<SWindow*> m_parts;

 protected:
  // The messages of the host kind itself, seen before the shared routing;
  // true when handled (lResult set), false to route the message on. Not
  // pure: the window is destroyed from this base's destructor.
  virtual bool OnHostMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*lResult*/) {
    return false;
  }

  // How a load of one of the window's web views ended (WKE_LOAD_*); `view`
  // names the control and is only compared, never followed. True when handled.
  virtual bool OnWkeLoadResult(int result, LPARAM view) {
    (void)result;
    (void)view;
    return false;
  }

  SAutoRefPtr<SStylePool> m_stylePool;
  // Replace the kit's tooltip by SMgrTooltip when the window is created.
  bool m_bUseTooltipMgr = true;
};

}  // namespace SOUI
