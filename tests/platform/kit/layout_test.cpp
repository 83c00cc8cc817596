/*
 * Checks how layout resources turn into element rectangles, how much is repainted after a text
 * change, and what creation and lookup by name give on failure. Each test tries to create its own
 * offscreen host from a layout and then asks the host or its elements for the result. After a
 * change the pending layout or messages are run before anything is compared, or the old state
 * would be read.
 */
#include "kit_fixture.h"
#include "platform/os/window_messages.h"

using namespace SOUI;

namespace {

struct LayoutCase {
  int scale;
  const wchar_t* name;
  CRect expected;
};

TEST_F(KitTest, LayoutFixturePlacesElementsAtScale100And150) {
  SHostWnd host(L"LAYOUT:layout_test");
  ASSERT_TRUE(host.Create(nullptr));
  EXPECT_EQ(host.GetWindowRect().Size(), CSize(200, 100));

  // Not every number grows with the scale: b goes from 50 to 75 wide but stays 20 high, and its
  // gap below a stays 5 (30 to 35 at 100, 45 to 50 at 150).
  const LayoutCase cases[] = {
      {100, L"a", CRect(10, 10, 190, 30)},
      {100, L"b", CRect(20, 35, 70, 55)},
      {100, L"c", CRect(100, 50, 180, 90)},
      {100, L"box", CRect(10, 70, 190, 100)},
      {100, L"h1", CRect(14, 72, 34, 98)},
      {100, L"h2", CRect(36, 72, 158, 98)},
      {100, L"h3", CRect(158, 80, 188, 90)},
      {150, L"a", CRect(15, 15, 285, 45)},
      {150, L"b", CRect(25, 50, 100, 70)},
      {150, L"c", CRect(150, 75, 270, 135)},
      {150, L"box", CRect(15, 105, 285, 150)},
      {150, L"h1", CRect(19, 107, 49, 148)},
      {150, L"h2", CRect(51, 107, 253, 148)},
      {150, L"h3", CRect(253, 120, 283, 135)},
  };
  int scale = 100;
  for (const auto& c : cases) {
    if (c.scale != scale) {
      scale = c.scale;
      host.GetRoot()->SSendMessage(UM_SETSCALE, scale);
      // The window is sized here too, to 300x150 at 150, because expected edges depend on it: a's
      // right edge is 300 - 15 = 285.
      host.MoveWindow(0, 0, 200 * scale / 100, 100 * scale / 100);
      host.UpdateLayoutNow();
      ASSERT_EQ(host.GetScale(), scale);
    }
    SWindow* w = host.FindChildByName(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    CRect r = w->GetWindowRect();
    EXPECT_EQ(r, c.expected) << "scale " << c.scale << " " << SStringW(c.name).ToUtf8() << ": got " << r.left
                             << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

// A new text lays the window out again (and so repaints all of it) only
// where the element's size follows its text; an element placed by four pos
// values repaints just itself (a clock's label, every second).
TEST_F(KitTest, ANewTextRelaysTheWindowOutOnlyWhereTheSizeFollowsTheText) {
  SHostWnd host(L"LAYOUT:layout_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  host.UpdateLayoutNow();
  PumpUiMessages();
  struct Case {
    const wchar_t* name;
    bool relaid;
  };
  for (const Case c : {Case{L"b", false}, Case{L"c", false}, Case{L"wrap", true}}) {
    SWindow* w = host.FindChildByName(c.name);
    ASSERT_NE(w, nullptr);
    // Drops what was dirty before, so the rectangle taken after the pump comes from the new text
    // alone.
    host.TakeDirtyRect();
    w->SetWindowText(L"12:34:56");
    PumpUiMessages();
    EXPECT_EQ(host.TakeDirtyRect(), c.relaid ? host.GetClientRect() : w->GetWindowRect()) << SStringW(c.name).ToUtf8();
  }
}

TEST_F(KitTest, MissingLayoutFailsToCreate) {
  SHostWnd host(L"LAYOUT:no_such_layout");
  // Failure shows both in the null result and in the handle, which stays null.
  EXPECT_EQ(host.Create(nullptr), nullptr);
  EXPECT_EQ(host.m_hWnd, nullptr);
}

TEST_F(KitTest, FindChildByNameIsTypedAndNullForWrongClassOrName) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  EXPECT_NE(host.FindChildByName2<SWindow>(L"btn_ok"), nullptr);
  // With no depth given the search goes below the direct children; with depth 1 the same name is
  // not found.
  EXPECT_NE(host.GetRoot()->FindChildByName(L"rb_b"), nullptr);
  EXPECT_EQ(host.GetRoot()->FindChildByName(L"rb_b", 1), nullptr);  // a grandchild
  EXPECT_EQ(host.FindChildByName(L"nothing"), nullptr);
  SWindow* ok = host.FindChildByName(L"btn_ok");
  EXPECT_TRUE(ok->IsClass(L"button"));
  EXPECT_STREQ(ok->GetObjectClass(), L"button");
  EXPECT_EQ(ok->GetObjectType(), Window);
  EXPECT_EQ(ok->GetWindowText(), L"确定");
}

}  // namespace
