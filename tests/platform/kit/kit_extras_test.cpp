// Win32 stand-ins, calendar arithmetic, translatable texts, button
// accelerators, cursors, element update locks and borders, item containers,
// plain message windows and the extended menu.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "platform/kit/csimple_wnd.h"
#include "platform/kit/kit_icon.h"
#include "platform/kit/kit_cursor.h"
#include "platform/kit/kit_test_driver.h"
#include "platform/kit/msg_map.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/sbutton.h"
#include "platform/kit/scalendar_core.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/session_end.h"
#include "platform/kit/sitem_panel.h"
#include "platform/kit/smenu.h"
#include "platform/kit/strtext.h"
#include "platform/kit/win_api.h"
#include "tests/support/offscreen_kit_fixture.h"

using namespace SOUI;

namespace {

// Hands the base fixture a window class name and one resource folder. Backend(), driver_ and app_,
// used by the cases below, come from that base.
class KitExtrasTest : public OffscreenKitTest {
 protected:
  KitExtrasTest()
      : OffscreenKitTest(L"KitExtrasTestHost", {{"tests/platform/kit/extras_fixtures", L"uidef:xml_init"}}) {}
};

// Turns a monitor handle into a zero-based index. It relies on the kit's handles being the index
// plus one stored as a pointer value: handle 1 gives 0, handle 2 gives 1, and null gives -1.
int MonitorIndex(HMONITOR m) { return m ? static_cast<int>(reinterpret_cast<std::uintptr_t>(m)) - 1 : -1; }

TEST_F(KitExtrasTest, MonitorsAreChosenBySharedAreaThenByTheFallbackRule) {
  Backend()->SetScreens({CRect(0, 0, 1920, 1080), CRect(1920, 0, 3200, 1024)});
  // The first work area is 40 pixels shorter than its screen, so a mix-up of rcMonitor and rcWork
  // shows in the checks below.
  Backend()->SetWorkAreas({CRect(0, 0, 1920, 1040), CRect(1920, 0, 3200, 1024)});
  struct Case {
    RECT rc;
    DWORD flags;
    int monitor;  // -1: null
  };
  // From 1800 to 2100, 120 columns lie on the first monitor and 180 on the second, so the second
  // is chosen. From 1900 to 1940 there are 20 on each. The flags matter only when nothing is
  // shared. The empty rectangle at 2500,1050 is just below the second monitor's bottom edge at
  // 1024 but 580 pixels right of the first, so the second is nearest.
  const Case cases[] = {
      {{100, 100, 300, 300}, MONITOR_DEFAULTTONULL, 0},
      {{1800, 100, 2100, 300}, MONITOR_DEFAULTTONULL, 1},     // more of it on the second
      {{1900, 100, 1940, 300}, MONITOR_DEFAULTTONULL, 0},     // a tie keeps the first
      {{4000, 100, 4100, 200}, MONITOR_DEFAULTTONULL, -1},
      {{4000, 100, 4100, 200}, MONITOR_DEFAULTTOPRIMARY, 0},
      {{4000, 100, 4100, 200}, MONITOR_DEFAULTTONEAREST, 1},
      {{-500, -500, -400, -400}, MONITOR_DEFAULTTONEAREST, 0},
      {{2500, 1050, 2500, 1050}, MONITOR_DEFAULTTONEAREST, 1},  // an empty rectangle is a point
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MonitorIndex(MonitorFromRect(&c.rc, c.flags)), c.monitor)
        << c.rc.left << "," << c.rc.top << " flags " << c.flags;
  }
  EXPECT_EQ(MonitorIndex(MonitorFromPoint(POINT{2000, 10}, MONITOR_DEFAULTTONULL)), 1);

