#pragma once
// Strips of an X window (IDirectStrip) put on by worker threads over a
// connection the window's strips share: Xlib's connections are not shared
// between threads unguarded, and the window's GDK connection is the UI
// thread's. Two connections keep no order between them, so the window
// takes a strip back before it paints over it (this waits for the server to
// have every put of the strips') and lends it again only once the server
// has its own picture (the window waits for that on its connection, see
// Lend). Pixels are composed onto the background colour in the window's
// format (24 bits in 32, red highest) and go through shared memory where
// the server has it (XImagePut).
//
// The strips' pictures come about as often each (the waveforms', ten a
// second) but not at once. A picture whose partner strip is due within
// kJoinNs is held back and goes out with the partner's (one wake of the
// server for both, as when the window painted both in one turn); the
// worker sends it itself when the partner does not come (Flush).
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kit/direct_strip.h"
#include "platform/kit/x_image_put.h"

namespace SOUI {

class XDirectStrip;

// What the strips of one window share (see above), all under `mu`.
struct XStripLink {
  // UI thread. Valid() false when there is no connection to be had.
  explicit XStripLink(const char* displayName);
  ~XStripLink();
  XStripLink(const XStripLink&) = delete;
  XStripLink& operator=(const XStripLink&) = delete;
  bool Valid() const { return dpy != nullptr; }
  // The server has done every put, held ones too.
  void SyncLocked();
  void SendLocked();

  Display* dpy = nullptr;
  std::unique_ptr<XImagePut> put;
  GC gc = nullptr;
  ::Window window = 0;
  std::mutex mu;
  bool unsynced = false;  // puts were made since the server was last known done
  const XDirectStrip* holder = nullptr;  // whose puts wait to be sent, if any
  std::vector<XDirectStrip*> strips;
  // The clock that tells when a strip is due, in nanoseconds (tests drive it).
  std::function<std::int64_t()> now;
};

class XDirectStrip : public IDirectStrip {
 public:
  static constexpr std::int64_t kJoinNs = 60'000'000;

  explicit XDirectStrip(std::shared_ptr<XStripLink> link);
  ~XDirectStrip() override;
  XDirectStrip(const XDirectStrip&) = delete;
  XDirectStrip& operator=(const XDirectStrip&) = delete;

  void Place(const CRect& rc, COLORREF background) override;
  bool Show(const StripPicture& picture, const StripChange& change) override;
  bool Holding() override;
  void Flush() override;

  // The window's side, on the UI thread.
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
  // Under the link's lock: a new window (or none), so neither placed nor lent.
  void ForgetPlaceLocked() { placed_ = lent_ = false; }

 private:
  // Display columns [left, right) of `picture` onto the background, into
  // the strip's pixels, then onto the window.
  void PutColumnsLocked(const StripPicture& picture, int left, int right);
  // Whether another lent strip of the window is due within kJoinNs of `now`.
  bool PartnerDueLocked(std::int64_t now) const;

  std::shared_ptr<XStripLink> link_;
  CRect rc_;
  std::uint32_t background_ = 0;  // 0x00RRGGBB
  // Placed by its owner since the window last took it back: the owner's
  // paint has found the strip shows its picture alone.
  bool placed_ = false;
  bool lent_ = false;
  bool whole_ = true;  // the next put shows all of the strip
  // When it last showed a picture, and the time between its last two.
  std::int64_t lastShowNs_ = 0;
  std::int64_t periodNs_ = 0;
  std::vector<std::uint32_t> pixels_;  // the strip's composed pixels, display order
};

// The strips of one window, for the window's side (UI thread).
class XDirectStrips {
 public:
  // A new strip on `window` (0: not yet), over the window's shared
  // connection to `displayName` (opened with the first).
  std::shared_ptr<XDirectStrip> Open(const char* displayName, ::Window window);
  void SetWindow(::Window window);
  // Those over `rc` (client coordinates).
  void TakeBack(const CRect& rc);
  void TakeBackAll();
  bool AnyWaiting();
  void LendWaiting();
  // The clock that tells when a strip is due (tests drive it); after Open.
  void SetClock(std::function<std::int64_t()> now);

 private:
  template <class F>
  void ForEach(F f);
  std::shared_ptr<XStripLink> link_;
  std::vector<std::weak_ptr<XDirectStrip>> strips_;
};

}  // namespace SOUI
