#include "ui/controls/sheader_ctrl_ex.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kit/kit_cursor.h"
#include "platform/kit/named_values.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/ui_def.h"
#include "tests/ui/controls/ui_fixture.h"

using namespace SOUI;

namespace {

class HeaderCtrlExTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SHeaderCtrlEx>();
    SNamedString::Set(L"hd_source", L"录制声源");
    pugi::xml_document doc;
    doc.load_string(R"(<uidef><skin><colorrect name="skin_div" normal="#FF0000"/></skin></uidef>)");
    SUiDef::getSingleton().Init(doc.first_child());
    host_ = std::make_unique<SHostWnd>(L"LAYOUT:mclist/header");
    ASSERT_TRUE(host_->Create(nullptr));
    host_->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    host_.reset();
    UiControlsTest::TearDown();
  }
  SHeaderCtrlEx* Header(const wchar_t* name) { return host_->FindChildByName2<SHeaderCtrlEx>(name); }
  static std::vector<int> Widths(SHeaderCtrlEx* h) {
    std::vector<int> w;
    for (int i = 0; i < h->GetItemCount(); ++i) w.push_back(h->GetItemWidth(i));
    return w;
  }
  std::unique_ptr<SHostWnd> host_;
};

TEST_F(HeaderCtrlExTest, StretchesDesignedWidthsToTheHeaderWidth) {
  SHeaderCtrlEx* h = Header(L"hd_fit");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->IsClass(L"header"));
  ASSERT_EQ(h->GetItemCount(), 6);
  EXPECT_EQ(h->GetDesignedWidth(0), 115);
  // 643 designed pixels in 1000: computed from the last column, the rest to the first.
  EXPECT_EQ(Widths(h), (std::vector<int>{181, 124, 256, 132, 225, 82}));
  EXPECT_EQ(h->GetTotalWidth(), 1000);
  EXPECT_TRUE(h->IsFixWidth());

  // A resize refits; the columns still add up to the width.
  h->Move(CRect(0, 0, 777, 40));
  EXPECT_EQ(h->GetTotalWidth(), 777);
  EXPECT_EQ(h->GetItemWidth(5), 53 * 777 / 643);

  // Fixed widths: a drag on a column border changes nothing.
  CRect r = h->GetItemRect(0);
  driver_->Drag(host_.get(), CPoint(r.right - 2, r.top + 5), CPoint(r.right + 60, r.top + 5));
  EXPECT_EQ(h->GetTotalWidth(), 777);
}

TEST_F(HeaderCtrlExTest, ZeroDesignedWidthsStayOutOfTheStretch) {
  SHeaderCtrlEx* h = Header(L"hd_zero");
  ASSERT_NE(h, nullptr);
  // Items a and c keep their (zero) width; b is the first sized column and takes the rest.
  EXPECT_EQ(Widths(h), (std::vector<int>{0, 1000 - 750, 0, 300 * 1000 / 400}));

  SHeaderCtrlEx* all = Header(L"hd_allzero");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(Widths(all), (std::vector<int>{1000, 0}));
}

TEST_F(HeaderCtrlExTest, OutsideMatchParentAResizeKeepsTheWidths) {
  SHeaderCtrlEx* h = Header(L"hd_plain");
  ASSERT_NE(h, nullptr);
  // Widths are layout sizes: "60dp" grows with the scale; an unreadable one
  // and a missing one give the default.
  EXPECT_EQ(Widths(h), (std::vector<int>{100, 50, 60, 50}));
  EXPECT_EQ(h->GetDesignedWidth(0), 0);
  EXPECT_FALSE(h->IsFixWidth());
  h->Move(CRect(0, 120, 400, 160));
  EXPECT_EQ(Widths(h), (std::vector<int>{100, 50, 60, 50}));
  host_->GetRoot()->SSendMessage(UM_SETSCALE, 150);
  EXPECT_EQ(Widths(h), (std::vector<int>{100, 50, 90, 50}));
}

