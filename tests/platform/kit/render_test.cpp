#include "kit_fixture.h"
#include "platform/kit/text_layout_cache.h"
#include "platform/kit/ui_def.h"
#include "tests/support/temp_dir.h"

#include <cairo.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace SOUI;

namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba PixelOf(SBitmap* bmp, int x, int y) {
  std::uint32_t p = bmp->PixelAt(x, y);  // premultiplied ARGB
  int a = p >> 24;
  auto un = [a](int c) { return a ? std::min(255, c * 255 / a) : 0; };
  return Rgba{un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), a};
}

bool Near(Rgba c, int r, int g, int b, int tol = 8) {
  return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}

int DarkPixels(SBitmap* bmp, const CRect& rc) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      Rgba c = PixelOf(bmp, x, y);
      if (c.r < 100 && c.g < 100 && c.b < 100) ++n;
    }
  return n;
}

SAutoRefPtr<SBitmap> Bitmap(int width, int height) {
  SAutoRefPtr<SBitmap> bmp;
  bmp.Attach(new SBitmap);
  if (!bmp->Init(width, height)) bmp = nullptr;
  return bmp;
}

// Draws on `bmp` in the default face at 16 pixels.
SAutoRefPtr<IRenderTarget> TextTarget(SBitmap* bmp) {
  SAutoRefPtr<IRenderTarget> rt;
  rt.Attach(new IRenderTarget(bmp->Surface()));
  SFontDesc f = SFontDesc::Default();
  f.size = 16;
  rt->SelectFont(f);
  return rt;
}

SBitmap* Shot(SHostWnd& host, const char* name, const testsupport::TempDir& dir) {
  // Through a PNG file, as a test would look at it.
  std::string path = (dir / name).string();
  EXPECT_TRUE(host.SaveScreenshot(path));
  auto* bmp = new SBitmap;
  EXPECT_TRUE(bmp->LoadFromFile(path));
  return bmp;
}

