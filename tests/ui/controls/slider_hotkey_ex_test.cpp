/*
 * Drives a slider that fills from its middle and a hot key edit inside an offscreen host window,
 * and checks their geometry, events, pixels, text and focus. The fixture registers both control
 * classes and one-colour skins, then opens a layout; each fixture test looks its controls up by
 * name and feeds them input through the driver, sent messages or posted clicks. Expected positions
 * follow from the skin sizes chosen in the fixture, so those sizes and the tables of numbers must
 * change together. The last test needs no window: it maps modifier flags between the edit's form
 * and the RegisterHotKey form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/hot_keys.h"
#include "platform/kit/sbutton.h"
#include "tests/ui/controls/solid_skins.h"
#include "tests/ui/controls/ui_fixture.h"
#include "ui/controls/hot_key_ctrl_ex.h"
#include "ui/controls/slider_bar_ex.h"

namespace {

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::SHotKeyCtrlEx;
using SOUI::SSliderBar;
using SOUI::SSliderBarEx;

constexpr std::uint32_t kRail = 0xFF808080, kPos = 0xFFFF0000;
// The colours are opaque and all different, so one pixel tells which part, and which thumb state,
// was painted there. The thumb skins list them in the order normal, hover, pushed.
constexpr std::uint32_t kThumbNormal = 0xFF0000FF, kThumbHover = 0xFF00FF00, kThumbPushed = 0xFFFFFF00;

// Owns the host window and an optional second one. The raw pointers that Get returns belong to the
// window's tree and are valid only as long as it is.
class SliderHotKeyExTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    // Classes and skins are set up before the window is opened, because the layout refers to them
    // while its controls are made.
    app_->GetObjectFactoryMgr().RegisterWindowClass<SSliderBarEx>();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SHotKeyCtrlEx>();
    AddSolidSkin(L"slider_rail", 8, 4, {kRail});
    AddSolidSkin(L"slider_pos", 8, 4, {kPos});
    // The thumb's length of 20 sets the half thumb of 10 in the expected spans. The vertical skins
    // below swap width and height, so the same numbers hold along that axis.
    AddSolidSkin(L"slider_thumb", 20, 12, {kThumbNormal, kThumbHover, kThumbPushed});
    AddSolidSkin(L"slider_rail_v", 4, 8, {kRail});
    AddSolidSkin(L"slider_pos_v", 4, 8, {kPos});
    AddSolidSkin(L"slider_thumb_v", 12, 20, {kThumbNormal, kThumbHover, kThumbPushed});
    host_ = OpenHostWindow(L"LAYOUT:wnd_slider_hotkey");
  }
  void TearDown() override {
    // Both windows go before the base fixture takes down the application they live in.
    other_.reset();
    host_.reset();
    UiControlsTest::TearDown();
  }
  template <class T>
  T* Get(const wchar_t* name) {
    // A missing control is reported here but does not end the test, as EXPECT only records the
    // failure. Callers therefore assert on the pointer before using it.
    T* t = host_->FindChildByName2<T>(name);
    EXPECT_NE(t, nullptr) << name;
    return t;
  }
  // Relative to the slider's client rectangle along its axis.
  static std::pair<int, int> Span(SSliderBarEx* s, int part) {
    // Subtracting the client origin makes the expected numbers independent of where the layout
    // puts the slider.
    CRect rc = s->GetCentredPartRect(part), client = s->GetClientRect();
    if (s->IsVertical()) return {rc.top - client.top, rc.bottom - client.top};
    return {rc.left - client.left, rc.right - client.left};
  }
  std::uint32_t Pixel(int x, int y) {
    SOUI::SAutoRefPtr<SOUI::SBitmap> bmp;
    bmp.Attach(host_->Snapshot());
    // Without a snapshot the result is 0, which equals none of the opaque skin colours, so
    // comparisons with them fail instead of crashing.
    return bmp ? bmp->PixelAt(x, y) : 0;
  }
  // Sends a single key down or key up, so a test can hold a modifier across other keys.
  // SendMessage returns after the message is handled, and the text can be checked at once.
  void Key(UINT msg, UINT vk) { host_->SendMessage(msg, vk, 0); }

  HostWndPtr host_;
  HostWndPtr other_;
};

TEST_F(SliderHotKeyExTest, SliderFillsFromTheMiddleOfTheRailToTheThumb) {
  SSliderBarEx* bar = Get<SSliderBarEx>(L"bar_pitch");
  SSliderBarEx* inRail = Get<SSliderBarEx>(L"bar_inrail");
  ASSERT_TRUE(bar && inRail);
  EXPECT_TRUE(bar->IsClass(L"sliderbarEx") && bar->IsClass(L"sliderbar") && bar->IsClass(L"progress"));
  EXPECT_STREQ(bar->GetObjectClass(), L"sliderbarEx");
  // 220 long, thumb 20 (half 10): thumb start = value + 100.
  struct Case {
    SSliderBarEx* bar;
    int value;
    bool fill;
    std::pair<int, int> sel, thumb, rail;
  };
  // The fill joins the thumb's middle to a point half a thumb past the slider's middle, 110 + 10 =
  // 120. At 50 the thumb is 150 to 170, so the fill is 120 to 160; at -50 the thumb's middle is
  // 60, giving 60 to 120. At 1 the thumb's middle, 111, is still before 120, so the ends come out
  // in ascending order. At 0 the span is not empty, though HasFill is false.
  const Case cases[] = {
      {bar, 0, false, {110, 120}, {100, 120}, {10, 210}},
      {bar, 50, true, {120, 160}, {150, 170}, {10, 210}},
      {bar, -50, true, {60, 120}, {50, 70}, {10, 210}},
      {bar, 100, true, {120, 210}, {200, 220}, {10, 210}},
      {bar, -100, true, {10, 120}, {0, 20}, {10, 210}},
      {bar, 1, true, {111, 120}, {101, 121}, {10, 210}},
      // Kept inside the rail: the fill starts at the very middle, the rail is full length.
      {inRail, 50, true, {110, 160}, {150, 170}, {0, 220}},
      {inRail, -50, true, {60, 110}, {50, 70}, {0, 220}},
  };
  for (const Case& c : cases) {
    c.bar->SetValue(c.value);
    SCOPED_TRACE(std::to_string(c.value) + (c.bar == inRail ? " in rail" : ""));
    EXPECT_EQ(c.bar->HasFill(), c.fill);
    EXPECT_EQ(Span(c.bar, SSliderBar::SC_SELECT), c.sel);
    EXPECT_EQ(Span(c.bar, SSliderBar::SC_THUMB), c.thumb);
    EXPECT_EQ(Span(c.bar, SSliderBar::SC_RAILBACK), c.rail);
    // This part is the range the thumb's middle can reach, half a thumb in from both ends, and is
    // the same in both modes; only the drawn rail differs.
    EXPECT_EQ(Span(c.bar, SSliderBar::SC_RAIL), std::make_pair(10, 210));
  }
  // Across the axis: the rail skin's 4 and the thumb's 12, centred in 20.
  bar->SetValue(0);
  // Centring gives (20 - 4) / 2 = 8 for the rail and (20 - 12) / 2 = 4 for the thumb.
  CRect client = bar->GetClientRect();
  EXPECT_EQ(bar->GetCentredPartRect(SSliderBar::SC_RAILBACK).top - client.top, 8);
  EXPECT_EQ(bar->GetCentredPartRect(SSliderBar::SC_RAILBACK).Height(), 4);
  EXPECT_EQ(bar->GetCentredPartRect(SSliderBar::SC_THUMB).top - client.top, 4);
  EXPECT_EQ(bar->GetCentredPartRect(SSliderBar::SC_THUMB).Height(), 12);
}

TEST_F(SliderHotKeyExTest, VerticalSliderFillsDownFromTheMiddle) {
  SSliderBarEx* bar = Get<SSliderBarEx>(L"bar_vert");
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->HasFill());  // 5 of 0..10
  // The start is 160 and the thumb's middle 170, so the fill runs from 120 down to 170. Larger
  // values lie lower.
  bar->SetValue(8);              // thumb start 200 * 8 / 10
  EXPECT_EQ(Span(bar, SSliderBar::SC_SELECT), std::make_pair(120, 170));
  EXPECT_EQ(Span(bar, SSliderBar::SC_THUMB), std::make_pair(160, 180));
  CRect sel = bar->GetCentredPartRect(SSliderBar::SC_SELECT);
  EXPECT_EQ(sel.left - bar->GetClientRect().left, 8);
  EXPECT_EQ(sel.Width(), 4);
}

TEST_F(SliderHotKeyExTest, InputMovesTheValueAndTheFillFollows) {
  SSliderBarEx* bar = Get<SSliderBarEx>(L"bar_pitch");
  ASSERT_NE(bar, nullptr);
  const CRect rc = bar->GetWindowRect();  // (10,10)-(230,30)
  const int y = (rc.top + rc.bottom) / 2;
  std::vector<int> events;
  // Records the position carried by each event, in order, for the comparison at the end.
  bar->GetEventSet()->subscribeEvent<SOUI::EventSliderPos>([&](SOUI::EventArgs* e) {
    events.push_back(static_cast<SOUI::EventSliderPos*>(e)->nPos);
    return true;
  });
  // A click on the rail brings the thumb's middle there.
  driver_->ClickAt(host_.get(), CPoint(rc.left + 160, y));
  EXPECT_EQ(bar->GetValue(), 50);
  EXPECT_EQ(Span(bar, SSliderBar::SC_SELECT), std::make_pair(120, 160));
  // Dragging the thumb by its middle (now at 160) to 60 gives -50.
  driver_->Drag(host_.get(), CPoint(rc.left + 160, y), CPoint(rc.left + 60, y));
  EXPECT_EQ(bar->GetValue(), -50);
  EXPECT_EQ(Span(bar, SSliderBar::SC_SELECT), std::make_pair(60, 120));
  // Keys: one step per arrow, a tenth of the range per page, the ends.
  bar->SetFocus();
  struct Step {
    UINT vk;
    int value;
  };
  // Each step starts from the value the one before left. The range is 200 long, so a page is 20
  // and VK_NEXT goes from -50 to -30.
  const Step steps[] = {{VK_RIGHT, -49}, {VK_LEFT, -50}, {VK_NEXT, -30}, {VK_END, 100}, {VK_HOME, -100}};
  for (const Step& s : steps) {
    driver_->KeyPress(s.vk);
    EXPECT_EQ(bar->GetValue(), s.value) << s.vk;
  }
  // Back to the middle: nothing is filled any more.
  bar->SetValue(0);
  EXPECT_FALSE(bar->HasFill());
  // The closing SetValue(0) adds no entry: a value set by code raises no position event, while
  // clicks, drags and keys do.
  EXPECT_EQ(events, (std::vector<int>{50, -50, -49, -50, -30, 100, -100}));
}

TEST_F(SliderHotKeyExTest, PaintShowsRailFillAndThumbStates) {
  SSliderBarEx* bar = Get<SSliderBarEx>(L"bar_pitch");
  ASSERT_NE(bar, nullptr);
  const CRect rc = bar->GetWindowRect();
  const int y = (rc.top + rc.bottom) / 2;
  // Middle value: rail on both sides of the thumb, no fill.
  EXPECT_EQ(Pixel(rc.left + 140, y), kRail);
  EXPECT_EQ(Pixel(rc.left + 80, y), kRail);
  EXPECT_EQ(Pixel(rc.left + 110, y), kThumbNormal);
  bar->SetValue(50);
  // The fill spans 120 to 160 and the thumb covers it from 150 on, so 140 shows bare fill.
  EXPECT_EQ(Pixel(rc.left + 140, y), kPos);
  EXPECT_EQ(Pixel(rc.left + 115, y), kRail);  // the half thumb next to the middle stays empty
  EXPECT_EQ(Pixel(rc.left + 80, y), kRail);
  EXPECT_EQ(Pixel(rc.left + 160, y), kThumbNormal);
  bar->SetValue(-50);
  // Mirrored: the fill is 60 to 120 with the thumb over 50 to 70, and the right side is plain rail
  // again.
  EXPECT_EQ(Pixel(rc.left + 100, y), kPos);
  EXPECT_EQ(Pixel(rc.left + 140, y), kRail);
  // Hovered, then pressed thumb.
  const LPARAM onThumb = MAKELPARAM(rc.left + 60, y);
  host_->SendMessage(WM_MOUSEMOVE, 0, onThumb);
  EXPECT_EQ(Pixel(rc.left + 60, y), kThumbHover);
  host_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onThumb);
  EXPECT_EQ(Pixel(rc.left + 60, y), kThumbPushed);
  // The pointer is still over the thumb on release, so it returns to the hover colour, not the
  // normal one.
  host_->SendMessage(WM_LBUTTONUP, 0, onThumb);
  EXPECT_EQ(Pixel(rc.left + 60, y), kThumbHover);
}

TEST_F(SliderHotKeyExTest, HotKeyTextFollowsTheKeysPressed) {
  SHotKeyCtrlEx* hk = Get<SHotKeyCtrlEx>(L"hk_startMain");
  ASSERT_NE(hk, nullptr);
  EXPECT_TRUE(hk->IsClass(L"hotkeyex") && hk->IsClass(L"hotkey"));
  std::vector<std::wstring> fired;
  hk->GetEventSet()->subscribeEvent<SOUI::EventSetHotKey>([&](SOUI::EventArgs* e) {
    auto* k = static_cast<SOUI::EventSetHotKey*>(e);
    // CAccelerator takes the key in the low word and the modifiers in the high word. Widening to
    // DWORD before the shift keeps the arithmetic unsigned.
    fired.push_back(SOUI::CAccelerator(k->vKey | (DWORD{k->wModifiers} << 16)).FormatHotkey().c_str());
    return true;
  });
  hk->SetFocus();
  struct Input {
    UINT msg, vk;
    const wchar_t* text;  // shown after this input
  };
  // The rows are one continuous sequence, each depending on the keys still held. A held modifier
  // shows as a prefix; once the last is released, the text goes back to the last accepted key.
  // After F4, Shift shows "Shift+", the refused A changes nothing, and releasing Shift brings F4
  // back.
  const Input inputs[] = {
      {WM_KEYDOWN, VK_CONTROL, L"Ctrl+"},
      {WM_KEYDOWN, VK_F2, L"Ctrl+F2"},
      {WM_KEYUP, VK_F2, L"Ctrl+F2"},
      {WM_KEYUP, VK_CONTROL, L"Ctrl+F2"},
      {WM_KEYDOWN, VK_SHIFT, L"Shift+"},
      {WM_KEYDOWN, VK_CONTROL, L"Ctrl+Shift+"},
      {WM_KEYDOWN, 'R', L"Ctrl+Shift+R"},
      {WM_KEYUP, VK_CONTROL, L"Shift+"},  // the modifiers still held show until released
      {WM_KEYUP, VK_SHIFT, L"Ctrl+Shift+R"},
      {WM_KEYDOWN, VK_BACK, L""},
      {WM_KEYDOWN, VK_F4, L"F4"},
      // What would be taken from every program is not taken: a key alone,
      // or with Shift alone.
      {WM_KEYDOWN, 'A', L"F4"},
      {WM_KEYDOWN, VK_LEFT, L"F4"},
      {WM_KEYDOWN, VK_ESCAPE, L"F4"},
      {WM_KEYDOWN, VK_SHIFT, L"Shift+"},
      {WM_KEYDOWN, 'A', L"Shift+"},
      {WM_KEYUP, VK_SHIFT, L"F4"},
      {WM_KEYDOWN, VK_LWIN, L"Super+"},
      {WM_KEYDOWN, 'X', L"Super+X"},
      {WM_KEYUP, VK_LWIN, L"Super+X"},
  };
  for (const Input& in : inputs) {
    Key(in.msg, in.vk);
    EXPECT_EQ(std::wstring(hk->GetWindowText().c_str()), in.text) << in.vk;
  }
  // One event per accepted key or clearing. Modifiers alone, releases and refused keys add no
  // entry.
  EXPECT_EQ(fired, (std::vector<std::wstring>{L"Ctrl+F2", L"Ctrl+Shift+R", L"", L"F4", L"Super+X"}));
  EXPECT_EQ(hk->GetHotKeyVk(), 'X');
}

TEST_F(SliderHotKeyExTest, AutoKillFocusHotKeyLosesTheFocusOnAClickOutside) {
  SHotKeyCtrlEx* hk = Get<SHotKeyCtrlEx>(L"hk_startMain");
  SOUI::SWindow* label = Get<SOUI::SWindow>(L"txt_label");
  ASSERT_TRUE(hk && label);
  EXPECT_TRUE(hk->IsAutoKillFocus());
  PostClick(host_.get(), Centre(hk));
  ASSERT_TRUE(hk->IsFocused());
  // With the attribute on, the checked state goes along with the focus, which the later steps use
  // as a second sign.
  EXPECT_TRUE(hk->IsChecked());
  // Inside the edit: it keeps the focus.
  PostClick(host_.get(), CPoint(hk->GetWindowRect().left + 2, hk->GetWindowRect().top + 2));
  EXPECT_TRUE(hk->IsFocused());
  // A label takes no focus itself; the filter takes it away from the edit.
  PostClick(host_.get(), Centre(label));
  EXPECT_FALSE(hk->IsFocused());
  EXPECT_FALSE(hk->IsChecked());
  // Another window served by the same loop.
  other_ = OpenHostWindow(L"LAYOUT:wnd_other_input");
  // The click on the label took the focus away, so it is set again before the second window is
  // tried.
  hk->SetFocus();
  ASSERT_TRUE(hk->IsChecked());
  PostClick(other_.get(), CPoint(5, 5));
  EXPECT_FALSE(hk->IsFocused());
  // Once unfocused, the filter is out of the loop: clicks change nothing.
  hk->SetCheck(TRUE);
  PostClick(host_.get(), Centre(label));
  EXPECT_TRUE(hk->IsChecked());
}

TEST_F(SliderHotKeyExTest, TheFilterNeverSwallowsTheClick) {
  SHotKeyCtrlEx* hk = Get<SHotKeyCtrlEx>(L"hk_startMain");
  SOUI::SWindow* ok = Get<SOUI::SWindow>(L"btn_ok");
  ASSERT_TRUE(hk && ok);
  int commands = 0;
  ok->GetEventSet()->subscribeEvent<SOUI::EventCmd>([&](SOUI::EventArgs*) {
    ++commands;
    return true;
  });
  hk->SetFocus();
  PostClick(host_.get(), Centre(ok));
  // One click both takes the focus from the edit and fires the button exactly once.
  EXPECT_EQ(commands, 1);
  EXPECT_FALSE(hk->IsFocused());
  MSG msg{host_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1)};
  hk->SetFocus();
  // Calls the filter directly with a press outside the edit. FALSE lets the message go on to its
  // window, even though the filter has just dropped the focus.
  EXPECT_FALSE(hk->PreTranslateMessage(&msg));
  EXPECT_FALSE(hk->IsFocused());
}

TEST_F(SliderHotKeyExTest, WithoutTheAttributeTheHotKeyKeepsTheFocus) {
  SHotKeyCtrlEx* hk = Get<SHotKeyCtrlEx>(L"hk_plain");
  SOUI::SWindow* label = Get<SOUI::SWindow>(L"txt_label");
  ASSERT_TRUE(hk && label);
  EXPECT_FALSE(hk->IsAutoKillFocus());
  PostClick(host_.get(), Centre(hk));
  ASSERT_TRUE(hk->IsFocused());
  EXPECT_FALSE(hk->IsChecked());
  PostClick(host_.get(), Centre(label));
  EXPECT_TRUE(hk->IsFocused());
  // "0" and "false" are off, anything else on.
  for (auto [v, on] : {std::pair{L"0", false}, {L"false", false}, {L"FALSE", false}, {L"yes", true}, {L"1", true}}) {
    // The name is given in capitals, so this also checks that case does not matter for it, just as
    // "FALSE" shows for the value.
    hk->SetAttribute(L"AUTOKILLFOCUS", v);
    EXPECT_EQ(hk->IsAutoKillFocus(), on) << v;
  }
}

TEST_F(SliderHotKeyExTest, DestroyingAFocusedHotKeyLeavesNoFilterBehind) {
  SHotKeyCtrlEx* hk = Get<SHotKeyCtrlEx>(L"hk_startMain");
  ASSERT_NE(hk, nullptr);
  // The filter is in the loop only while the edit has the focus, so the edit must be focused when
  // it is destroyed.
  hk->SetFocus();
  ASSERT_TRUE(hk->IsFocused());
  // The pointer must not be used from here on.
  hk->GetParent()->DestroyChild(hk);
  // A click after the destruction would reach a freed filter (ASan).
  PostClick(host_.get(), CPoint(5, 5));
  SUCCEED();
}

}  // namespace

namespace {

// The edit's modifier flags against the ones RegisterHotKey takes.
TEST(HotKeyModifiers, AccelFlagsAndRegisterFlagsMapBothWays) {
  struct Case {
    WORD accel;
    WORD mods;
  };
  const Case cases[] = {
      {0, 0},
      {SOUI::ACCEL_CONTROL, MOD_CONTROL},
      {SOUI::ACCEL_SHIFT, MOD_SHIFT},
      {SOUI::ACCEL_ALT, MOD_ALT},
      {SOUI::ACCEL_CONTROL | SOUI::ACCEL_ALT, MOD_CONTROL | MOD_ALT},
      {SOUI::ACCEL_CONTROL | SOUI::ACCEL_SHIFT | SOUI::ACCEL_ALT, MOD_CONTROL | MOD_SHIFT | MOD_ALT},
      {SOUI::ACCEL_WIN | SOUI::ACCEL_CONTROL, MOD_WIN | MOD_CONTROL},
  };
  // Each row is checked in both directions, so a flag lost or swapped in only one of the two
  // functions is noticed. The combined rows show that flags are carried over independently of each
  // other.
  for (const Case& c : cases) {
    EXPECT_EQ(SOUI::HotKeyModsFromAccel(c.accel), c.mods) << c.accel;
    EXPECT_EQ(SOUI::AccelFromHotKeyMods(c.mods), c.accel) << c.mods;
  }
  // Not repeating while held is no modifier of the edit's.
  EXPECT_EQ(SOUI::AccelFromHotKeyMods(MOD_NOREPEAT | MOD_CONTROL), SOUI::ACCEL_CONTROL);
}

}  // namespace