TEST_F(HeaderCtrlExTest, DpWidthsOfTheTaskListShareTheWidthByTheirValues) {
  // The scheduled-task list's header, as its layout writes it.
  SHostWnd host(L"LAYOUT:mclist/header_dp");
  ASSERT_TRUE(host.Create(nullptr));
  SHeaderCtrlEx* h = host.FindChildByName2<SHeaderCtrlEx>(L"hd_task");
  ASSERT_NE(h, nullptr);
  std::vector<int> designed;
  for (int i = 0; i < h->GetItemCount(); ++i) designed.push_back(h->GetDesignedWidth(i));
  EXPECT_EQ(designed, (std::vector<int>{115, 80, 165, 85, 145, 53}));
  EXPECT_EQ(Widths(h), (std::vector<int>{181, 124, 256, 132, 225, 82}));
  // At any scale the stretched columns fill the header, never more.
  for (int scale : {150, 200}) {
    host.GetRoot()->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    host.UpdateLayoutNow();
    EXPECT_EQ(h->GetTotalWidth(), h->GetWindowRect().Width()) << scale;
    EXPECT_EQ(Widths(h), (std::vector<int>{181, 124, 256, 132, 225, 82})) << scale;
  }
}

TEST_F(HeaderCtrlExTest, ItemTextsAreTrimmedResolvedAndCarryTheirData) {
  SHeaderCtrlEx* h = Header(L"hd_fit");
  ASSERT_NE(h, nullptr);
  const std::vector<std::wstring> texts = {L"任务名称", L"状态", L"开始时间", L"录制时长", L"录制声源", L"操作"};
  for (int i = 0; i < 6; ++i) {
    SHDITEM item;
    ASSERT_TRUE(h->GetItem(i, &item));
    EXPECT_EQ(std::wstring(item.text.c_str()), texts[i]) << i;
    EXPECT_EQ(item.order, i);
  }
  SHDITEM last;
  h->GetItem(5, &last);
  EXPECT_EQ(last.lParam, 0x10);
  EXPECT_EQ(last.sortFlag, 2u);

  // Without an "items" child the header builds nothing and says so.
  SHeaderCtrlEx bare;
  pugi::xml_document doc;
  doc.load_string("<header2><item width='20'>x</item></header2>");
  EXPECT_FALSE(bare.CreateChildren(doc.first_child()));
  EXPECT_EQ(bare.GetItemCount(), 0);
}

TEST_F(HeaderCtrlExTest, TextsPassTheTranslator) {
  app_->SetTranslator([](const SStringW& text, const SStringW& ctx) -> SStringW {
    return ctx == L"text" && text == L"状态" ? SStringW(L"Status") : text;
  });
  SHostWnd host(L"LAYOUT:mclist/header");
  ASSERT_TRUE(host.Create(nullptr));
  auto* h = host.FindChildByName2<SHeaderCtrlEx>(L"hd_fit");
  ASSERT_NE(h, nullptr);
  SHDITEM item;
  h->GetItem(1, &item);
  EXPECT_EQ(item.text, L"Status");
}

// The divider is a 1-pixel strip at the left edge of every column but the
// first, and with "dividerRight" also at the right edge of the last.
TEST_F(HeaderCtrlExTest, DividersBetweenColumns) {
  std::string png = ::testing::TempDir() + "header_div.png";
  ASSERT_TRUE(driver_->Screenshot(host_.get(), png));
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  auto red = [&](int x, int y) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + y * stride) + x;
    return (*px & 0xFFFFFF) == 0xFF0000;
  };
  const int y = 180;
  EXPECT_FALSE(red(0, y));
  EXPECT_TRUE(red(100, y));
  EXPECT_FALSE(red(101, y));
  EXPECT_TRUE(red(200, y));
  EXPECT_TRUE(red(299, y));
  EXPECT_FALSE(red(150, y));
  cairo_surface_destroy(s);
  std::remove(png.c_str());
}

}  // namespace
