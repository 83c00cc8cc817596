/*
 * Drives keyboard input, timers, style pools and the message box hook, then checks what the kit
 * reports or paints. Most cases create a host from a layout, send keys through driver_ and read
 * back the focus, a counter or pixels. A modifier is held by sending its WM_KEYDOWN before
 * KeyPress and released by its WM_KEYUP after it, so the pair has to stay around the key. Time is
 * moved with AdvanceTime, so no case here sleeps. Style pools and the message box hook are set
 * through calls with no window behind them, so the cases that set them also take them out.
 */
#include <cstdint>
#include <vector>

#include "kit_fixture.h"
#include "platform/kit/accelerator.h"
#include "platform/kit/sbitmap.h"
#include "platform/kit/ui_def.h"

using namespace SOUI;

namespace {

// Each text is parsed into one DWORD, with the key in the low word and the modifiers in the high
// word, and that DWORD is formatted back. The result is the normal spelling, so "ctrl+shift+a"
// comes back as "Ctrl+Shift+A".
TEST(KitAccelerator, TextToKeyAndBack) {
  struct Case {
    const wchar_t* text;
    // Refused text gives 0 here and in mods: "ctrl+a+b" has two keys, so not even its Ctrl is
    // kept, and it formats as an empty string.
    UINT vk;
    WORD mods;
    const wchar_t* formatted;
  };
  const Case cases[] = {
      {L"Ctrl+F2", VK_F2, ACCEL_CONTROL, L"Ctrl+F2"},
      {L"ctrl+shift+a", 'A', ACCEL_CONTROL | ACCEL_SHIFT, L"Ctrl+Shift+A"},
      {L"alt+Enter", VK_RETURN, ACCEL_ALT, L"Alt+Enter"},
      {L"esc", VK_ESCAPE, 0, L"Esc"},
      {L"F12", 0x7B, 0, L"F12"},
      {L"", 0, 0, L""},
      {L"ctrl", 0, 0, L""},
      {L"ctrl+a+b", 0, 0, L""},
      {L"F25", 0, 0, L""},
      {L"bogus", 0, 0, L""},
  };
  for (const auto& c : cases) {
    DWORD acc = CAccelerator::TranslateAccelKey(c.text);
    EXPECT_EQ(LOWORD(acc), c.vk) << SStringW(c.text).ToUtf8();
    EXPECT_EQ(HIWORD(acc), c.mods) << SStringW(c.text).ToUtf8();
    EXPECT_EQ(CAccelerator(acc).FormatHotkey(), c.formatted) << SStringW(c.text).ToUtf8();
  }
}

TEST_F(KitTest, AcceleratorReachesItsTargetBeforeTheFocusedElement) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  struct Target : IAcceleratorTarget {
    int hits = 0;
    bool OnAcceleratorPressed(const CAccelerator&) override { return ++hits, true; }
  } target;
  CAccelerator ctrlF2(VK_F2, true, false, false);
  // The target is registered by address and is destroyed before host, so it has to be unregistered
  // while both still exist.
  host.GetAcceleratorMgr()->RegisterAccelerator(ctrlF2, &target);
  driver_->KeyPress(VK_F2);  // no Ctrl: not the accelerator
  EXPECT_EQ(target.hits, 0);
  // KeyPress sends F2 alone, so Ctrl needs its own key-down first; without it the press is the
  // plain F2 tried above.
  SendMessage(host.m_hWnd, WM_KEYDOWN, VK_CONTROL, 1);
  driver_->KeyPress(VK_F2);
  SendMessage(host.m_hWnd, WM_KEYUP, VK_CONTROL, 1);
  EXPECT_EQ(target.hits, 1);
  host.GetAcceleratorMgr()->UnregisterAccelerators(&target);
  SendMessage(host.m_hWnd, WM_KEYDOWN, VK_CONTROL, 1);
  driver_->KeyPress(VK_F2);
  SendMessage(host.m_hWnd, WM_KEYUP, VK_CONTROL, 1);
  EXPECT_EQ(target.hits, 1);

