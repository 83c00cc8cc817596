#pragma once
// A stand-in main window for the hub: a message-only window that takes the
// WM_OUTPUT_RESULT records as the main window does (the finished file goes
// to the hub's list), answers WM_TIMER_TASK through the hub, and plays the
// main view the hub reports to.
#include <vector>

#include "app/bll_main.h"
#include "foundation/app_paths.h"
#include "foundation/main_thread_call.h"
#include "platform/os/window_messages.h"
#include "tests/support/temp_dir.h"

namespace testapp {

class HubMainWindow : public IMessageTarget, public IViewMain {
 public:
  explicit HubMainWindow(CBllMain* hub) : hub_(hub) {
    hwnd = CreateMessageWindow(this);
    hub_->m_pViewMain = this;
    hub_->m_timerTaskMgr.mainWindow = hwnd;
    hub_->SetTipDialog([this](const CTipDialogText& tip) { tips.push_back(tip); });
    CMainThreadDispatcher::GetInstance().SetTargetWindow(hwnd);
  }
  ~HubMainWindow() override { Close(); }

  // Goes away as the main window does at shut-down, before the hub.
  void Close() {
    if (!hwnd) return;
    if (CMainThreadDispatcher::GetInstance().GetTargetWindow() == hwnd)
      CMainThreadDispatcher::GetInstance().SetTargetWindow(nullptr);
    DestroyMessageWindow(hwnd);
    hwnd = nullptr;
    hub_->m_pViewMain = nullptr;
    hub_->m_timerTaskMgr.mainWindow = nullptr;
  }

  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_OUTPUT_RESULT) {
      auto record = CBllMain::TakeOutputResult(lParam);
      hub_->HandleOutputResult(*record);
      results.push_back(*record);
      return 0;
    }
    if (msg == WM_MAINTHREAD_TASK) return CMainThreadDispatcher::GetInstance().OnTaskMessage(hwnd, wParam, lParam);
    if (msg == WM_TIMER_TASK) {
      LRESULT answer = HandleTimerTaskMessage(*hub_, hub_->m_timerTaskMgr, wParam, lParam);
      timerMessages.push_back({wParam, answer});
      return answer;
    }
    return 0;
  }

  HWND GetMainHwnd() override { return hwnd; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int) override {}
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override { ++stateUpdates; }

  bool Finished() const {
    for (auto& r : results)
      if (r.event == IOutputCall::OUTPUT_EVENT_FINISHED) return true;
    return false;
  }
  std::vector<IOutputCall::COutputCallInfo> Events(int event) const {
    std::vector<IOutputCall::COutputCallInfo> found;
    for (auto& r : results)
      if (r.event == event) found.push_back(r);
    return found;
  }

  HWND hwnd = nullptr;
  std::vector<IOutputCall::COutputCallInfo> results;
  struct TimerMessage {
    WPARAM what;
    LRESULT answer;
  };
  std::vector<TimerMessage> timerMessages;
  std::vector<CTipDialogText> tips;
  int stateUpdates = 0;

 private:
  CBllMain* hub_;
};

// The hub of one test in its own program-data folder; the window goes
// before the hub, as at shut-down.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell makes the program-data folder before the hub.
    CreateDirectoryPath(GetProgramDataDir());
    hub = CBllMain::GetInstance();
    window = std::make_unique<HubMainWindow>(hub);
  }
  void TearDown() override {
    window.reset();
    CBllMain::DestroyInstance();
  }

  testsupport::IsolatedEnvironment env;
  CBllMain* hub = nullptr;
  std::unique_ptr<HubMainWindow> window;
};

}  // namespace testapp
