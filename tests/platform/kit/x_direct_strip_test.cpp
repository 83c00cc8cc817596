// A strip of a real X window (Xvfb) put on over the strip's own connection:
// a picture ring shows in display order over the background colour, a
// picture moved on from the last one moves the window's pixels and draws
// only its new columns, a strip taken back puts nothing until its owner
// places it again and the window lends it, and then puts all of it; and a
// picture whose partner strip is due soon goes out with the partner's.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "tests/support/test_display.h"

// Last: Xlib's macros clash with other headers.
#include "platform/kit/x_direct_strip.h"
#include <X11/Xutil.h>

using namespace SOUI;

namespace {

constexpr int kWindowW = 260, kWindowH = 120;
const CRect kStrip(30, 20, 30 + 180, 20 + 70);
constexpr COLORREF kBackground = RGB(0xF7, 0xF8, 0xFA);
constexpr unsigned long kWindowPixel = 0x102030;

// Display pixels: premultiplied ARGB, many of them see-through.
using Content = std::function<std::uint32_t(int x, int y)>;
std::uint32_t Premultiplied(std::uint32_t seed, int x, int y) {
  const std::uint32_t h = (static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u) ^ seed;
  const std::uint32_t a = (h >> 24) & 0xFF;
  const auto part = [a](std::uint32_t v) { return v * a / 255; };
  return a << 24 | part((h >> 16) & 0xFF) << 16 | part((h >> 8) & 0xFF) << 8 | part(h & 0xFF);
}

// A ring surface whose display column x is content(x) at column (origin + x) % width.
std::shared_ptr<cairo_surface_t> Ring(const Content& content, int origin) {
  const int w = kStrip.Width(), h = kStrip.Height();
  std::shared_ptr<cairo_surface_t> ring(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
  unsigned char* data = cairo_image_surface_get_data(ring.get());
  const int stride = cairo_image_surface_get_stride(ring.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride)[(origin + x) % w] = content(x, y);
  cairo_surface_mark_dirty(ring.get());
  return ring;
}

// What the window shows of a premultiplied pixel over the background.
std::uint32_t OnBackground(std::uint32_t pixel) {
  const std::uint32_t a = pixel >> 24;
  const std::uint32_t under[3] = {static_cast<std::uint32_t>(GetRValue(kBackground)),
                                  static_cast<std::uint32_t>(GetGValue(kBackground)),
                                  static_cast<std::uint32_t>(GetBValue(kBackground))};
  std::uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int shift = 16 - 8 * i;
    out |= std::min<std::uint32_t>(255, ((pixel >> shift) & 0xFF) + (under[i] * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

class XDirectStripGui : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, kWindowW, kWindowH, 0, 0, kWindowPixel);
    XSelectInput(dpy_, window_, StructureNotifyMask);
    XMapWindow(dpy_, window_);
    for (XEvent ev;;) {
      XNextEvent(dpy_, &ev);
      if (ev.type == MapNotify) break;
    }
    strip_ = strips_.Open(DisplayString(dpy_), window_);
    ASSERT_NE(strip_, nullptr);
    strips_.SetClock([this] { return nowNs_; });
  }
  void TearDown() override {
    strip_.reset();
    strips_ = XDirectStrips();
    if (dpy_) XCloseDisplay(dpy_);
  }

  bool Show(const Content& content, int origin, const StripChange& change, XDirectStrip* strip = nullptr) {
    const auto ring = Ring(content, origin);
    return (strip ? strip : strip_.get())->Show({ring.get(), origin}, change);
  }
  // Pixels of the strip differing from `content` on the background by more
  // than rounding, once the server has done the strip's puts; and of the
  // window around it, from the window's own colour.
  int Differing(const Content& content) {
    strip_->TakeBack();
    XImage* shown = XGetImage(dpy_, window_, 0, 0, kWindowW, kWindowH, AllPlanes, ZPixmap);
    if (!shown) return -1;
    int n = 0;
    for (int y = 0; y < kWindowH; ++y)
      for (int x = 0; x < kWindowW; ++x) {
        const std::uint32_t got = XGetPixel(shown, x, y) & 0xFFFFFF;
        if (!kStrip.PtInRect(CPoint(x, y))) {
          n += got != kWindowPixel;
          continue;
        }
        const std::uint32_t want = OnBackground(content(x - kStrip.left, y - kStrip.top));
        for (int shift : {0, 8, 16}) {
          if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 1) {
            ++n;
            break;
          }
        }
      }
    XDestroyImage(shown);
    return n;
  }
  void PlaceAndLend() {
    strip_->Place(kStrip, kBackground);
    strip_->Lend();
  }

  Display* dpy_ = nullptr;
  ::Window window_ = 0;
  XDirectStrips strips_;
  std::shared_ptr<XDirectStrip> strip_;
  std::int64_t nowNs_ = 0;
};

const Content kFirst = [](int x, int y) { return Premultiplied(0x1234567, x, y); };

TEST_F(XDirectStripGui, APictureAndTheNextMovedOnFromItShowAsTheyAreMeant) {
  EXPECT_FALSE(Show(kFirst, 0, {})) << "not placed, not lent";
  strip_->Place(kStrip, kBackground);
  EXPECT_FALSE(Show(kFirst, 0, {})) << "placed, not lent";
  strip_->Lend();
  ASSERT_TRUE(Show(kFirst, 37, {}));
  EXPECT_EQ(Differing(kFirst), 0);

  // The next picture: the last moved 7 columns left, its first column and
  // the columns from rightFrom on drawn anew, the ring's origin moved on.
  constexpr int kShift = 7;
  const int rightFrom = kStrip.Width() - kShift - 1;
  const Content next = [&](int x, int y) {
    return x >= 1 && x < rightFrom ? kFirst(x + kShift, y) : Premultiplied(0xBADC0DE, x, y);
  };
  PlaceAndLend();
  ASSERT_TRUE(Show(kFirst, 37, {}));
  ASSERT_TRUE(Show(next, 37 + kShift, {false, kShift, rightFrom}));
  EXPECT_EQ(Differing(next), 0);
}

TEST_F(XDirectStripGui, ATakenBackStripPutsNothingUntilPlacedAndLentAndThenAllOfIt) {
  PlaceAndLend();
  ASSERT_TRUE(Show(kFirst, 0, {}));
  strip_->TakeBack();
  EXPECT_FALSE(strip_->Waiting());
  EXPECT_FALSE(Show(kFirst, 0, {}));
  // Lent without its owner placing it again (something may lie over it now).
  strip_->Lend();
  EXPECT_FALSE(Show(kFirst, 0, {}));

  // Meanwhile the window painted its own pixels there.
  GC gc = XCreateGC(dpy_, window_, 0, nullptr);
  XSetForeground(dpy_, gc, 0x000000);
  XFillRectangle(dpy_, window_, gc, kStrip.left, kStrip.top, kStrip.Width(), kStrip.Height());
  XFreeGC(dpy_, gc);
  XSync(dpy_, False);
  strip_->Place(kStrip, kBackground);
  EXPECT_TRUE(strip_->Waiting());
  strip_->Lend();
  // A picture said to be moved on from the last: all of it is put all the same.
  const Content moved = [](int x, int y) { return kFirst(x + 3, y); };
  ASSERT_TRUE(Show(moved, 3, {false, 3, kStrip.Width() - 4}));
  EXPECT_EQ(Differing(moved), 0);

  // Placed nowhere, or its window gone: nothing.
  PlaceAndLend();
  strip_->Place(CRect(), kBackground);
  EXPECT_FALSE(Show(kFirst, 0, {}));
  PlaceAndLend();
  strips_.SetWindow(0);
  EXPECT_FALSE(Show(kFirst, 0, {}));
  // A picture of another size than the strip is never put.
  strips_.SetWindow(window_);
  PlaceAndLend();
  std::shared_ptr<cairo_surface_t> small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10), cairo_surface_destroy);
  EXPECT_FALSE(strip_->Show({small.get(), 0}, {}));
}

