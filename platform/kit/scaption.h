#pragma once
// "caption": the part of a window that moves it. Dragging moves the host
// window; a double click toggles maximise on a resizable host.
#include "platform/kit/swindow.h"

namespace SOUI {

class SHostWnd;

class SCaption : public SWindow {
  DEF_SOBJECT(SWindow, L"caption")

 protected:
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;
  SHostWnd* GetHost() const;

  bool dragging_ = false;
  CPoint dragStart_;   // screen
  CRect hostStart_;    // screen
};

}  // namespace SOUI
