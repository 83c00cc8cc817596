#include <algorithm>
#include <vector>

#include "controls_fixture.h"
#include "platform/kit/shotkeyctrl.h"
#include "platform/kit/sprogress.h"
#include "platform/kit/ssliderbar.h"

using namespace SOUI;

namespace {

// One input step on a slider: a click or a drag at x offsets from the
// client's left edge, or a key.
struct Step {
  enum Kind { click, drag, key } kind;
  int x1 = 0, x2 = 0;
  UINT vk = 0;
};
Step Click(int x) { return Step{Step::click, x, 0, 0}; }
Step DragFromTo(int a, int b) { return Step{Step::drag, a, b, 0}; }
Step Key(UINT vk) { return Step{Step::key, 0, 0, vk}; }
int Dn(UINT vk) { return static_cast<int>(vk); }
int Up(UINT vk) { return -static_cast<int>(vk); }

}  // namespace

TEST_F(KitControlsTest, SliderInputSequencesGiveValuesAndEvents) {
  SHostWnd host(L"LAYOUT:slider_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* bar = host.FindChildByName2<SSliderBar>(L"bar");
  ASSERT_NE(bar, nullptr);
  std::vector<int> events;
  bar->subscribeEvent<EventSliderPos>([&](EventArgs* e) {
    events.push_back(static_cast<EventSliderPos*>(e)->nPos);
    return true;
  });
  // 210 px wide, a 10 px thumb: the thumb starts at 2 * value.
  EXPECT_EQ(bar->GetPartRect(SSliderBar::SC_THUMB), CRect(10 + 40, 10, 10 + 50, 30));
  struct Case {
    int start;
    std::vector<Step> steps;
    int value;
    std::vector<int> events;
  } cases[] = {
      {20, {Click(105)}, 50, {50}},                        // the thumb's middle comes to the click
      {50, {DragFromTo(105, 155)}, 75, {75}},              // dragged by its middle
      {50, {DragFromTo(101, 400)}, 100, {100}},            // past the end stops at max
      {50, {DragFromTo(105, -50)}, 0, {0}},
      {50, {Click(105)}, 50, {}},                          // a click on the thumb moves nothing
      {50, {Key(VK_HOME), Key(VK_RIGHT), Key(VK_END), Key(VK_LEFT)}, 99, {0, 1, 100, 99}},
      {0, {Key(VK_LEFT)}, 0, {}},
  };
  for (const Case& c : cases) {
    bar->SetValue(c.start);
    events.clear();
    int left = bar->GetClientRect().left, y = bar->GetClientRect().CenterPoint().y;
    for (const Step& s : c.steps) {
      if (s.kind == Step::click) driver_->ClickAt(&host, CPoint(left + s.x1, y));
      else if (s.kind == Step::drag) driver_->Drag(&host, CPoint(left + s.x1, y), CPoint(left + s.x2, y));
      else {
        bar->SetFocus();
        driver_->KeyPress(s.vk);
      }
    }
    EXPECT_EQ(bar->GetValue(), c.value) << "case starting at " << c.start;
    EXPECT_EQ(events, c.events) << "case starting at " << c.start;
  }
  // Values from code are clamped and fire nothing.
  events.clear();
  bar->SetValue(500);
  EXPECT_EQ(bar->GetValue(), 100);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(bar->SetRange(5, 5));
  EXPECT_EQ(host.FindChildByName2<SProgress>(L"prog")->GetValue(), 250);  // as loaded; clamped when set
  host.FindChildByName2<SProgress>(L"prog")->SetValue(250);
  EXPECT_EQ(host.FindChildByName2<SProgress>(L"prog")->GetValue(), 100);

  // A -100..100 slider at 0 with the thumb in the rail: its thumb is centred
  // and the filled part runs from the rail start (a render check).
  auto* mid = host.FindChildByName2<SSliderBar>(L"bar_mid");
  EXPECT_EQ(mid->GetPartRect(SSliderBar::SC_THUMB).left, 10 + 100);
  EXPECT_EQ(mid->GetPartRect(SSliderBar::SC_RAILBACK).left, 10);
  SBitmap* bmp = host.Snapshot();
  ASSERT_NE(bmp, nullptr);
  CPoint in = mid->GetPartRect(SSliderBar::SC_SELECT).CenterPoint();
  EXPECT_EQ(bmp->PixelAt(in.x, in.y) & 0xFFFFFF, 0xFF0000u);
  bmp->Release();
}

TEST_F(KitControlsTest, HotKeySequencesGiveCombinationsAndTexts) {
  SHostWnd host(L"LAYOUT:slider_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* hk = host.FindChildByName2<SHotKeyCtrl>(L"hk");
  ASSERT_NE(hk, nullptr);
  EXPECT_EQ(hk->GetWindowText(), L"Ctrl+F1");
  int events = 0;
  hk->subscribeEvent<EventSetHotKey>([&](EventArgs*) { ++events; return true; });
  // Dn presses a key, Up releases it.
  struct Case {
    std::vector<int> keys;
    WORD vk, mod;
    const wchar_t* text;
    int events;
  } cases[] = {
      {{Dn(VK_F2), Up(VK_F2)}, VK_F2, 0, L"F2", 1},
      {{Dn(VK_CONTROL), Dn(VK_F2), Up(VK_F2), Up(VK_CONTROL)}, VK_F2, ACCEL_CONTROL, L"Ctrl+F2", 1},
      {{Dn(VK_CONTROL), Dn(VK_SHIFT), Dn('A'), Up('A'), Up(VK_SHIFT), Up(VK_CONTROL)}, 'A', ACCEL_CONTROL | ACCEL_SHIFT, L"Ctrl+Shift+A", 1},
      {{Dn(VK_MENU), Dn('4'), Up('4'), Up(VK_MENU)}, '4', ACCEL_ALT, L"Alt+4", 1},
      {{Dn(VK_CONTROL)}, VK_F1, ACCEL_CONTROL, L"Ctrl+", 0},                 // held modifier shows, key kept
      {{Dn(VK_CONTROL), Up(VK_CONTROL)}, VK_F1, ACCEL_CONTROL, L"Ctrl+F1", 0},  // released: back to the key
      {{Dn(VK_BACK), Up(VK_BACK)}, 0, 0, L"", 1},                               // cleared
      {{Dn(VK_CONTROL), Dn(VK_BACK), Up(VK_BACK), Up(VK_CONTROL)}, VK_BACK, ACCEL_CONTROL, L"Ctrl+Backspace", 1},
      {{Dn(VK_LWIN), Dn(VK_F2), Up(VK_F2), Up(VK_LWIN)}, VK_F2, ACCEL_WIN, L"Super+F2", 1},
      // The dialog's keys stay the dialog's: the hot key is kept.
      {{Dn(VK_ESCAPE), Up(VK_ESCAPE)}, VK_F1, ACCEL_CONTROL, L"Ctrl+F1", 0},
      {{Dn(VK_RETURN), Up(VK_RETURN)}, VK_F1, ACCEL_CONTROL, L"Ctrl+F1", 0},
      {{Dn(VK_TAB), Up(VK_TAB)}, VK_F1, ACCEL_CONTROL, L"Ctrl+F1", 0},
      {{Dn(VK_SHIFT), Dn(VK_TAB), Up(VK_TAB), Up(VK_SHIFT)}, VK_F1, ACCEL_CONTROL, L"Ctrl+F1", 0},
  };
  for (const Case& c : cases) {
    hk->SetHotKey(VK_F1, ACCEL_CONTROL);
    hk->SetFocus();
    events = 0;
    for (int k : c.keys) SendMessage(host.m_hWnd, k > 0 ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(k > 0 ? k : -k), 1);
    EXPECT_EQ(hk->GetHotKeyVk(), c.vk) << c.text;
    EXPECT_EQ(hk->GetHotKeyModifiers(), c.mod) << c.text;
    EXPECT_EQ(hk->GetWindowText(), c.text);
    EXPECT_EQ(events, c.events) << c.text;
    // Tab and Shift+Tab went on to the slider.
    const bool tabbed = std::find(c.keys.begin(), c.keys.end(), Dn(VK_TAB)) != c.keys.end();
    EXPECT_EQ(hk->IsFocused(), !tabbed) << c.text;
    // Leave no modifier pressed for the next case.
    for (UINT m : {VK_CONTROL, VK_SHIFT, VK_MENU, VK_LWIN}) SendMessage(host.m_hWnd, WM_KEYUP, m, 1);
  }
}
