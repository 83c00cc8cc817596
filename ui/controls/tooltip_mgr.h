#pragma once
// The program's tool tips. Every program window replaces its kit tooltip by
// an SMgrTooltip, which shows the tips in one small window of its own,
// STooltipCmn ("LAYOUTGLOBAL:dlg_tooltip"): 300 ms after the mouse rests on
// an element with a tip, 24 pixels below the cursor and inside the monitor,
// for 5 seconds or until the mouse leaves the element or a button is pressed.
#include <map>

#include "platform/kit/shostwnd.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/controls/tooltip_install.h"

namespace SOUI {

class STooltipCmn : public IToolTip, public SDlgBaseWnd {
 public:
  enum : UINT_PTR { TIMER_TOOLTIP_DELAY = 1, TIMER_TOOLTIP_SPAN = 2 };
  static constexpr int kBelowCursor = 24;

  STooltipCmn(int delayMs, int spanMs);
  ~STooltipCmn() override;

  // IToolTip
  BOOL PreTranslateMessage(MSG* msg) override;
  void UpdateTip(const TIPID& id, const CRect& rc, const wchar_t* text, int scale) override;
  void ClearTip() override;
  void RelayEvent(const MSG* msg) override;

  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

  const SStringW& GetTipText() const { return m_text; }
  const TIPID& GetOwnerId() const { return m_ownerId; }
  bool IsTipShown() const { return m_hWnd && IsWindowVisible(); }

 private:
  void ShowTip();
  void HideTip();

  int m_delay;
  int m_span;
  SStringW m_text;
  CRect m_toolRect;
  TIPID m_ownerId;
  SWindow* m_textChild = nullptr;
};

class SMgrTooltip : public IToolTip {
 public:
  // Makes the common tip window (key 0), created hidden.
  SMgrTooltip();
  ~SMgrTooltip() override;
  SMgrTooltip(const SMgrTooltip&) = delete;
  SMgrTooltip& operator=(const SMgrTooltip&) = delete;

  BOOL PreTranslateMessage(MSG* msg) override;
  // Goes to the tip window registered under the id's first word, else key 0.
  void UpdateTip(const TIPID& id, const CRect& rc, const wchar_t* text, int scale) override;
  void ClearTip() override;
  void RelayEvent(const MSG* msg) override;

  // The common tip window.
  STooltipCmn* GetCommonTip() const;

  // The loop this manager filters (set by InstallTooltipMgr).
  SMessageLoop* m_loop = nullptr;

 private:
  std::map<DWORD, STooltipCmn*> m_tips;
};

}  // namespace SOUI
