#include "kit_fixture.h"
#include "platform/kit/render_factory.h"
#include "platform/kit/ui_def.h"

#include <thread>

using namespace SOUI;

namespace {

// A program window written with the message-map macros.
class MappedHost : public SHostWnd {
 public:
  MappedHost() : SHostWnd(L"LAYOUT:events_test") {}
  int inits = 0, userCalls = 0, timers = 0;
  bool passUserOn = false;
  BOOL OnInitDialog(HWND, LPARAM) {
    ++inits;
    return TRUE;
  }
  LRESULT OnUser(UINT, WPARAM w, LPARAM) {
    ++userCalls;
    if (passUserOn) SetMsgHandled(FALSE);  // let the base see it too
    return static_cast<LRESULT>(w * 2);
  }
  void OnTimer(UINT_PTR) { ++timers; }

  BEGIN_MSG_MAP_EX(MappedHost)
    MSG_WM_INITDIALOG(OnInitDialog)
    MESSAGE_HANDLER_EX(WM_USER + 7, OnUser)
    MSG_WM_TIMER(OnTimer)
    CHAIN_MSG_MAP(SHostWnd)
  END_MSG_MAP()
};

TEST_F(KitTest, MessageMapDispatchesAndAClearedHandledFlagPassesOn) {
  MappedHost host;
  ASSERT_TRUE(host.Create(nullptr));
  host.SendMessage(WM_INITDIALOG);
  EXPECT_EQ(host.inits, 1);
  EXPECT_EQ(host.SendMessage(WM_USER + 7, 21), 42);
  host.passUserOn = true;
  EXPECT_EQ(host.SendMessage(WM_USER + 7, 21), 0);  // passed on: the default result
  EXPECT_EQ(host.userCalls, 2);
  host.SetTimer(2022072717, 500);
  driver_->AdvanceTime(1500);
  EXPECT_EQ(host.timers, 3);
  // Messages posted from another thread arrive through the loop.
  std::thread([&] { PostMessage(host.m_hWnd, WM_USER + 7, 1, 0); }).join();
  driver_->Pump();
  EXPECT_EQ(host.userCalls, 3);
}

TEST_F(KitTest, ClipRegionOfEllipseAndRectangleLimitsTheFill) {
  IRenderTarget* rawRt = nullptr;
  ASSERT_TRUE(SRenderFactory::CreateRenderTarget(&rawRt, 40, 40));
  SAutoRefPtr<IRenderTarget> rt;
  rt.Attach(rawRt);
  SAutoRefPtr<SRegion> rgn;
  SRegion* raw = nullptr;
  ASSERT_TRUE(SRenderFactory::CreateRegion(&raw));
  rgn.Attach(raw);
  rgn->CombineRect(CRect(0, 0, 40, 20), RGN_COPY);
  rgn->CombineEllipse(CRect(0, 0, 40, 40), RGN_AND);
  rt->PushClipRegion(*rgn);
  rt->FillSolidRect(CRect(0, 0, 40, 40), RGBA(255, 0, 0, 255));
  rt->PopClip();
  EXPECT_EQ(rt->ClipDepth(), 0);
  SAutoRefPtr<SBitmap> bmp;
  SBitmap* b = nullptr;
  SRenderFactory::CreateBitmap(&b);
  bmp.Attach(b);
  bmp->Init(40, 40);
  cairo_t* cr = cairo_create(bmp->Surface());
  cairo_set_source_surface(cr, cairo_get_target(rt->GetCairo()), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  EXPECT_EQ(bmp->PixelAt(20, 10) >> 24, 0xFFu);  // inside both
  EXPECT_EQ(bmp->PixelAt(20, 30) >> 24, 0u);     // below the rectangle
  EXPECT_EQ(bmp->PixelAt(1, 1) >> 24, 0u);       // outside the ellipse
  EXPECT_TRUE(rgn->PtInRegion(CPoint(20, 10)));
  EXPECT_FALSE(rgn->PtInRegion(CPoint(1, 1)));
}

TEST_F(KitTest, DpUnitFromTheUiDefinitionScalesUnsuffixedSizes) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<uidef unit='dp'/>"));
  SUiDef::getSingleton().Init(doc.child("uidef"));
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.GetRoot()->SSendMessage(UM_SETSCALE, 200);
  host.MoveWindow(0, 0, 600, 400);
  EXPECT_EQ(host.FindChildByName(L"btn_ok")->GetWindowRect(), CRect(20, 20, 180, 80));
  attr::SetDefaultUnit(LayoutUnit::px);
}

}  // namespace

TEST_F(KitTest, TheLayoutElementSetsTheHostsOwnAttributes) {
  app_->SetTranslator([](const SStringW& text, const SStringW& ctx) { return ctx + L"|" + text; });
  SHostWnd host(L"LAYOUT:host_attrs");
  ASSERT_TRUE(host.Create(nullptr));
  // Names in any case; the title in the layout's translation context; a
  // refused width leaves the size's; unknown names change nothing.
  EXPECT_EQ(host.GetHostName(), L"wnd_attrs");
  EXPECT_EQ(host.GetRoot()->GetTrCtx(), L"dlg_attrs");
  EXPECT_EQ(host.GetWindowText(), L"dlg_attrs|Attrs");
  EXPECT_EQ(host.GetWindowRect().Size(), CSize(120, 80));
  EXPECT_EQ(host.GetMinSize(), CSize(60, 40));
  EXPECT_TRUE(host.IsResizable());
  EXPECT_TRUE(host.IsTranslucent());
  EXPECT_TRUE(host.IsToolWindow());
  EXPECT_FALSE(host.IsAppWindow());
  EXPECT_FALSE(host.KeepsOnScreen());
}

namespace {

// Offscreen nothing is painted: what waits for the first picture runs on the
// loop's next turn, once and in order, and never for a window that is gone.
TEST_F(KitTest, WorkForTheFirstPictureRunsOnTheNextTurnWhereNothingPaints) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  std::vector<int> ran;
  host.RunAfterFirstPaint([&] {
    ran.push_back(1);
    host.RunAfterFirstPaint([&] { ran.push_back(3); });  // asked while running: a later turn
  });
  host.RunAfterFirstPaint([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  driver_->Pump();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  driver_->Pump();
  EXPECT_EQ(ran.size(), 3u);

  SHostWnd gone(L"LAYOUT:events_test");
  ASSERT_TRUE(gone.Create(nullptr));
  bool goneRan = false;
  gone.RunAfterFirstPaint([&] { goneRan = true; });
  gone.DestroyWindow();
  driver_->Pump();
  EXPECT_FALSE(goneRan);
}

}  // namespace