TEST_F(XDirectStripGui, APictureWhosePartnerIsDueSoonGoesOutWithIt) {
  // A partner strip on the same window (over the same pixels: both show
  // the same picture here, and what counts is what is held).
  const std::shared_ptr<XDirectStrip> partner = strips_.Open(DisplayString(dpy_), window_);
  ASSERT_NE(partner, nullptr);
  PlaceAndLend();
  partner->Place(kStrip, kBackground);
  partner->Lend();
  constexpr std::int64_t kMs = 1'000'000, kStart = 5'000 * kMs;
  // The partner shows every 100 ms.
  nowNs_ = kStart;
  ASSERT_TRUE(Show(kFirst, 0, {}, partner.get()));
  nowNs_ = kStart + 100 * kMs;
  ASSERT_TRUE(Show(kFirst, 0, {}, partner.get()));
  EXPECT_FALSE(partner->Holding()) << "the first strip has shown nothing: no partner due";
  // Due again at 200 ms: a picture at 150 ms waits for it.
  nowNs_ = kStart + 150 * kMs;
  ASSERT_TRUE(Show(kFirst, 0, {}));
  EXPECT_TRUE(strip_->Holding());
  nowNs_ = kStart + 200 * kMs;
  ASSERT_TRUE(Show(kFirst, 0, {}, partner.get()));
  EXPECT_FALSE(strip_->Holding()) << "sent with the partner's";
  EXPECT_FALSE(partner->Holding()) << "one held picture at a time";
  // Held again, and the partner does not come: the worker sends it.
  nowNs_ = kStart + 250 * kMs;
  ASSERT_TRUE(Show(kFirst, 0, {}));
  EXPECT_TRUE(strip_->Holding());
  strip_->Flush();
  EXPECT_FALSE(strip_->Holding());
  // Due too late, or not lent: no partner to wait for.
  nowNs_ = kStart + 400 * kMs;  // the partner was due at 300
  ASSERT_TRUE(Show(kFirst, 0, {}));
  EXPECT_FALSE(strip_->Holding());
  nowNs_ = kStart + 450 * kMs;
  ASSERT_TRUE(Show(kFirst, 0, {}, partner.get()));  // due at 700 again: 250 ms on
  partner->TakeBack();
  nowNs_ = kStart + 480 * kMs;
  ASSERT_TRUE(Show(kFirst, 0, {}));
  EXPECT_FALSE(strip_->Holding());
  EXPECT_EQ(Differing(kFirst), 0);
}

}  // namespace
