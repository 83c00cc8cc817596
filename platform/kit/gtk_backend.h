#pragma once
// The desktop back-end: each host window is a GTK top-level without frame
// (or an override-redirect pop-up for no-activate tool windows) whose content
// the kit paints with cairo. Mouse, wheel, key and input-method text become
// the host's window messages; moves and state changes the window manager
// makes are handed back to the host.
//
// Windows marked topmost are kept above the program's other windows by the
// back-end itself, so they stay on top also where no window manager honours
// the keep-above hint.
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/host_backend.h"

namespace SOUI {

class GtkBackend : public IWindowBackend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  std::unique_ptr<INativeWindow> CreateNativeWindow(SHostWnd* host, HWND owner, DWORD style, DWORD exStyle,
                                                    const CRect& screenRect) override;
  std::vector<CRect> Screens() override;
  CPoint GetCursorPos() override;
  bool IsOffscreen() const override { return false; }
  // Xft.dpi × 100 / 96 (GDK's window scale folded in), else 100.
  int GetDpiScale() override;

  // The work areas of the monitors (without panels), the primary first.
  std::vector<CRect> WorkAreas() override;

  // Sets what GTK reads from this process's environment when it opens the
  // display (GDK_GL). Called by a program's main before any thread starts, as
  // every change of the environment is: a setenv while another thread reads
  // the environment can leave that thread reading freed memory.
  static void SetDisplayEnvironment();
  // Starts GTK on the display of $DISPLAY (or Wayland); false when there is none.
  static bool OpenDisplay(std::string* why = nullptr);
  // Turns GDK's window scale, where the desktop or GDK_SCALE set one, into
  // the DPI the kit scales by (done when the display opens).
  static void TakeOverWindowScale();
};

// GTK when a display can be opened, else the offscreen back-end.
std::unique_ptr<IWindowBackend> CreateBackendForDisplay();

}  // namespace SOUI
