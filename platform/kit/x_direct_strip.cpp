/*
 * Composes strip pictures onto a background colour and puts them on an X window, with the state
 * shared between threads under the link's one mutex. A strip goes round a cycle: Place gives it a
 * rectangle, Lend lets it draw, Show puts pictures, and TakeBack ends that and waits for the
 * server. Show refuses while the strip is not lent, which keeps it off an area the window is
 * painting. XDirectStrips takes the strips of one window through these steps. Methods ending in
 * Locked expect the mutex to be held already.
 */
#include "platform/kit/x_direct_strip.h"

#include <algorithm>
#include <chrono>

namespace SOUI {
namespace {

// A premultiplied ARGB pixel over an opaque 0x00RRGGBB one.
inline std::uint32_t Over(std::uint32_t pixel, std::uint32_t background) {
  const std::uint32_t alpha = pixel >> 24;
  if (alpha == 0xFF) return pixel & 0xFFFFFF;
  const std::uint32_t rest = 255 - alpha;
  const auto channel = [&](int shift) {
    const std::uint32_t under = (background >> shift) & 0xFF;
    // Adding 127 rounds the division to nearest. For 0x80400000 over white, rest is 127 and white
    // adds 127 to each channel: red 64 + 127 = 191, the others 127, so 0xBF7F7F. The cap keeps a
    // colour larger than its alpha from spilling into the next channel.
    return std::min<std::uint32_t>(255, ((pixel >> shift) & 0xFF) + (under * rest + 127) / 255) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

XStripLink::XStripLink(const char* displayName) : now(SteadyNs) {
  dpy = XOpenDisplay(displayName);
  if (dpy) put = std::make_unique<XImagePut>(dpy);
}

XStripLink::~XStripLink() {
  if (!dpy) return;
  if (gc) XFreeGC(dpy, gc);
  // XImagePut's destructor still talks to the server, so it has to run before the connection
  // closes.
  put.reset();
  XCloseDisplay(dpy);
}

void XStripLink::SyncLocked() {
  if (unsynced && dpy) XSync(dpy, False);
  unsynced = false;
  holder = nullptr;
}

// The flush sends all that the connection has buffered, so whichever strip calls this also sends
// the holder's puts. It does not wait for the server, hence unsynced stays set.
void XStripLink::SendLocked() {
  XFlush(dpy);
  holder = nullptr;
}

XDirectStrip::XDirectStrip(std::shared_ptr<XStripLink> link) : link_(std::move(link)) {
  std::lock_guard<std::mutex> lock(link_->mu);
  link_->strips.push_back(this);
}

// The link keeps raw pointers to its strips, and PartnerDueLocked reads through them, so this one
// must be gone from both holder and the list before its memory is.
XDirectStrip::~XDirectStrip() {
  std::lock_guard<std::mutex> lock(link_->mu);
  if (link_->holder == this) link_->SendLocked();
  auto& strips = link_->strips;
  strips.erase(std::remove(strips.begin(), strips.end(), this), strips.end());
}

void XDirectStrip::Place(const CRect& rc, COLORREF background) {
  const std::uint32_t rgb = static_cast<std::uint32_t>(GetRValue(background)) << 16 |
                            static_cast<std::uint32_t>(GetGValue(background)) << 8 | GetBValue(background);
  std::lock_guard<std::mutex> lock(link_->mu);
  const CRect place = rc.IsRectEmpty() ? CRect() : rc;
  // Placing the strip again with the same rectangle and colour leaves it lent and costs no round
  // trip. A change ends the loan, as pixels_ gets a new size and the window has to paint the new
  // place first.
  if (place != rc_ || rgb != background_) {
    lent_ = false;
    link_->SyncLocked();
    rc_ = place;
    background_ = rgb;
    pixels_.assign(static_cast<size_t>(rc_.Width()) * static_cast<size_t>(rc_.Height()), 0);
  }
  placed_ = !rc_.IsRectEmpty();
}

bool XDirectStrip::Overlaps(const CRect& rc) const {
  std::lock_guard<std::mutex> lock(link_->mu);
  return !(rc & rc_).IsRectEmpty();
}

void XDirectStrip::TakeBack() {
  std::lock_guard<std::mutex> lock(link_->mu);
  lent_ = false;
  placed_ = false;
  link_->SyncLocked();
}

void XDirectStrip::Lend() {
  std::lock_guard<std::mutex> lock(link_->mu);
  if (!placed_ || !link_->window) return;
  lent_ = true;
  // The window has painted the strip itself meanwhile, so there is no shown picture of ours to
  // shift. The times start over too, or the pause would count as a period.
  whole_ = true;
  lastShowNs_ = periodNs_ = 0;
}

bool XDirectStrip::Waiting() const {
  std::lock_guard<std::mutex> lock(link_->mu);
  return placed_ && !lent_ && link_->window;
}

bool XDirectStrip::Show(const StripPicture& picture, const StripChange& change) {
  std::lock_guard<std::mutex> lock(link_->mu);
  Display* dpy = link_->dpy;
  const ::Window window = link_->window;
  if (!lent_ || !window || !link_->gc || !picture.surface) return false;
  const int w = cairo_image_surface_get_width(picture.surface), h = cairo_image_surface_get_height(picture.surface);
  if (w != rc_.Width() || h != rc_.Height() || w <= 0 || h <= 0) return false;
  // With w = 200, shift = 3 and rightFrom = 197, columns 3 to 199 move to 0 to 196, then column 0
  // and columns 197 to 199 are put. A shift of 0 or of the full width leaves nothing to reuse and
  // puts the whole strip.
  if (whole_ || change.whole || change.shift <= 0 || change.shift >= w || change.rightFrom < 1) {
    PutColumnsLocked(picture, 0, w);
  } else {
    // The shown picture moves on the window; the columns drawn anew follow.
    XCopyArea(dpy, window, window, link_->gc, rc_.left + change.shift, rc_.top,
              static_cast<unsigned>(w - change.shift), static_cast<unsigned>(h), rc_.left, rc_.top);
    PutColumnsLocked(picture, 0, 1);
    PutColumnsLocked(picture, std::min(change.rightFrom, w), w);
  }
  whole_ = false;
  link_->unsynced = true;
  const std::int64_t now = link_->now();
  // The period is known only from the second picture after a loan; until then partners do not wait
  // for this strip.
  if (lastShowNs_) periodNs_ = now - lastShowNs_;
  lastShowNs_ = now;
  // Sent with the partner's picture due soon, unless one waits already.
  if (!link_->holder && PartnerDueLocked(now))
    link_->holder = this;
  else
    link_->SendLocked();
  return true;
}

bool XDirectStrip::PartnerDueLocked(std::int64_t now) const {
  for (const XDirectStrip* other : link_->strips) {
    if (other == this || !other->lent_ || !other->lastShowNs_ || other->periodNs_ <= 0) continue;
    const std::int64_t due = other->lastShowNs_ + other->periodNs_;
    // A partner last shown at 1000 ms with a period of 100 is due at 1100: at 1050 it is worth
    // waiting for, at 1030 it is 70 ms off and too far. At 1110 it is overdue and no longer waited
    // for.
    if (due >= now && due - now <= kJoinNs) return true;
  }
  return false;
}

bool XDirectStrip::Holding() {
  std::lock_guard<std::mutex> lock(link_->mu);
  return link_->holder == this;
}

void XDirectStrip::Flush() {
  std::lock_guard<std::mutex> lock(link_->mu);
  // When the partner's picture has gone out already, it took these puts along and cleared holder,
  // so nothing is left to send.
  if (link_->holder == this) link_->SendLocked();
}

void XDirectStrip::PutColumnsLocked(const StripPicture& picture, int left, int right) {
  const int w = rc_.Width(), h = rc_.Height();
  left = std::max(left, 0);
  right = std::min(right, w);
  const unsigned char* data = cairo_image_surface_get_data(picture.surface);
  if (!data || left >= right) return;
  const int stride = cairo_image_surface_get_stride(picture.surface);
  // The picture is a ring of columns, and origin is the one shown at the left. The double modulo
  // brings negative values into range: -3 with w = 100 gives 97, and display column 5 then reads
  // column 2.
  const int origin = ((picture.origin % w) + w) % w;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    std::uint32_t* out = pixels_.data() + static_cast<size_t>(y) * w;
    // Only these columns of pixels_ are current: a shift moves pixels on the window, not here, so
    // the others must not be put without composing them again.
    for (int x = left; x < right; ++x) out[x] = Over(row[(origin + x) % w], background_);
  }
  XImage image{};
  if (!InitWindowImage(&image, pixels_.data(), w, h, w * 4, 24)) return;
  link_->put->Put(link_->window, link_->gc, &image, left, 0, right - left, h, rc_.left + left, rc_.top);
}

template <class F>
void XDirectStrips::ForEach(F f) {
  // The list does not keep strips alive, so dead ones are dropped first; the lock below then holds
  // each strip for the length of its call. The link's mutex must not be held here, as the calls
  // take it themselves.
  strips_.erase(std::remove_if(strips_.begin(), strips_.end(), [](const auto& s) { return s.expired(); }),
                strips_.end());
  for (const auto& weak : strips_)
    if (const std::shared_ptr<XDirectStrip> strip = weak.lock()) f(*strip);
}

std::shared_ptr<XDirectStrip> XDirectStrips::Open(const char* displayName, ::Window window) {
  // Later strips reuse the first connection, and both arguments are then ignored; a failed opening
  // leaves link_ empty, so the next call tries again.
  if (!link_) {
    auto link = std::make_shared<XStripLink>(displayName);
    if (!link->Valid()) return nullptr;
    link_ = std::move(link);
    SetWindow(window);
  }
  auto strip = std::make_shared<XDirectStrip>(link_);
  strips_.push_back(strip);
  return strip;
}

void XDirectStrips::SetWindow(::Window window) {
  if (!link_) return;
  std::lock_guard<std::mutex> lock(link_->mu);
  if (window == link_->window) return;
  // Puts meant for the old window are finished before its GC goes. Each strip then needs a new
  // Place and Lend before it shows anything.
  link_->SyncLocked();
  for (XDirectStrip* strip : link_->strips) strip->ForgetPlaceLocked();
  Display* dpy = link_->dpy;
  if (link_->gc) XFreeGC(dpy, link_->gc);
  link_->gc = nullptr;
  link_->window = window;
  if (!window) return;
  // Its copies and puts make no expose events.
  XGCValues values{};
  values.graphics_exposures = False;
  link_->gc = XCreateGC(dpy, window, GCGraphicsExposures, &values);
}

void XDirectStrips::SetClock(std::function<std::int64_t()> now) {
  if (!link_) return;
  std::lock_guard<std::mutex> lock(link_->mu);
  link_->now = std::move(now);
}

void XDirectStrips::TakeBack(const CRect& rc) {
  ForEach([&rc](XDirectStrip& s) {
    if (s.Overlaps(rc)) s.TakeBack();
  });
}

void XDirectStrips::TakeBackAll() {
  // The first strip's sync covers the puts of all, so the others add no round trip unless a worker
  // puts something in between.
  ForEach([](XDirectStrip& s) { s.TakeBack(); });
}

bool XDirectStrips::AnyWaiting() {
  bool any = false;
  ForEach([&any](XDirectStrip& s) { any = any || s.Waiting(); });
  return any;
}

void XDirectStrips::LendWaiting() {
  ForEach([](XDirectStrip& s) {
    // The mutex is let go between the two calls, so Lend checks again that the strip is still
    // placed.
    if (s.Waiting()) s.Lend();
  });
}

}  // namespace SOUI