  MONITORINFO mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTONULL), &mi));
  EXPECT_EQ(CRect(mi.rcMonitor), CRect(0, 0, 1920, 1080));
  EXPECT_EQ(CRect(mi.rcWork), CRect(0, 0, 1920, 1040));
  EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{2000, 5}, MONITOR_DEFAULTTONULL), &mi));
  EXPECT_EQ(mi.dwFlags, 0u);
  // With two screens the valid handles are 1 and 2, so 7 must be refused.
  EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(std::uintptr_t{7}), &mi));

  struct Seen {
    std::vector<CRect> rects;
    // Number of callbacks after which the enumeration is told to stop; 99 is more than there are
    // monitors, so it lets the walk finish.
    int stopAfter;
  } seen{{}, 99};
  // The lambda captures nothing, so it converts to a plain callback pointer; its state travels
  // through the LPARAM. It returns FALSE once stopAfter rectangles are stored.
  auto proc = [](HMONITOR, HDC, RECT* rc, LPARAM data) -> BOOL {
    auto* s = reinterpret_cast<Seen*>(data);
    s->rects.push_back(*rc);
    return static_cast<int>(s->rects.size()) < s->stopAfter;
  };
  EnumDisplayMonitors(nullptr, nullptr, proc, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen.rects.size(), 2u);
  seen = {{}, 99};
  // The clip lies wholly inside the second monitor. The callback still receives that monitor's
  // full rectangle, not the 100 by 100 overlap.
  RECT clip{2000, 0, 2100, 100};
  EnumDisplayMonitors(nullptr, &clip, proc, reinterpret_cast<LPARAM>(&seen));
  ASSERT_EQ(seen.rects.size(), 1u);
  EXPECT_EQ(seen.rects[0], CRect(1920, 0, 3200, 1024));
  // With a limit of 1 the first callback already returns FALSE (1 < 1), so the second monitor is
  // not reported.
  seen = {{}, 1};
  EnumDisplayMonitors(nullptr, nullptr, proc, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen.rects.size(), 1u);

  SHostWnd host(L"LAYOUT:extras_test");
  // A left edge of 2000 is past the border at 1920, which puts the host on the second monitor. The
  // desktop window counts as being on the first.
  ASSERT_TRUE(host.Create(nullptr, 2000, 100, 0, 0));
  EXPECT_EQ(MonitorIndex(MonitorFromWindow(host.m_hWnd, MONITOR_DEFAULTTONULL)), 1);
  EXPECT_EQ(MonitorIndex(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTONULL)), 0);
}