TEST_F(KitTest, FixtureRendersTextSkinStatesTilesAndAlpha) {
  testsupport::TempDir dir;
  SHostWnd host(L"LAYOUT:render_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);

  SAutoRefPtr<SBitmap> bmp;
  bmp.Attach(Shot(host, "normal.png", dir));
  ASSERT_EQ(bmp->Size(), CSize(240, 160));
  EXPECT_TRUE(Near(PixelOf(bmp, 2, 2), 255, 255, 255));        // background
  EXPECT_TRUE(Near(PixelOf(bmp, 170, 30), 255, 0, 0));         // skin state 0
  // Tiled 4x4 checker: 2x2 black and white squares from the element's corner.
  EXPECT_TRUE(Near(PixelOf(bmp, 150, 60), 0, 0, 0));
  EXPECT_TRUE(Near(PixelOf(bmp, 152, 60), 255, 255, 255));
  EXPECT_TRUE(Near(PixelOf(bmp, 150, 62), 255, 255, 255));
  EXPECT_TRUE(Near(PixelOf(bmp, 186, 96), 0, 0, 0));
  // Half-transparent blue over white.
  EXPECT_TRUE(Near(PixelOf(bmp, 30, 120), 127, 127, 255, 12));
  // Chinese and English texts left ink in their boxes, and nothing outside.
  EXPECT_GT(DarkPixels(bmp, CRect(10, 10, 130, 50)), 80);
  EXPECT_GT(DarkPixels(bmp, CRect(10, 60, 130, 90)), 40);
  EXPECT_EQ(DarkPixels(bmp, CRect(200, 110, 240, 160)), 0);
  // The style class gave the named string its colour (#112233).
  SWindow* title = host.FindChildByName(L"txt_title");
  EXPECT_EQ(title->GetWindowText(), L"你好");
  EXPECT_EQ(title->GetTextColor(0), RGBA(0x11, 0x22, 0x33, 0xFF));

  // Hover and pushed states pick the skin's other parts.
  SWindow* btn = host.FindChildByName(L"btn_skin");
  CPoint c = btn->GetWindowRect().CenterPoint();
  driver_->MoveMouse(&host, c);
  bmp.Attach(Shot(host, "hover.png", dir));
  EXPECT_TRUE(Near(PixelOf(bmp, c.x, c.y), 0, 255, 0));
  SendMessage(host.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
  bmp.Attach(Shot(host, "pushed.png", dir));
  EXPECT_TRUE(Near(PixelOf(bmp, c.x, c.y), 0, 0, 255));
  SendMessage(host.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  SendMessage(host.m_hWnd, WM_MOUSELEAVE, 0, 0);
  bmp.Attach(Shot(host, "left.png", dir));
  EXPECT_TRUE(Near(PixelOf(bmp, c.x, c.y), 255, 0, 0));
}

// A part of the window is painted from the deepest element that covers it
// with its own opaque background and has nothing drawn over it there; what
// it paints is what a paint of the whole window shows there, over anything.
TEST_F(KitTest, APartIsPaintedFromTheElementThatCoversItAndLooksAsAWholePaint) {
  SHostWnd host(L"LAYOUT:paint_from");
  ASSERT_TRUE(host.Create(nullptr, 0, 0, 0, 0));
  host.ShowWindow(SW_SHOW);
  SWindow* root = host.GetRoot();
  auto at = [&](const wchar_t* name) { return root->FindChildByName(name); };
  auto inside = [&](const wchar_t* name, int dx = 0, int dy = 0) {
    CRect rc = at(name)->GetWindowRect();
    return CRect(rc.left + 2 + dx, rc.top + 2 + dy, rc.left + 12 + dx, rc.top + 12 + dy);
  };
  const CRect under = at(L"under")->GetWindowRect(), over = at(L"over")->GetWindowRect();
  const CRect panelBorder(at(L"panel")->GetWindowRect().left, at(L"panel")->GetWindowRect().top + 20,
                          at(L"panel")->GetWindowRect().left + 2, at(L"panel")->GetWindowRect().top + 30);
  struct Case {
    const char* what;
    CRect part;
    SWindow* from;
  } cases[] = {
      {"inside an opaque element", inside(L"opaque"), at(L"opaque")},
      {"over a child that paints no background", inside(L"label"), at(L"opaque")},
      {"inside a see-through element", inside(L"clear"), at(L"panel")},
      {"across two elements", CRect(inside(L"opaque").left, inside(L"opaque").top, inside(L"clear").right,
                                    inside(L"opaque").bottom),
       at(L"panel")},
      {"partly under a later sibling", CRect(over.left - 5, over.top - 5, over.left + 5, over.top + 5), at(L"panel")},
      {"inside it where the sibling is not", CRect(under.left + 2, under.top + 2, under.left + 12, under.top + 12),
       at(L"under")},
      {"inside the later see-through sibling", CRect(over.left + 2, over.top + 2, over.left + 8, over.top + 8),
       at(L"panel")},
      {"on a border", panelBorder, root},
      {"inside a see-through group", inside(L"inGroup"), root},
  };
  SAutoRefPtr<SBitmap> whole;
  whole.Attach(host.Snapshot());
  ASSERT_TRUE(whole);
  for (const Case& c : cases) {
    EXPECT_EQ(host.PaintFrom(c.part), c.from) << c.what;
    // Painted over magenta: every pixel of the part is the whole paint's.
    SAutoRefPtr<SBitmap> part = Bitmap(whole->Width(), whole->Height());
    cairo_t* cr = cairo_create(part->Surface());
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    {
      SAutoRefPtr<IRenderTarget> rt;
      rt.Attach(new IRenderTarget(part->Surface(), 100));
      host.PaintTo(rt, c.part);
    }
    cairo_surface_flush(part->Surface());
    int differ = 0;
    for (int y = c.part.top; y < c.part.bottom; ++y)
      for (int x = c.part.left; x < c.part.right; ++x) differ += part->PixelAt(x, y) != whole->PixelAt(x, y);
    EXPECT_EQ(differ, 0) << c.what;
  }
  // A hidden element covers nothing.
  at(L"opaque")->SetVisible(FALSE);
  EXPECT_EQ(host.PaintFrom(inside(L"opaque")), at(L"panel"));
  host.DestroyWindow();
}

// Opaque fills and bitmaps drawn at their own size through a clip of
// rectangles are written straight into the pixels: they come out as cairo
// draws them where it must (a clip of another shape), on opaque and
// see-through targets, from opaque and see-through bitmaps, at any offset
// into the bitmap, partly or wholly outside the clip.
TEST_F(KitTest, FillsAndBitmapsWrittenStraightIntoThePixelsLookAsCairoDrawsThem) {
  constexpr int kW = 40, kH = 30;
  // A bitmap with opaque, half-transparent and clear pixels.
  SAutoRefPtr<SBitmap> picture = Bitmap(24, 20);
  ASSERT_TRUE(picture);
  std::uint32_t* bits = picture->LockPixelBits();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) {
      const std::uint32_t a = (x + y) % 3 == 0 ? 0xFF : (x + y) % 3 == 1 ? 0x80 : 0;
      bits[y * 24 + x] = a << 24 | (a * (x * 10 % 256) / 255) << 16 | (a * (y * 12 % 256) / 255) << 8 | (a / 2);
    }
  picture->MarkDirty();
  struct Draw {
    const char* what;
    std::function<void(IRenderTarget*)> draw;
  } draws[] = {
      {"opaque fill", [](IRenderTarget* rt) { rt->FillSolidRect(CRect(3, 2, 30, 25), RGBA(0x12, 0x9A, 0xF0, 255)); }},
      {"fill outside the clip", [](IRenderTarget* rt) { rt->FillSolidRect(CRect(0, 0, 4, 3), RGBA(9, 8, 7, 255)); }},
      {"translucent fill over a fill",
       [](IRenderTarget* rt) {
         rt->FillSolidRect(CRect(0, 0, kW, kH), RGBA(200, 10, 10, 255));
         rt->FillSolidRect(CRect(5, 5, 20, 20), RGBA(10, 200, 10, 100));
       }},
      {"bitmap at its size over a fill",
       [&](IRenderTarget* rt) {
         rt->FillSolidRect(CRect(0, 0, kW, kH), RGBA(30, 60, 90, 255));
         rt->DrawBitmap(CRect(4, 3, 28, 23), picture, 0, 0);
       }},
      {"part of a bitmap from an offset",
       [&](IRenderTarget* rt) {
         rt->FillSolidRect(CRect(8, 0, kW, kH), RGBA(120, 130, 140, 255));
         rt->DrawBitmapEx(CRect(10, 6, 40, 30), picture, CRect(5, 4, 20, 18), EM_NATURAL);
       }},
      {"same-size stretch", [&](IRenderTarget* rt) {
         rt->FillSolidRect(CRect(0, 0, kW, kH), RGBA(250, 250, 250, 255));
         rt->DrawBitmapEx(CRect(1, 1, 13, 11), picture, CRect(2, 3, 14, 13), EM_STRETCH);
       }},
  };
  const CRect clip(2, 4, 33, 27);
  for (const cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
    for (const Draw& d : draws) {
      std::vector<std::uint32_t> out[2];
      for (int viaCairo = 0; viaCairo < 2; ++viaCairo) {
        cairo_surface_t* surface = cairo_image_surface_create(format, kW, kH);
        {
          SAutoRefPtr<IRenderTarget> rt;
          rt.Attach(new IRenderTarget(surface));
          SRegion all;
          all.CombineRect(CRect(0, 0, kW, kH), RGN_COPY);
          if (viaCairo) rt->PushClipRegion(all);  // not a rectangle to the painter: cairo draws
          rt->PushClipRect(clip);
          d.draw(rt);
          rt->PopClip();
        }
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            std::uint32_t p;
            std::memcpy(&p, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
            out[viaCairo].push_back(format == CAIRO_FORMAT_RGB24 ? p & 0xFFFFFF : p);
          }
        cairo_surface_destroy(surface);
      }
      EXPECT_EQ(out[0], out[1]) << d.what << (format == CAIRO_FORMAT_RGB24 ? " (opaque target)" : "");
    }
  }
}

TEST_F(KitTest, SkinScalesWithTheWindow) {
  ISkinObj* at100 = GETSKIN(L"skin_btn3", 100);
  ISkinObj* at150 = GETSKIN(L"skin_btn3", 150);
  ASSERT_NE(at100, nullptr);
  ASSERT_NE(at150, nullptr);
  EXPECT_EQ(at100->GetSkinSize(), CSize(10, 10));
  EXPECT_EQ(at150->GetSkinSize(), CSize(15, 15));
  EXPECT_EQ(at150->GetStates(), 3);
  EXPECT_EQ(GETSKIN(L"skin_btn3", 150), at150);  // one copy a scale
  EXPECT_EQ(GETSKIN(L"no_such_skin", 100), nullptr);
}

TEST_F(KitTest, SkinsDefinedForAScaleAreUsedAtThatScale) {
  // Its own picture at 200 (the checker), a copy of the 100 one elsewhere.
  pugi::xml_document doc;
  doc.load_string(R"(<uidef><skin>
      <imglist name="skin_var" src="IMG:btn3" states="3"/>
      <imglist name="skin_var" src="IMG:checker" states="1" scale="200"/>
    </skin></uidef>)");
  ASSERT_TRUE(SUiDef::getSingleton().Init(doc.first_child()));
  ISkinObj* at200 = GETSKIN(L"skin_var", 200);
  ASSERT_NE(at200, nullptr);
  EXPECT_EQ(at200->GetStates(), 1);
  EXPECT_EQ(at200->GetScale(), 200);
  ISkinObj* at150 = GETSKIN(L"skin_var", 150);
  ASSERT_NE(at150, nullptr);
  EXPECT_EQ(at150->GetStates(), 3);
  EXPECT_EQ(at150->GetSkinSize(), CSize(15, 15));

  // Defined again at 100: the copies made from the old one go, the 200 one stays.
  doc.load_string(R"(<uidef><skin><imglist name="skin_var" src="IMG:btn3" states="1"/></skin></uidef>)");
  ASSERT_TRUE(SUiDef::getSingleton().Init(doc.first_child()));
  EXPECT_EQ(GETSKIN(L"skin_var", 150)->GetSkinSize(), CSize(45, 15));
  EXPECT_EQ(GETSKIN(L"skin_var", 200), at200);
}

TEST_F(KitTest, TextMeasureAlignAndEllipsis) {
  SAutoRefPtr<SBitmap> bmp = Bitmap(200, 40);
  ASSERT_TRUE(bmp);
  SAutoRefPtr<IRenderTarget> rt = TextTarget(bmp);
  CRect calc(0, 0, 1000, 1000);
  rt->DrawText(L"Hello", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_GT(calc.Width(), 20);
  EXPECT_LT(calc.Width(), 80);
  SIZE sz;
  rt->MeasureText(L"Hello", -1, &sz);
  EXPECT_EQ(sz.cx, calc.Width());
  // A long text in a narrow box with an end ellipsis stays inside the box.
  CRect narrow(0, 0, 60, 1000);
  rt->DrawText(L"A rather long line of text", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(narrow.Width(), 60);
  // Right alignment puts the ink at the right edge.
  rt->FillSolidRect(CRect(0, 0, 200, 40), RGBA(255, 255, 255, 255));
  rt->SetTextColor(RGBA(0, 0, 0, 255));
  CRect rc(0, 0, 200, 40);
  rt->DrawText(L"Hi", -1, &rc, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
  int leftInk = DarkPixels(bmp, CRect(0, 0, 100, 40)), rightInk = DarkPixels(bmp, CRect(100, 0, 200, 40));
  EXPECT_EQ(leftInk, 0);
  EXPECT_GT(rightInk, 0);
}

// Layouts are kept between paints, keyed by what shapes them: a text comes
// back the same after its kept layout was dropped, and the same text in
// another box is laid out for that box.
TEST_F(KitTest, KeptTextLayoutsShapeTheirTextAsANewLayoutWould) {
  SAutoRefPtr<SBitmap> bmp = Bitmap(200, 60);
  ASSERT_TRUE(bmp);
  SAutoRefPtr<IRenderTarget> rt = TextTarget(bmp);
  struct Case {
    const wchar_t* text;
    int width;
    UINT format;
  };
  const Case cases[] = {
      {L"Hello", 1000, DT_SINGLELINE},
      {L"A rather long line of text", 60, DT_SINGLELINE | DT_END_ELLIPSIS},
      {L"A rather long line of text", 120, DT_SINGLELINE | DT_END_ELLIPSIS},
      {L"A rather long line of text", 60, DT_WORDBREAK},
      {L"A rather long line of text", 120, DT_WORDBREAK},
  };
  auto measure = [&](const Case& c) {
    CRect rc(0, 0, c.width, 1000);
    rt->DrawText(c.text, -1, &rc, c.format | DT_CALCRECT);
    return rc.Size();
  };
  std::vector<CSize> first;
  for (const Case& c : cases) first.push_back(measure(c));
  EXPECT_NE(first[1], first[2]) << "an ellipsised text's box is part of its layout";
  EXPECT_NE(first[3], first[4]) << "a wrapped text's box is part of its layout";
  EXPECT_EQ(measure(cases[0]), first[0]);

  auto draw = [&] {
    rt->FillSolidRect(CRect(0, 0, 200, 60), RGBA(255, 255, 255, 255));
    rt->SetTextColor(RGBA(0, 0, 0, 255));
    CRect rc(0, 0, 200, 60);
    rt->DrawText(L"Hi there", -1, &rc, DT_WORDBREAK | DT_CENTER);
    cairo_surface_flush(bmp->Surface());
    const unsigned char* data = cairo_image_surface_get_data(bmp->Surface());
    return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(bmp->Surface()) * 60);
  };
  const std::vector<unsigned char> drawn = draw();

  // More texts than are kept: the first ones are laid out anew.
  for (size_t i = 0; i < TextLayoutCache::kCapacity + 20; ++i) {
    SIZE sz;
    rt->MeasureText(std::to_wstring(i).c_str(), -1, &sz);
  }
  EXPECT_LE(TextLayoutCache::ForThisThread().Size(), TextLayoutCache::kCapacity);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(measure(cases[i]), first[i]) << i;
  EXPECT_TRUE(draw() == drawn);
}

TEST_F(KitTest, MappedFaceIsUsedForMeasuring) {
  SFontDesc f = SFontDesc::Default();
  f.face = L"微软雅黑";
  f.size = 20;
  SFontDesc mono = f;
  mono.face = L"DejaVu Sans Mono";
  CSize asMono = MeasureTextSize(mono, 100, L"iiiiiiii");
  SFontDesc::SetFaceMappings({{L"微软雅黑", L"DejaVu Sans Mono"}});
  EXPECT_EQ(MeasureTextSize(f, 100, L"iiiiiiii"), asMono);
  SFontDesc::SetFaceMappings({});
  EXPECT_EQ(SFontDesc::MapFace(L"微软雅黑"), L"微软雅黑");
}

}  // namespace
