#include "platform/kit/x_direct_strip.h"


#include <algorithm>
#include <cstring>

namespace SOUI {
namespace {

// A premultiplied ARGB pixel over an opaque 0x00RRGGBB one.
inline std::uint32_t Over(std::uint32_t pixel, std::uint32_t background) {
  const std::uint32_t alpha = pixel >> 24;
  if (alpha == 0xFF) return pixel & 0xFFFFFF;
  const std::uint32_t rest = 255 - alpha;
  const auto channel = [&](int shift) {
    const std::uint32_t under = (background >> shift) & 0xFF;
    return std::min<std::uint32_t>(255, ((pixel >> shift) & 0xFF) + (under * rest + 127) / 255) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

}  // namespace

XDirectStrip::XDirectStrip(const char* displayName) {
  dpy_ = XOpenDisplay(displayName);
  if (dpy_) put_ = std::make_unique<XImagePut>(dpy_);
}

XDirectStrip::~XDirectStrip() {
  if (!dpy_) return;
  if (gc_) XFreeGC(dpy_, gc_);
  put_.reset();
  XCloseDisplay(dpy_);
}

void XDirectStrip::SyncLocked() {
  if (unsynced_ && dpy_) XSync(dpy_, False);
  unsynced_ = false;
}

void XDirectStrip::Place(const CRect& rc, COLORREF background) {
  const std::uint32_t rgb = static_cast<std::uint32_t>(GetRValue(background)) << 16 |
                            static_cast<std::uint32_t>(GetGValue(background)) << 8 | GetBValue(background);
  std::lock_guard<std::mutex> lock(mu_);
  const CRect place = rc.IsRectEmpty() ? CRect() : rc;
  if (place != rc_ || rgb != background_) {
    lent_ = false;
    SyncLocked();
    rc_ = place;
    background_ = rgb;
    pixels_.assign(static_cast<size_t>(rc_.Width()) * static_cast<size_t>(rc_.Height()), 0);
  }
  placed_ = !rc_.IsRectEmpty();
}

void XDirectStrip::SetWindow(::Window window) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!dpy_ || window == window_) return;
  lent_ = false;
  placed_ = false;
  SyncLocked();
  if (gc_) XFreeGC(dpy_, gc_);
  gc_ = nullptr;
  window_ = window;
  if (!window_) return;
  // Its copies and puts make no expose events.
  XGCValues values{};
  values.graphics_exposures = False;
  gc_ = XCreateGC(dpy_, window_, GCGraphicsExposures, &values);
}

bool XDirectStrip::Overlaps(const CRect& rc) const {
  std::lock_guard<std::mutex> lock(mu_);
  return !(rc & rc_).IsRectEmpty();
}

void XDirectStrip::TakeBack() {
  std::lock_guard<std::mutex> lock(mu_);
  lent_ = false;
  placed_ = false;
  SyncLocked();
}

void XDirectStrip::Lend() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!placed_ || !window_) return;
  lent_ = true;
  whole_ = true;
}

bool XDirectStrip::Waiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  return placed_ && !lent_ && window_;
}

bool XDirectStrip::Show(const StripPicture& picture, const StripChange& change) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!lent_ || !window_ || !gc_ || !picture.surface) return false;
  const int w = cairo_image_surface_get_width(picture.surface), h = cairo_image_surface_get_height(picture.surface);
  if (w != rc_.Width() || h != rc_.Height() || w <= 0 || h <= 0) return false;
  if (whole_ || change.whole || change.shift <= 0 || change.shift >= w || change.rightFrom < 1) {
    PutColumnsLocked(picture, 0, w);
  } else {
    // The shown picture moves on the window; the columns drawn anew follow.
    XCopyArea(dpy_, window_, window_, gc_, rc_.left + change.shift, rc_.top, static_cast<unsigned>(w - change.shift),
              static_cast<unsigned>(h), rc_.left, rc_.top);
    PutColumnsLocked(picture, 0, 1);
    PutColumnsLocked(picture, std::min(change.rightFrom, w), w);
  }
  XFlush(dpy_);
  whole_ = false;
  unsynced_ = true;
  return true;
}

void XDirectStrip::PutColumnsLocked(const StripPicture& picture, int left, int right) {
  const int w = rc_.Width(), h = rc_.Height();
  left = std::max(left, 0);
  right = std::min(right, w);
  const unsigned char* data = cairo_image_surface_get_data(picture.surface);
  if (!data || left >= right) return;
  const int stride = cairo_image_surface_get_stride(picture.surface);
  const int origin = ((picture.origin % w) + w) % w;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    std::uint32_t* out = pixels_.data() + static_cast<size_t>(y) * w;
    for (int x = left; x < right; ++x) out[x] = Over(row[(origin + x) % w], background_);
  }
  XImage image{};
  if (!InitWindowImage(&image, pixels_.data(), w, h, w * 4, 24)) return;
  put_->Put(window_, gc_, &image, left, 0, right - left, h, rc_.left + left, rc_.top);
}

template <class F>
void XDirectStrips::ForEach(F f) {
  strips_.erase(std::remove_if(strips_.begin(), strips_.end(), [](const auto& s) { return s.expired(); }),
                strips_.end());
  for (const auto& weak : strips_)
    if (const std::shared_ptr<XDirectStrip> strip = weak.lock()) f(*strip);
}

std::shared_ptr<XDirectStrip> XDirectStrips::Open(const char* displayName, ::Window window) {
  auto strip = std::make_shared<XDirectStrip>(displayName);
  if (!strip->Valid()) return nullptr;
  strip->SetWindow(window);
  strips_.push_back(strip);
  return strip;
}

void XDirectStrips::SetWindow(::Window window) {
  ForEach([window](XDirectStrip& s) { s.SetWindow(window); });
}

void XDirectStrips::TakeBack(const CRect& rc) {
  ForEach([&rc](XDirectStrip& s) {
    if (s.Overlaps(rc)) s.TakeBack();
  });
}

void XDirectStrips::TakeBackAll() {
  ForEach([](XDirectStrip& s) { s.TakeBack(); });
}

bool XDirectStrips::AnyWaiting() {
  bool any = false;
  ForEach([&any](XDirectStrip& s) { any = any || s.Waiting(); });
  return any;
}

void XDirectStrips::LendWaiting() {
  ForEach([](XDirectStrip& s) {
    if (s.Waiting()) s.Lend();
  });
}

}  // namespace SOUI
