// Window thread and thread-input attachment as the kit answers them.
#include <unistd.h>

#include <thread>

#include "kit_fixture.h"
#include "platform/kit/win_api.h"
#include "platform/os/thread_util.h"

using namespace SOUI;

namespace {

TEST_F(KitTest, HostWindowsBelongToTheirCreatingThreadAndInputAttachesWithinTheProcess) {
  SHostWnd host(L"LAYOUT:dlg_modal");
  ASSERT_TRUE(host.Create(nullptr));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(host.m_hWnd, &pid), ::GetCurrentThreadId());
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetWindowThreadProcessId(GetDesktopWindow(), nullptr), 0u);

  DWORD self = ::GetCurrentThreadId(), worker = 0;
  std::thread t([&] {
    worker = ::GetCurrentThreadId();
    EXPECT_TRUE(AttachThreadInput(worker, self, TRUE));
    EXPECT_TRUE(AttachThreadInput(worker, self, FALSE));
  });
  t.join();
  // The same thread twice, no thread, or one of another process: refused.
  EXPECT_FALSE(AttachThreadInput(1, self, TRUE));
  EXPECT_FALSE(AttachThreadInput(self, self, TRUE));
  EXPECT_FALSE(AttachThreadInput(0, self, TRUE));
}

}  // namespace
