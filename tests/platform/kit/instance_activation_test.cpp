// Bring-to-front of the main window when a later instance asks.
#include "platform/kit/instance_activation.h"

#include "kit_fixture.h"
#include "platform/kit/win_api.h"

using namespace SOUI;

namespace {

TEST_F(KitTest, LaterInstanceRestoresShowsAndRaisesTheMainWindow) {
  SHostWnd main(L"LAYOUT:events_test");
  ASSERT_TRUE(main.Create(nullptr));
  main.SetWindowText(L"Quillmark Voice Recorder");
  SHostWnd other(L"LAYOUT:dlg_modal");
  ASSERT_TRUE(other.Create(nullptr));
  main.ShowWindow(SW_SHOW);
  main.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
  other.ShowWindow(SW_SHOW);
  ASSERT_TRUE(main.IsIconic());

  auto handler = MakeBringToFrontHandler();
  EXPECT_FALSE(handler(L"KitTestHost", L"Another title"));
  EXPECT_FALSE(handler(L"OtherClass", L"Quillmark Voice Recorder"));
  ASSERT_TRUE(handler(L"KitTestHost", L"Quillmark Voice Recorder"));
  EXPECT_FALSE(main.IsIconic());
  EXPECT_TRUE(main.IsWindowVisible());
  EXPECT_FALSE(main.IsTopmost());  // raised, not left topmost
  EXPECT_EQ(GetForegroundWindow(), main.m_hWnd);
}

}  // namespace
