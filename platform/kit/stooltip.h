#pragma once
// Tool tips. Every host window has a tooltip object (m_pTipCtrl) made by the
// tooltip factory when the window is created; at every mouse message the host
// asks the hovered element which tip applies at the cursor (OnUpdateToolTip:
// a key, a rectangle and a text), tells the tooltip when that changes, and
// relays the mouse messages. The kit's own tooltip, SToolTip, shows the text
// in a small pop-up below the cursor after a delay, keeps it on the monitor,
// and hides it after a while, on any button press, when the mouse leaves the
// tip's rectangle or when another part's tip takes its place (which then
// comes after the delay). A program replaces the factory (or a host's
// tooltip, destroying the kit's through the factory) to show its own.
#include "platform/kit/shostwnd.h"

namespace SOUI {

class IToolTipFactory {
 public:
  virtual ~IToolTipFactory() = default;
  virtual IToolTip* CreateToolTip(HWND owner) = 0;
  virtual void DestroyToolTip(IToolTip* tip) = 0;
};

// Not owned; null restores the kit's factory.
void SetToolTipFactory(IToolTipFactory* factory);
IToolTipFactory* GetToolTipFactory();

// Hooks of the host window (creation, destruction, mouse input).
void AttachKitToolTip(SHostWnd* host);
void DetachKitToolTip(SHostWnd* host);
void ToolTipRelayMouse(SHostWnd* host, UINT msg, WPARAM wParam, LPARAM lParam);

class SToolTip : public SHostWnd, public IToolTip {
 public:
  enum : UINT_PTR { TIMER_DELAY = 1, TIMER_SPAN = 2 };
  explicit SToolTip(HWND owner);
  ~SToolTip() override;

  void UpdateTip(const TIPID& id, const CRect& rc, const wchar_t* text, int scale) override;
  void ClearTip() override;
  void RelayEvent(const MSG* msg) override;

  void SetDelayTime(int showDelayMs, int spanMs) { delay_ = showDelayMs; span_ = spanMs; }
  bool IsTipShown() const { return m_hWnd && IsWindowVisible(); }
  const SStringW& GetTipText() const { return text_; }
  const TIPID& GetTipId() const { return id_; }

  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;

 protected:
  bool EnsureWindow();
  void ShowTip();
  void HideTip();

  HWND tipOwner_;
  int delay_ = 500;
  int span_ = 5000;
  TIPID id_;
  CRect rc_;
  SStringW text_;
  CPoint anchor_;  // the cursor on the screen when the delay started
  int scale_ = 100;
};

}  // namespace SOUI
