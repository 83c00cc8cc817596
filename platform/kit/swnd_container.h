#pragma once
// What an element needs from the window that holds it (a host window, or a
// list's item container): repaint and relayout requests, focus, capture,
// timers, events, the scale and the native window.
#include "platform/kit/accelerator.h"
#include "platform/kit/kit_types.h"
#include "platform/kit/timeline.h"
#include "platform/os/window_messages.h"

namespace SOUI {

class SWindow;
class EventArgs;

class ISwndContainer {
 public:
  virtual ~ISwndContainer() = default;
  virtual HWND GetHostHwnd() = 0;
  virtual void OnSwndInvalidate(const CRect& rc) = 0;
  // Moves the pixels shown in rc by dx on the screen (SWindow::ScrollPixels);
  // false where the container cannot.
  virtual bool ScrollSwndPixels(const CRect& rc, int dx) { (void)rc; (void)dx; return false; }
  virtual void OnSwndRelayout() = 0;
  virtual SWindow* GetFocus() = 0;
  virtual void OnSetSwndFocus(SWindow* swnd) = 0;  // null kills the focus
  virtual SWindow* GetCapture() = 0;
  virtual SWindow* OnSetSwndCapture(SWindow* swnd) = 0;  // returns the old one
  virtual BOOL OnReleaseSwndCapture() = 0;
  virtual SWindow* GetHover() = 0;
  // The host's own event hook, after the element tree; true when handled.
  virtual BOOL OnFireEvent(EventArgs& evt) = 0;
  virtual int GetScale() = 0;
  virtual SMessageLoop* GetMsgLoop() = 0;
  // Element timers; id is 0..127 per element.
  virtual BOOL SetSwndTimer(SWindow* swnd, char id, UINT elapseMs) = 0;
  virtual void KillSwndTimer(SWindow* swnd, char id) = 0;
  // Maps a rectangle of the container to the host window (identity for hosts).
  virtual void FrameToHost(CRect& rc) { (void)rc; }
  // Called before an element goes away, so the container forgets it.
  virtual void OnSwndDestroyed(SWindow* swnd) = 0;
  virtual IAcceleratorMgr* GetAcceleratorMgr() { return nullptr; }
  // Whether focus marks are drawn: only once the keyboard moves about the window.
  virtual bool ShowsFocusCues() { return true; }
  virtual bool RegisterTimelineHandler(ITimelineHandler* handler) { (void)handler; return false; }
  virtual bool UnregisterTimelineHandler(ITimelineHandler* handler) { (void)handler; return false; }
};

}  // namespace SOUI
