#pragma once
// A strip of an X window (IDirectStrip) put on by a worker thread over a
// connection of the strip's own: Xlib's connections are not shared between
// threads, and the window's GDK connection is the UI thread's. Two
// connections keep no order between them, so the window takes the strip
// back before it paints over it (this waits for the server to have every
// put of the strip's) and lends it again only once the server has its own
// picture (the window waits for that on its connection, see Lend). Pixels
// are composed onto the background colour in the window's format (24 bits
// in 32, red highest) and go through shared memory where the server has it
// (XImagePut).
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kit/direct_strip.h"
#include "platform/kit/x_image_put.h"

namespace SOUI {

class XDirectStrip : public IDirectStrip {
 public:
  // UI thread. A connection to `displayName` of its own; Valid() false
  // when there is none to be had.
  explicit XDirectStrip(const char* displayName);
  ~XDirectStrip() override;
  XDirectStrip(const XDirectStrip&) = delete;
  XDirectStrip& operator=(const XDirectStrip&) = delete;
  bool Valid() const { return dpy_ != nullptr; }

  void Place(const CRect& rc, COLORREF background) override;
  bool Show(const StripPicture& picture, const StripChange& change) override;

  // The window's side, on the UI thread.
  // The window the strip lies on (0: none, as when it goes).
  void SetWindow(::Window window);
  // Whether the strip lies over `rc` (client coordinates).
  bool Overlaps(const CRect& rc) const;
  // Taken back: nothing more is put until it is placed and lent again, and
  // the server has done every put made so far.
  void TakeBack();
  // Lent (when placed since it was taken back): the window's own picture
  // of it is on the display, and the next put is whole.
  void Lend();
  // Placed and not lent: the window is to lend it after its next picture.
  bool Waiting() const;

 private:
  // Under the lock: the server has done every put.
  void SyncLocked();
  // Display columns [left, right) of `picture` onto the background, into
  // the strip's pixels, then onto the window.
  void PutColumnsLocked(const StripPicture& picture, int left, int right);

  Display* dpy_ = nullptr;
  GC gc_ = nullptr;
  std::unique_ptr<XImagePut> put_;
  mutable std::mutex mu_;
  ::Window window_ = 0;
  CRect rc_;                    // written on the UI thread, under the lock
  std::uint32_t background_ = 0;  // 0x00RRGGBB
  // Placed by its owner since the window last took it back: the owner's
  // paint has found the strip shows its picture alone.
  bool placed_ = false;
  bool lent_ = false;
  bool whole_ = true;     // the next put shows all of the strip
  bool unsynced_ = false;  // puts were made since the server was last known done
  std::vector<std::uint32_t> pixels_;  // the strip as shown, display order
};

// The strips of one window, for the window's side (UI thread).
class XDirectStrips {
 public:
  // A new strip over a connection of its own, on `window` (0: not yet).
  std::shared_ptr<XDirectStrip> Open(const char* displayName, ::Window window);
  void SetWindow(::Window window);
  // Those over `rc` (client coordinates).
  void TakeBack(const CRect& rc);
  void TakeBackAll();
  bool AnyWaiting();
  void LendWaiting();

 private:
  template <class F>
  void ForEach(F f);
  std::vector<std::weak_ptr<XDirectStrip>> strips_;
};

}  // namespace SOUI