  // Space on the focused button clicks it.
  int clicks = 0;
  SWindow* btn = host.FindChildByName(L"btn_ok");
  btn->subscribeEvent<EventCmd>([&](EventArgs*) { return ++clicks, true; });
  // Space goes to the focused element, so the click depends on this call.
  btn->SetFocus();
  driver_->KeyPress(VK_SPACE);
  EXPECT_EQ(clicks, 1);
}

TEST_F(KitTest, TimelineTicksEveryTenMillisecondsOnTheVirtualClock) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  struct Counter : ITimelineHandler {
    int frames = 0;
    void OnNextFrame() override { ++frames; }
  } counter;
  ASSERT_TRUE(host.RegisterTimelineHandler(&counter));
  // A second registration of the same handler is refused, so it is not ticked twice: 100 ms at 10
  // ms a tick gives 10 frames, not 20.
  EXPECT_FALSE(host.RegisterTimelineHandler(&counter));
  driver_->AdvanceTime(100);
  EXPECT_EQ(counter.frames, 10);
  host.UnregisterTimelineHandler(&counter);
  driver_->AdvanceTime(100);
  EXPECT_EQ(counter.frames, 10);
}

TEST_F(KitTest, ThemeStylePoolTakesTheChosenThemeAndLaterPoolsWin) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<themeStyle>"
      "<style theme='default'><class name='gts_mask_bkgnd' colorBkgnd='#33333388'/></style>"
      "<style theme='dark'><class name='gts_mask_bkgnd' colorBkgnd='#000000'/></style>"
      "</themeStyle>"));
  SAutoRefPtr<SStylePool> pool;
  pool.Attach(new SStylePool);
  EXPECT_EQ(pool->InitFromThemeStyle(doc.child("themeStyle"), L"default"), 1);
  // An empty node is told apart from a loaded theme by -1.
  EXPECT_EQ(pool->InitFromThemeStyle(pugi::xml_node(), L"default"), -1);
  SStylePoolMgr::PushStylePool(pool);
  SWindow w;
  w.SetAttribute(L"class", L"gts_mask_bkgnd");
  EXPECT_EQ(w.GetBkgndColor(), RGBA(0x33, 0x33, 0x33, 0x88));
  SAutoRefPtr<SStylePool> dark;
  dark.Attach(new SStylePool);
  dark->InitFromThemeStyle(doc.child("themeStyle"), L"dark");
  SStylePoolMgr::PushStylePool(dark);
  // The class is set again so that the style is looked up with both pools in place; the last one
  // pushed wins. Its colour has no alpha digits and comes out opaque.
  w.SetAttribute(L"class", L"gts_mask_bkgnd");
  EXPECT_EQ(w.GetBkgndColor(), RGBA(0, 0, 0, 0xFF));
  SStylePoolMgr::PopStylePool(dark);
  SStylePoolMgr::PopStylePool(pool);
  EXPECT_FALSE(SStylePoolMgr::GetStyle(L"gts_mask_bkgnd"));
}

}  // namespace

#include "platform/kit/win_api.h"

namespace {

TEST_F(KitTest, TabMovesFocusThroughFocusableElementsInTreeOrder) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  // Without a focused element this gives an empty name, so a lost focus fails the comparison and
  // does not dereference null.
  auto focused = [&] { return host.GetFocus() ? host.GetFocus()->GetName() : SStringW(); };
  driver_->KeyPress(VK_TAB);
  EXPECT_EQ(focused(), L"btn_ok");
  driver_->KeyPress(VK_TAB);
  EXPECT_EQ(focused(), L"chk_auto");
  host.FindChildByName(L"rb_a")->EnableWindow(FALSE);  // skipped while disabled
  driver_->KeyPress(VK_TAB);
  EXPECT_EQ(focused(), L"rb_b");
  driver_->KeyPress(VK_TAB);
  // From rb_b the first Tab goes to btn_inner and the second wraps. Shift+Tab below goes back over
  // the same edge.
  driver_->KeyPress(VK_TAB);
  EXPECT_EQ(focused(), L"btn_ok");  // wraps round
  SendMessage(host.m_hWnd, WM_KEYDOWN, VK_SHIFT, 1);
  driver_->KeyPress(VK_TAB);
  SendMessage(host.m_hWnd, WM_KEYUP, VK_SHIFT, 1);
  EXPECT_EQ(focused(), L"btn_inner");
}

