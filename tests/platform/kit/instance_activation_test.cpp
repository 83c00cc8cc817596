// Bring-to-front of the main window when a later instance asks.
#include "platform/kit/instance_activation.h"

#include "kit_fixture.h"
#include "platform/kit/win_api.h"

using namespace SOUI;

namespace {

// Only the main window comes up: a request that names another window of
// the program (a hidden floating ball) raises nothing.
TEST_F(KitTest, LaterInstanceRestoresShowsAndRaisesTheMainWindowAndNoOther) {
  HWND mainHwnd = nullptr;
  auto handler = MakeBringToFrontHandler([&] { return mainHwnd; });
  EXPECT_FALSE(handler(L"KitTestHost", L"Quillmark Voice Recorder"));  // no main window yet

  SHostWnd main(L"LAYOUT:events_test");
  ASSERT_TRUE(main.Create(nullptr));
  main.SetWindowText(L"Quillmark Voice Recorder");
  SHostWnd other(L"LAYOUT:dlg_modal");
  ASSERT_TRUE(other.Create(nullptr));
  other.SetWindowText(L"Floating ball");
  SHostWnd hidden(L"LAYOUT:dlg_modal");
  ASSERT_TRUE(hidden.Create(nullptr));
  hidden.SetWindowText(L"Hidden ball");
  mainHwnd = main.m_hWnd;
  main.ShowWindow(SW_SHOW);
  main.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
  other.ShowWindow(SW_SHOW);
  ASSERT_TRUE(main.IsIconic());

  EXPECT_FALSE(handler(L"KitTestHost", L"Another title"));
  EXPECT_FALSE(handler(L"OtherClass", L"Quillmark Voice Recorder"));
  EXPECT_FALSE(handler(L"KitTestHost", L"Hidden ball"));
  EXPECT_FALSE(hidden.IsWindowVisible());
  EXPECT_FALSE(handler(L"KitTestHost", L"Floating ball"));
  EXPECT_TRUE(main.IsIconic());
  ASSERT_TRUE(handler(L"KitTestHost", L"Quillmark Voice Recorder"));
  EXPECT_FALSE(main.IsIconic());
  EXPECT_TRUE(main.IsWindowVisible());
  EXPECT_FALSE(main.IsTopmost());  // raised, not left topmost
  EXPECT_EQ(GetForegroundWindow(), main.m_hWnd);
}

}  // namespace