TEST_F(KitExtrasTest, WindowStylesAndPlacementFollowTheHost) {
  SHostWnd plain(L"LAYOUT:extras_test");
  SHostWnd layered(L"LAYOUT:extras_layered");
  ASSERT_TRUE(plain.Create(nullptr, 10, 20, 0, 0));
  // Passing plain as the parent makes it the owner, which GWLP_HWNDPARENT reads back below.
  ASSERT_TRUE(layered.Create(plain.m_hWnd, 0, 0, 0, 0));
  EXPECT_EQ(GetWindowLongPtrW(plain.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_NE(GetWindowLongPtrW(layered.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_NE(GetWindowLongPtrW(layered.m_hWnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(GetWindowLongPtrW(layered.m_hWnd, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(plain.m_hWnd));
  // The call returns the value it replaces, so the old owner is expected here although the owner
  // is null afterwards.
  EXPECT_EQ(SetWindowLongPtrW(layered.m_hWnd, GWLP_HWNDPARENT, 0), reinterpret_cast<LONG_PTR>(plain.m_hWnd));
  EXPECT_EQ(layered.GetOwner(), nullptr);
  // A handle that names no window reads as 0.
  EXPECT_EQ(GetWindowLongPtrW(reinterpret_cast<HWND>(std::uintptr_t{12345}), GWL_STYLE), 0);

  WINDOWPLACEMENT wp;
  ASSERT_TRUE(GetWindowPlacement(plain.m_hWnd, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_HIDE));
  plain.ShowWindow(SW_SHOW);
  EXPECT_NE(GetWindowLongPtrW(plain.m_hWnd, GWL_STYLE) & WS_VISIBLE, 0);
  ASSERT_TRUE(GetWindowPlacement(plain.m_hWnd, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  // Kept before maximizing: rcNormalPosition must still report this rectangle while the window
  // itself covers a different one.
  const CRect normal = plain.GetWindowRect();
  plain.ShowWindow(SW_MAXIMIZE);
  ASSERT_TRUE(GetWindowPlacement(plain.m_hWnd, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(CRect(wp.rcNormalPosition), normal);
  EXPECT_NE(plain.GetWindowRect(), normal);
  // Restoring first makes the minimize start from the normal state, not from the maximized one.
  plain.ShowWindow(SW_RESTORE);
  plain.ShowWindow(SW_MINIMIZE);
  ASSERT_TRUE(GetWindowPlacement(plain.m_hWnd, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_NE(GetWindowLongPtrW(plain.m_hWnd, GWL_STYLE) & WS_MINIMIZE, 0);

  BOOL on = TRUE;
  EXPECT_EQ(DwmSetWindowAttribute(plain.m_hWnd, DWMWA_TRANSITIONS_FORCEDISABLED, &on, sizeof(on)), S_OK);
  EXPECT_EQ(DwmSetWindowAttribute(nullptr, DWMWA_TRANSITIONS_FORCEDISABLED, &on, sizeof(on)), E_INVALIDARG);
}

TEST(KitCalendar, LeapYearsMonthLengthsAndWeekdays) {
  struct Case {
    int y, m, d;
    bool valid;
    int daysOfMonth;
    int weekday;  // -1: fails
  };
  // Weekdays count from Sunday as 0, so Tuesday is 2 and Saturday 6. The month length ignores the
  // day, which is why 2026-1-0 is invalid and still gives 31. Outside 1600 to 6999 DateCheck still
  // accepts an ordinary date such as 1599-12-31, while the month length is 0 and the weekday -1,
  // so a valid date does not promise a weekday.
  const Case cases[] = {
      {2026, 12, 15, true, 31, 2},  // a Tuesday
      {2024, 2, 29, true, 29, 4},   // leap: a Thursday
      {2023, 2, 29, false, 28, -1},
      {1900, 2, 29, false, 28, -1},  // divisible by 100
      {2000, 2, 29, true, 29, 2},    // divisible by 400
      {2026, 4, 31, false, 30, -1},
      {2026, 11, 30, true, 30, 1},
      {2026, 13, 1, false, 0, -1},
      {2026, 1, 0, false, 31, -1},
      {1600, 1, 1, true, 31, 6},   // the first year
      {6999, 12, 31, true, 31, 2}, // the last year
      {1599, 12, 31, true, 0, -1}, // outside: no month lengths, no weekdays
      {7000, 1, 1, true, 0, -1},
      {1580, 2, 29, false, 0, -1}, // outside: never leap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    EXPECT_EQ(SCalendarCore::DateCheck(c.y, c.m, c.d), c.valid);
    EXPECT_EQ(SCalendarCore::GetDaysOfMonth(c.y, c.m), c.daysOfMonth);
    EXPECT_EQ(SCalendarCore::GetDayOfWeek(c.y, c.m, c.d), c.weekday);
  }
  EXPECT_EQ(SCalendarCore::GetDayOfYear(2024, 12, 31), 366);
  // Days of the year count from 1: 31 for January, 28 for February and 1 make 60. The leap year
  // above ends at 366.
  EXPECT_EQ(SCalendarCore::GetDayOfYear(2026, 3, 1), 60);
}

TEST_F(KitExtrasTest, TranslatableTextFollowsItsOwnersContext) {
  // One text depends on the context and all others pass through unchanged, so the result shows
  // which context the label asked with.
  app_->SetTranslator([](const SStringW& text, const SStringW& ctx) -> SStringW {
    if (text == L"日") return ctx == L"calendar" ? SStringW(L"Sun") : SStringW(L"Day");
    return text;
  });
  SHostWnd host(L"LAYOUT:extras_test");
  ASSERT_TRUE(host.Create(nullptr));
  SWindow* owner = host.FindChildByName(L"wnd_inner");
  ASSERT_NE(owner, nullptr);

  STrText label(owner);
  label.SetText(L"日");
  EXPECT_EQ(label.GetText(), L"Day");  // inherited context: "text"
  EXPECT_EQ(label.GetText(TRUE), L"日");
  // The context is set on the parent of the owner, not on the owner itself, so the label has to
  // find it by inheritance. TranslateText then looks the source text up again.
  host.FindChildByName(L"wnd_hand")->SetAttribute(L"trCtx", L"calendar");
  label.TranslateText();
  EXPECT_EQ(label.GetText(), L"Sun");

  // A text without an owner has no context to inherit and gets the general translation.
  STrText free;
  free.SetText(L"日");
  EXPECT_EQ(free.GetText(), L"Day");
  host.DestroyWindow();  // the owner is gone: back to the plain context
  // The label outlives its owner here, so translating again must not reach into the destroyed
  // window.
  label.TranslateText();
  EXPECT_EQ(label.GetText(), L"Day");
}

TEST_F(KitExtrasTest, ButtonAcceleratorClicksItWhileVisibleAndEnabled) {
  SHostWnd host(L"LAYOUT:extras_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* cancel = host.FindChildByName2<SButton>(L"btn_cancel");
  auto* save = host.FindChildByName2<SButton>(L"btn_save");
  ASSERT_TRUE(cancel && save);
  int cancels = 0, saves = 0;
  cancel->subscribeEvent<EventCmd>([&](EventArgs*) { return ++cancels, true; });
  save->subscribeEvent<EventCmd>([&](EventArgs*) { return ++saves, true; });
  // Holds Ctrl around the key, since KeyPress('S') alone does not carry a modifier.
  auto ctrlS = [&] {
    SendMessage(host.m_hWnd, WM_KEYDOWN, VK_CONTROL, 1);
    driver_->KeyPress('S');
    SendMessage(host.m_hWnd, WM_KEYUP, VK_CONTROL, 1);
  };

  driver_->KeyPress(VK_ESCAPE);
  driver_->KeyPress('S');  // without Ctrl: not the accelerator
  ctrlS();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(saves, 1);

  // One button is disabled and the other hidden, so each of the two conditions is shown to block
  // the click by itself.
  cancel->EnableWindow(FALSE);
  save->SetVisible(FALSE);
  driver_->KeyPress(VK_ESCAPE);
  ctrlS();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(saves, 1);

  // A new key replaces the old one; an empty value removes it; a bad one is refused.
  cancel->EnableWindow(TRUE);
  // S_FALSE is a success code, so the new key is in force. Escape then does nothing and F4 clicks,
  // which takes the count from 1 to 2 and not to 3.
  EXPECT_EQ(cancel->SetAttribute(L"accel", L"F4"), S_FALSE);
  driver_->KeyPress(VK_ESCAPE);
  driver_->KeyPress(VK_F4);
  EXPECT_EQ(cancels, 2);
  // A refused value must leave the earlier key registered, as the next check shows.
  EXPECT_EQ(cancel->SetAttribute(L"accel", L"ctrl+nokey"), E_INVALIDARG);
  EXPECT_EQ(cancel->GetAccelKey(), static_cast<DWORD>(VK_F4));
  EXPECT_EQ(cancel->SetAttribute(L"accel", L""), S_FALSE);
  driver_->KeyPress(VK_F4);
  EXPECT_EQ(cancels, 2);

  // A destroyed button leaves no accelerator behind.
  save->SetVisible(TRUE);
  host.GetRoot()->DestroyChild(save);
  ctrlS();
  EXPECT_EQ(saves, 1);
}

TEST(KitCursor, NamesAndIdsLoadTheSameShapes) {
  struct Case {
    const wchar_t* name;
    const wchar_t* id;
    const char* theme;
  };
  const Case cases[] = {
      {L"hand", IDC_HAND, "pointer"},     {L"IBeam", IDC_IBEAM, "text"},     {L"arrow", IDC_ARROW, "default"},
      {L"sizewe", IDC_SIZEWE, "ew-resize"}, {L"sizens", IDC_SIZENS, "ns-resize"},
      {L"sizenesw", IDC_SIZENESW, "nesw-resize"}, {L"sizenwse", IDC_SIZENWSE, "nwse-resize"},
      {L"sizeall", IDC_SIZEALL, "move"},  {L"wait", IDC_WAIT, "wait"},       {L"cross", IDC_CROSS, "crosshair"},
      {L"help", IDC_HELP, "help"},
  };
  for (const Case& c : cases) {
    HCURSOR byName = LoadCursor(c.name);
    ASSERT_NE(byName, nullptr) << c.theme;
    // The handles themselves are compared, so loading one shape by name and by id must give the
    // same handle, not just an equal picture.
    EXPECT_EQ(byName, LoadCursor(nullptr, c.id)) << c.theme;
    EXPECT_STREQ(CursorThemeName(byName), c.theme);
  }
  EXPECT_EQ(LoadCursor(L"bogus"), nullptr);
  EXPECT_EQ(LoadCursor(SOUI_MAKECURSORID(1)), nullptr);
  // A null cursor still has a usable theme name, so callers need no check of their own.
  EXPECT_STREQ(CursorThemeName(nullptr), "default");
}

// An element that picks its cursor by the point: the left half gets a cross.
class SplitCursorWnd : public SWindow {
  DEF_SOBJECT(SWindow, L"splitcursor")
 public:
  // Points at or right of the centre go to the base class, which applies the "cursor" attribute.
  // The element in the case below starts at 200 and is 60 wide, so its centre is 230: x 210 gets
  // the cross and x 250 the attribute's shape.
  BOOL OnSetCursor(const CPoint& pt) override {
    if (pt.x >= GetWindowRect().CenterPoint().x) return SWindow::OnSetCursor(pt);
    SetCursor(LoadCursor(IDC_CROSS));
    return TRUE;
  }
};

TEST_F(KitExtrasTest, TheElementUnderTheMouseOrItsParentChoosesTheCursor) {
  SHostWnd host(L"LAYOUT:extras_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* split = new SplitCursorWnd;
  // The tree takes the element over here, and nothing in this case deletes it.
  host.GetRoot()->InsertChild(split);
  split->SetAttribute(L"pos", L"200,120,@60,@40");
  split->SetAttribute(L"cursor", L"sizewe");

  struct Case {
    CPoint pt;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {CPoint(20, 70), IDC_HAND},    // wnd_hand itself
      {CPoint(20, 70), IDC_HAND},    // unchanged: shown already
      {CPoint(17, 67), IDC_HAND},    // wnd_inner has none: its parent decides
      {CPoint(80, 70), IDC_ARROW},   // nothing set: the arrow
      {CPoint(210, 130), IDC_CROSS}, // the element's own choice
      {CPoint(250, 130), IDC_SIZEWE},  // the right half: its "cursor" attribute
  };
  // The rows run in order on one host, because the second row checks that a repeated move to the
  // same point keeps the cursor.
  for (const Case& c : cases) {
    driver_->MoveMouse(&host, c.pt);
    EXPECT_EQ(host.GetShownCursor(), LoadCursor(c.expected)) << c.pt.x << "," << c.pt.y;
  }
}

TEST_F(KitExtrasTest, UpdateLockDropsInvalidationsAndColorizeReachesTheTree) {
  SHostWnd host(L"LAYOUT:extras_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  host.UpdateLayoutNow();
  // Discards what creating and showing the host had made dirty, so the later reads contain only
  // what this case invalidates.
  host.TakeDirtyRect();
  SWindow* outer = host.FindChildByName(L"wnd_hand");
  SWindow* inner = host.FindChildByName(L"wnd_inner");
  outer->LockUpdate();
  inner->Invalidate();
  EXPECT_TRUE(inner->IsUpdateLocked());
  // With FALSE only the element's own lock is asked for. The lock sits on the parent, so the
  // default call says yes and this one no.
  EXPECT_FALSE(inner->IsUpdateLocked(FALSE));
  EXPECT_TRUE(host.TakeDirtyRect().IsRectEmpty());
  outer->UnlockUpdate();
  // The invalidation made under the lock was dropped, so a new one is needed. The dirty area is
  // exactly this element, which shows that unlocking did not add the whole of outer.
  inner->Invalidate();
  EXPECT_EQ(host.TakeDirtyRect(), inner->GetWindowRect());

  // The message goes to the root alone, and the nested element must still end up with the colour.
  host.GetRoot()->SSendMessage(UM_SETCOLORIZE, RGBA(10, 20, 30, 255));
  EXPECT_EQ(inner->GetColorizeColor(), RGBA(10, 20, 30, 255));
}

TEST_F(KitExtrasTest, NonClientSkinPaintsOnlyTheBorderBand) {
  SHostWnd host(L"LAYOUT:extras_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  SWindow* framed = host.FindChildByName(L"wnd_framed");
  ASSERT_NE(framed, nullptr);
  const CRect rc = framed->GetWindowRect();  // 130,60 50x50, margin 4
  // Snapshot gives the caller a reference, so it is released once the pixel is read. Alpha is
  // masked off before the comparison.
  auto pixelAt = [&](int x, int y) {
    SBitmap* bmp = host.Snapshot();
    std::uint32_t p = bmp->PixelAt(x, y);
    bmp->Release();
    return p & 0x00FFFFFFu;
  };
  // The element spans 130 to 180 by 60 to 110 with a band of 4. The points 131,61 and 178,108 fall
  // inside the band and the centre 155,85 falls in the client area.
  EXPECT_EQ(pixelAt(rc.left + 1, rc.top + 1), 0xFF0000u);      // border: the skin's red
  EXPECT_EQ(pixelAt(rc.right - 2, rc.bottom - 2), 0xFF0000u);
  EXPECT_EQ(pixelAt(rc.CenterPoint().x, rc.CenterPoint().y), 0xFFFFFFu);  // client: the root's white
  framed->EnableWindow(FALSE);
  EXPECT_EQ(pixelAt(rc.left + 1, rc.top + 1), 0x0000FFu);      // the disabled state
}

// Records what item panels ask of their container.
struct RecordingContainer : IItemContainer {
  // Requests in the order they came, TRUE for taking the capture and FALSE for releasing it.
  std::vector<std::pair<SItemPanel*, BOOL>> captures;
  int relayouts = 0;
  // Differs from the rectangle the panel is moved to, so GetItemRect can match it only by asking
  // the container.
  CRect given{5, 6, 70, 80};
  void OnItemSetCapture(SItemPanel* item, BOOL capture) override { captures.emplace_back(item, capture); }
  BOOL OnItemGetRect(const SItemPanel*, CRect& rc) const override { return rc = given, TRUE; }
  BOOL IsItemRedrawDelay() const override { return TRUE; }
  void OnItemRequestRelayout(SItemPanel*) override { ++relayouts; }
};

TEST_F(KitExtrasTest, ItemPanelsCaptureThroughTheirContainerAndRestoreTheirFocus) {
  SHostWnd host(L"LAYOUT:extras_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* panel = new SItemPanel;
  host.GetRoot()->InsertChild(panel);
  panel->Move(CRect(0, 120, 200, 160));
  // The button begins at 150 inside the panel, so the click at x 20 below reaches the panel itself
  // and not its child.
  ASSERT_TRUE(panel->CreateChildrenFromXml(L"<button name=\"row_btn\" pos=\"150,5,@40,@30\"/>"));
  panel->UpdateChildrenPosition();
  RecordingContainer items;
  panel->SetItemContainer(&items);

  // A click is a press and a release, hence one capture request followed by one release, both
  // naming this panel.
  driver_->ClickAt(&host, CPoint(20, 130));
  ASSERT_EQ(items.captures.size(), 2u);
  EXPECT_EQ(items.captures[0].first, panel);
  EXPECT_TRUE(items.captures[0].second);
  EXPECT_EQ(items.captures[1].first, panel);
  EXPECT_FALSE(items.captures[1].second);
  EXPECT_EQ(panel->GetItemRect(), items.given);
  panel->RequestItemRelayout();
  EXPECT_EQ(items.relayouts, 1);

  SWindow* btn = panel->FindChildByName(L"row_btn");
  btn->SetFocus();
  panel->StoreFocusedView();
  // The focus has to move elsewhere first, or restoring it would prove nothing.
  host.FindChildByName(L"btn_cancel")->SetFocus();
  EXPECT_TRUE(panel->RestoreFocusedView());
  EXPECT_TRUE(btn->IsFocused());
  panel->StoreFocusedView();
  // The remembered child is destroyed, so restoring must report failure and not use the stale
  // element.
  panel->DestroyChild(btn);
  EXPECT_FALSE(panel->RestoreFocusedView());
}

// A message window that destroys itself from its own handler and frees itself
// in the final message.
class SelfDeletingWnd : public CSimpleWnd {
 public:
  // The log belongs to the caller and must outlive this object, which still writes to it in its
  // final message.
  explicit SelfDeletingWnd(std::vector<UINT>* log) : m_log(log) {}
  BEGIN_MSG_MAP_EX(SelfDeletingWnd)
    MESSAGE_HANDLER_EX(WM_USER + 1, OnPing)
    MESSAGE_HANDLER_EX(WM_USER + 2, OnQuit)
    MSG_WM_DESTROY(OnDestroy)
  END_MSG_MAP()

 protected:
  LRESULT OnPing(UINT msg, WPARAM w, LPARAM) { m_log->push_back(msg); return static_cast<LRESULT>(w) * 2; }
  // Destroying the window inside its own handler sends WM_DESTROY at once, but members may still
  // be used afterwards because the final message waits until this handler returns.
  LRESULT OnQuit(UINT msg, WPARAM, LPARAM) {
    m_log->push_back(msg);
    DestroyWindow();
    m_log->push_back(IsWindow() ? 1 : 0);  // the object lives until the handler returns
    return 0;
  }
  void OnDestroy() { m_log->push_back(WM_DESTROY); }
  // Last call on the object. The log entry has to come before the delete, and no member may be
  // touched after it. WM_NULL serves only as a marker.
  void OnFinalMessage(HWND) override {
    m_log->push_back(WM_NULL);
    delete this;
  }
  std::vector<UINT>* m_log;
};

TEST_F(KitExtrasTest, MessageOnlyWindowServesItsMapAndFreesItselfLast) {
  std::vector<UINT> log;
  // Must come from new, since the object deletes itself; the test must not delete it or use it
  // after the Pump below.
  auto* wnd = new SelfDeletingWnd(&log);
  HWND hwnd = wnd->Create(L"shell_nofity_msg_windows", 0, 0, 0, 0, 0, 0, HWND_MESSAGE);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(wnd->GetWindowText(), L"shell_nofity_msg_windows");
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 21, 0), 42);
  // Posted, not sent, so the window is still there until Pump delivers the message.
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 2, 0, 0));
  driver_->Pump();
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, WM_USER + 1, 0, 0));
  // The two last entries are both 0 in value: the first is the IsWindow result logged by OnQuit,
  // the second the final message's marker. WM_DESTROY precedes both because it arrives during
  // DestroyWindow.
  const std::vector<UINT> expected = {WM_USER + 1, WM_USER + 2, WM_DESTROY, 0, WM_NULL};
  EXPECT_EQ(log, expected);
}

TEST_F(KitExtrasTest, ExtendedMenuLoadsItsTemplateAndInsertsByPosition) {
  SMenuEx menu;
  ASSERT_TRUE(menu.LoadMenu(L"SMENU:menu_ex"));
  ASSERT_EQ(menu.GetMenuItemCount(), 3);
  EXPECT_EQ(menu.Items()[0].id, 1u);
  EXPECT_TRUE(menu.Items()[1].separator);
  EXPECT_EQ(menu.Items()[2].text, L"Check for Updates");
  // Position -1 appends and position 0 puts the item in front, so the three loaded items end up
  // between "First" and "Last".
  ASSERT_TRUE(menu.InsertMenu(-1, 9, L"Last"));
  ASSERT_TRUE(menu.InsertMenu(0, 8, L"First"));
  ASSERT_EQ(menu.GetMenuItemCount(), 5);
  EXPECT_EQ(menu.Items()[0].id, 8u);
  EXPECT_EQ(menu.Items()[4].text, L"Last");
}

TEST_F(KitExtrasTest, IconsLoadByNameAtTheAskedSize) {
  struct Case {
    const wchar_t* ref;
    int defaultSize;
    int width, height;  // 0: does not load
  };
  // A size at the end of the reference wins over defaultSize: "IMG:pic:20" with 16 gives 20 by 20.
  // If neither gives a size above zero, the picture keeps its own 30 by 10. Unknown names, the
  // empty reference and a size of 5000 load nothing.
  const Case cases[] = {
      {L"ICON_LOGO:24", 0, 24, 24},   {L"ICON_LOGO", 16, 16, 16},  {L"ICON_LOGO", 0, 30, 10},  // as it is
      {L"ICON_LOGO:0", 0, 30, 10},    {L"IMG:pic", 0, 30, 10},     {L"IMG:pic:20", 16, 20, 20},
      {L"pic:12", 0, 12, 12},         // any type
      {L"ICON_NONE:16", 16, 0, 0},    {L"ICON_LOGO:5000", 0, 0, 0},  {L"", 16, 0, 0},
      {L"ICON:ICON_LOGO:29", 0, 29, 29},
  };
  for (const Case& c : cases) {
    SBitmap* bmp = LoadIconBitmap(c.ref, c.defaultSize);
    if (!c.width) {
      EXPECT_EQ(bmp, nullptr) << SStringW(c.ref).ToUtf8();
      continue;
    }
    ASSERT_NE(bmp, nullptr) << SStringW(c.ref).ToUtf8();
    EXPECT_EQ(bmp->Size(), CSize(c.width, c.height)) << SStringW(c.ref).ToUtf8();
    // The caller owns the loaded bitmap and has to release it.
    bmp->Release();
  }
}

class SessionHost : public SHostWnd {
 public:
  SessionHost() : SHostWnd(L"LAYOUT:extras_test") {}
  // Only WM_ENDSESSION is taken here; the chain entry passes the other messages on to the base,
  // which the host needs to work as a window.
  BEGIN_MSG_MAP_EX(SessionHost)
    MESSAGE_HANDLER_EX(WM_ENDSESSION, OnEndSession)
    CHAIN_MSG_MAP(SHostWnd)
  END_MSG_MAP()
  std::vector<WPARAM> ends;
  SHostWnd* closeOnEnd = nullptr;

 private:
  LRESULT OnEndSession(UINT, WPARAM w, LPARAM) {
    ends.push_back(w);
    if (closeOnEnd) closeOnEnd->DestroyWindow();  // handlers may close other windows
    return 0;
  }
};

TEST_F(KitExtrasTest, TerminationSignalEndsTheSessionForEveryWindowThenTheLoops) {
  SessionHost first, second, third;
  ASSERT_TRUE(first.Create(nullptr));
  ASSERT_TRUE(second.Create(nullptr));
  ASSERT_TRUE(third.Create(nullptr));
  // The first window closes the second while the session end is being delivered, so the walk over
  // the windows must cope with one vanishing before its turn and still reach the third.
  first.closeOnEnd = &second;
  // Must be in place before the signal is raised, because the default action of SIGTERM would end
  // the test process.
  ASSERT_TRUE(InstallSessionEndHandler());
  // Real time: a loop that never hears of the signal gives up.
  guint guard = g_timeout_add(10000, [](gpointer) -> gboolean { PostQuitMessage(1); return G_SOURCE_REMOVE; }, nullptr);
  // The signal is raised before the loop runs, and Run must still act on it and return 0.
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  SMessageLoop loop;
  EXPECT_EQ(loop.Run(), 0);
  // The guard has not fired when the test passes, so it is removed here before it can post a quit
  // into a later case.
  g_source_remove(guard);
  EXPECT_EQ(first.ends, std::vector<WPARAM>{TRUE});
  EXPECT_TRUE(second.ends.empty());  // closed before its turn
  EXPECT_EQ(third.ends, std::vector<WPARAM>{TRUE});
  EXPECT_FALSE(EndSessionNow());  // once
  // The handler is set for the whole process and would otherwise stay in force for the cases that
  // follow.
  RemoveSessionEndHandler();
  ResetUiLoopEnded();
}

}  // namespace