TEST_F(KitTest, TickCountFollowsTheVirtualClock) {
  // Only the difference is compared, because the clock need not start at zero.
  std::uint64_t start = SOUI::GetTickCount64();
  driver_->AdvanceTime(3100);
  EXPECT_EQ(SOUI::GetTickCount64() - start, 3100u);
}

TEST_F(KitTest, MessageBoxGoesToTheHook) {
  EXPECT_EQ(SOUI::MessageBoxW(nullptr, L"无法加载DLL,faultnet.dll", L"提示", MB_OK), IDOK);
  SStringW seen;
  // The hook writes to the local variable seen, so it must be cleared before this case returns.
  SetMessageBoxHook([&](HWND, const wchar_t* text, const wchar_t*, UINT) {
    seen = text;
    return IDCANCEL;
  });
  EXPECT_EQ(SOUI::MessageBoxW(nullptr, L"text", L"提示", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(seen, L"text");
  SetMessageBoxHook(nullptr);
}

}  // namespace

namespace {

TEST_F(KitTest, TabStartsAtTheFirstFieldAndReachesTheCaptionsButtonsLast) {
  SHostWnd host(L"LAYOUT:dlg_keys");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  std::vector<SStringW> order;
  // Six elements take the focus, so the seventh Tab shows the wrap to edit_name.
  for (int i = 0; i < 7; ++i) {
    driver_->KeyPress(VK_TAB);
    order.push_back(host.GetFocus() ? host.GetFocus()->GetName() : SStringW());
  }
  EXPECT_EQ(order, (std::vector<SStringW>{L"edit_name", L"chk_opt", L"rb_one", L"btn_ok", L"btn_no", L"btn_x",
                                          L"edit_name"}));
}

// Once the keyboard moves the focus, each control that takes it shows a
// frame: pixels change along its edges, also on a button of the accent
// colour; nothing shows while only the mouse was used.
TEST_F(KitTest, EveryFocusableControlShowsAFocusMarkOnceTheKeyboardMoves) {
  SHostWnd host(L"LAYOUT:dlg_keys");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto snapshot = [&] {
    SAutoRefPtr<SBitmap> bmp;
    bmp.Attach(host.Snapshot());
    return bmp;
  };
  // This picture is the baseline for all later comparisons and must be taken before anything has
  // the focus.
  SAutoRefPtr<SBitmap> unfocused = snapshot();
  ASSERT_TRUE(unfocused);
  // Pixels of the element's rectangle that differ from the unfocused picture.
  auto changed = [&](SWindow* w, int* white) {
    SAutoRefPtr<SBitmap> now = snapshot();
    const CRect rc = w->GetWindowRect();
    int n = 0;
    *white = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        // Alpha is masked off so that only a change of colour counts.
        const std::uint32_t p = now->PixelAt(x, y) & 0xFFFFFF;
        if (p == (unfocused->PixelAt(x, y) & 0xFFFFFF)) continue;
        ++n;
        *white += p == 0xFFFFFF;
      }
    return n;
  };
  // The mouse sets the focus without a mark.
  SWindow* ok = host.FindChildByName(L"btn_ok");
  ok->SetFocus();
  int white = 0;
  EXPECT_EQ(changed(ok, &white), 0);
  // The focus is dropped so that the walk with Tab starts without one.
  ok->KillFocus();

  for (const wchar_t* name : {L"chk_opt", L"rb_one", L"btn_ok", L"btn_no", L"btn_x"}) {
    SCOPED_TRACE(SStringW(name).ToUtf8());
    SWindow* w = host.FindChildByName(name);
    // The limit of ten presses makes an unreachable element fail the assertion below where it
    // would otherwise loop forever.
    for (int i = 0; i < 10 && host.GetFocus() != w; ++i) driver_->KeyPress(VK_TAB);
    ASSERT_EQ(host.GetFocus(), w);
    // For an element 30 pixels high, at least 60 changed pixels are required, one column on each
    // side.
    const int n = changed(w, &white);
    // A frame: at least the height of the element on each side.
    EXPECT_GE(n, 2 * w->GetWindowRect().Height());
    if (SStringW(name) == L"btn_ok") {
      EXPECT_GE(white, 2 * w->GetWindowRect().Height());
    }
  }
}

}  // namespace
