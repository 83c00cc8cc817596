// Round pictures: kit bitmap -> surface -> ellipse -> kit bitmap.
#include "ui/controls/round_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using SOUI::SBitmap;

// Opaque, with three different colour channels, so a swapped channel or a blended pixel fails the
// comparison.
constexpr std::uint32_t kOpaque = 0xFF3366CC;

SBitmap* Filled(int width, int height, std::uint32_t pixel) {
  // Widened before the multiplication, so the product is not computed in int.
  std::vector<std::uint32_t> bits(static_cast<size_t>(width) * height, pixel);
  auto* bmp = new SBitmap;
  EXPECT_TRUE(bmp->Init(width, height, bits.data()));
  return bmp;
}

// The round version of a filled picture, as a kit bitmap.
SBitmap* Round(int width, int height, std::uint32_t pixel) {
  // The conversion consumes the reference that Filled returns, so nothing is left to release here.
  cairo_surface_t* plain = KitBitmapToGdip(Filled(width, height, pixel));
  cairo_surface_t* round = MakeRoundBitmap(plain);
  SBitmap* out = GdipToKitBitmap(round);
  // The tests read the result after both surfaces are gone, so it must hold its own copy of the
  // pixels.
  cairo_surface_destroy(plain);
  cairo_surface_destroy(round);
  return out;
}

TEST(RoundBitmap, ASquareBecomesACircleOnATransparentBackground) {
  SBitmap* bmp = Round(40, 40, kOpaque);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->Size(), SOUI::CSize(40, 40));
  // The centre of pixel (4, 4) is 15.5 from the middle on both axes: 2 x 15.5² = 480.5 exceeds 20²
  // = 400, so it lies outside. For (10, 10) the sum is 180.5, well inside.
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 39}, {39, 39}, {4, 4}, {35, 35}})
    EXPECT_EQ(bmp->PixelAt(x, y) >> 24, 0u) << x << "," << y;
  for (auto [x, y] : {std::pair{20, 20}, {20, 1}, {1, 20}, {38, 20}, {20, 38}, {10, 10}})
    EXPECT_EQ(bmp->PixelAt(x, y), kOpaque) << x << "," << y;
  bmp->Release();
}

TEST(RoundBitmap, AWidePictureBecomesAnEllipseOfItsOwnSize) {
  SBitmap* bmp = Round(200, 100, kOpaque);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->Size(), SOUI::CSize(200, 100));
  // Inside the 200 x 100 ellipse, though (10, 50) is outside a centred circle.
  for (auto [x, y] : {std::pair{100, 50}, {10, 50}, {190, 50}, {100, 3}, {60, 8}})
    EXPECT_EQ(bmp->PixelAt(x, y), kOpaque) << x << "," << y;
  // For (30, 10), (69.5 / 100)² + (39.5 / 50)² is about 1.11, just over 1 and so outside the
  // ellipse.
  for (auto [x, y] : {std::pair{2, 2}, {30, 10}, {170, 90}, {197, 97}})
    EXPECT_EQ(bmp->PixelAt(x, y) >> 24, 0u) << x << "," << y;
  bmp->Release();
}

TEST(RoundBitmap, CopiesKeepPremultipliedPixelsAndConsumeTheKitReference) {
  const std::uint32_t half = 0x80402010;  // premultiplied: 50 % alpha
  SBitmap* bmp = Filled(3, 2, half);
  bmp->AddRef();  // the test's own reference
  cairo_surface_t* surface = KitBitmapToGdip(bmp);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(bmp->Release(), 0);  // the function gave up the other one
  SBitmap* back = GdipToKitBitmap(surface);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Size(), SOUI::CSize(3, 2));
  // The last pixel of the 3 x 2 picture. It must come back bit for bit; multiplying by alpha a
  // second time would darken it.
  EXPECT_EQ(back->PixelAt(2, 1), half);
  back->Release();
  cairo_surface_destroy(surface);

  // Null passes through each step, so the three calls can be chained without checks between them.
  EXPECT_EQ(KitBitmapToGdip(nullptr), nullptr);
  EXPECT_EQ(MakeRoundBitmap(nullptr), nullptr);
  EXPECT_EQ(GdipToKitBitmap(nullptr), nullptr);
}

}  // namespace
