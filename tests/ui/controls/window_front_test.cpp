// Bringing a host window to the front on the offscreen kit.
#include "ui/controls/window_front.h"

#include "ui_fixture.h"
#include "platform/kit/win_api.h"

using namespace SOUI;

namespace {

class WindowFrontTest : public UiControlsTest {};

struct TwoHosts {
  SHostWnd target{L"LAYOUT:front_test"};
  SHostWnd other{L"LAYOUT:front_test"};
  // The target shown and then minimised, the other window active.
  bool Setup() {
    if (!target.Create(nullptr) || !other.Create(nullptr)) return false;
    target.ShowWindow(SW_SHOW);
    target.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    other.ShowWindow(SW_SHOW);
    SetForegroundWindow(other.m_hWnd);
    return target.IsIconic() && GetForegroundWindow() == other.m_hWnd;
  }
};

TEST_F(WindowFrontTest, BringWindowToFrontRestoresShowsAndActivatesWithoutStayingTopmost) {
  EXPECT_FALSE(BringWindowToFront(nullptr));
  EXPECT_FALSE(BringWindowToFront(GetDesktopWindow()));

  TwoHosts w;
  ASSERT_TRUE(w.Setup());
  ASSERT_TRUE(BringWindowToFront(w.target.m_hWnd));
  EXPECT_FALSE(w.target.IsIconic());
  EXPECT_TRUE(w.target.IsWindowVisible());
  EXPECT_FALSE(w.target.IsTopmost());
  EXPECT_EQ(GetForegroundWindow(), w.target.m_hWnd);
  EXPECT_EQ(GetActiveWindow(), w.target.m_hWnd);
}

TEST_F(WindowFrontTest, ForceForegroundWindowRestoresAndActivates) {
  TwoHosts w;
  ASSERT_TRUE(w.Setup());
  ForceForegroundWindow(w.target.m_hWnd);
  EXPECT_FALSE(w.target.IsIconic());
  EXPECT_TRUE(w.target.IsWindowVisible());
  EXPECT_EQ(GetForegroundWindow(), w.target.m_hWnd);

  // A hidden window is shown too; a handle that is no window changes nothing.
  w.other.ShowWindow(SW_HIDE);
  ForceForegroundWindow(w.other.m_hWnd);
  EXPECT_TRUE(w.other.IsWindowVisible());
  EXPECT_EQ(GetForegroundWindow(), w.other.m_hWnd);
  ForceForegroundWindow(GetDesktopWindow());
  EXPECT_EQ(GetForegroundWindow(), w.other.m_hWnd);
}

}  // namespace
