// Rectangles of an image put on a real X server (Xvfb) through shared
// memory and through the socket: the server shows the image's pixels
// either way, also once the shared ring has come round many times, and on
// a server that offers no shared memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_display.h"

// Last: Xlib's macros clash with other headers.
#include "platform/kit/x_image_put.h"
#include <X11/Xutil.h>

using namespace SOUI;

namespace {

constexpr int kWidth = 320, kHeight = 200;

// An image in a 24-bit window's own format whose neighbouring pixels all differ.
struct Picture {
  explicit Picture(std::uint32_t seed) : pixels(static_cast<size_t>(kWidth) * kHeight) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels[static_cast<size_t>(y) * kWidth + x] = (static_cast<std::uint32_t>(x) * 2654435761u ^
                                                       static_cast<std::uint32_t>(y) * 40503u ^ seed) & 0xFFFFFF;
    image.width = kWidth;
    image.height = kHeight;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(pixels.data());
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = kWidth * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    XInitImage(&image);
  }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
  std::vector<std::uint32_t> pixels;
  XImage image{};
};

// A drawable of the server's at the picture's size, and what it shows.
class Canvas {
 public:
  explicit Canvas(Display* dpy)
      : dpy_(dpy),
        pixmap_(XCreatePixmap(dpy, DefaultRootWindow(dpy), kWidth, kHeight, 24)),
        gc_(XCreateGC(dpy, pixmap_, 0, nullptr)) {}
  ~Canvas() {
    XFreeGC(dpy_, gc_);
    XFreePixmap(dpy_, pixmap_);
  }
  Drawable drawable() const { return pixmap_; }
  GC gc() const { return gc_; }
  // How many of its pixels differ from the picture's.
  int Differing(const Picture& picture) const {
    XImage* shown = XGetImage(dpy_, pixmap_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!shown) return -1;
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += (XGetPixel(shown, x, y) & 0xFFFFFF) != picture.At(x, y);
    XDestroyImage(shown);
    return n;
  }

 private:
  Display* dpy_;
  Pixmap pixmap_;
  GC gc_;
};

// Puts two pictures, one after the other, in tiles of a few sizes (a
// column, a strip, a block larger than a small ring), each tile once, and
// reads each picture back once all of it is put.
void PutsShowThePictures(Display* dpy, XImagePut& put) {
  Canvas canvas(dpy);
  const Picture first(0x123456), second(0xABCDEF);
  for (const Picture* picture : {&first, &second}) {
    const int tileW = picture == &first ? 40 : 3, tileH = picture == &first ? 25 : kHeight;
    for (int y = 0; y < kHeight; y += tileH)
      for (int x = 0; x < kWidth; x += tileW)
        put.Put(canvas.drawable(), canvas.gc(), const_cast<XImage*>(&picture->image), x, y,
                std::min(tileW, kWidth - x), std::min(tileH, kHeight - y));
    EXPECT_EQ(canvas.Differing(*picture), 0);
  }
  // All at once, larger than any ring the tests give.
  put.Put(canvas.drawable(), canvas.gc(), const_cast<XImage*>(&first.image), 0, 0, kWidth, kHeight);
  EXPECT_EQ(canvas.Differing(first), 0);
  // Rectangles reaching past the image's edges (as parts of a window that
  // shrank): what lies in it.
  put.Put(canvas.drawable(), canvas.gc(), const_cast<XImage*>(&second.image), -30, -20, kWidth / 2 + 30, kHeight + 40);
  put.Put(canvas.drawable(), canvas.gc(), const_cast<XImage*>(&second.image), kWidth / 2, 10, kWidth, kHeight);
  put.Put(canvas.drawable(), canvas.gc(), const_cast<XImage*>(&second.image), kWidth / 2, -5, kWidth / 2, 15);
  EXPECT_EQ(canvas.Differing(second), 0);
}

class XImagePutGui : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Display* dpy_ = nullptr;
};

TEST_F(XImagePutGui, ThroughSharedMemoryAsTheRingComesRound) {
  // The test's Xvfb offers shared memory and is on this machine. A ring of
  // 16 KiB holds three of the first picture's tiles: it comes round again
  // and again, and the whole picture is larger than it.
  XImagePut put(dpy_, 16 * 1024);
  ASSERT_TRUE(put.Shared());
  PutsShowThePictures(dpy_, put);
  XImagePut roomy(dpy_);
  EXPECT_TRUE(roomy.Shared());
  PutsShowThePictures(dpy_, roomy);
}

TEST_F(XImagePutGui, ThroughTheSocketWhereNoSharedMemoryIsToBeHad) {
  // Asked for none.
  XImagePut socketOnly(dpy_, 0);
  EXPECT_FALSE(socketOnly.Shared());
  PutsShowThePictures(dpy_, socketOnly);

  // A server that offers none, as a remote display.
  testsupport::PrivateXServer server(kWidth, kHeight, "MIT-SHM");
  ASSERT_FALSE(server.display().empty());
  Display* remote = XOpenDisplay(server.display().c_str());
  ASSERT_NE(remote, nullptr);
  {
    XImagePut put(remote);
    EXPECT_FALSE(put.Shared());
    PutsShowThePictures(remote, put);
  }
  XCloseDisplay(remote);
}

}  // namespace
