// Records through the application hub without the user interface, as the
// record button does: the current settings of "config-output.ini" (sources,
// format, folder), N seconds, then stop; the finished files enter the
// recorded-file list, which is saved. Prints every status report.
//
//   hub_record [seconds] [source mode 0|1|2] [file type id]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/bll_main.h"
#include "audio/audio_device_service.h"
#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "platform/os/window_messages.h"

namespace {

class ConsoleMainWindow : public IMessageTarget, public IViewMain {
 public:
  explicit ConsoleMainWindow(CBllMain* hub) : hub_(hub) { hwnd = CreateMessageWindow(this); }
  ~ConsoleMainWindow() override { DestroyMessageWindow(hwnd); }

  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM, LPARAM lParam) override {
    if (msg != WM_OUTPUT_RESULT) return 0;
    auto record = CBllMain::TakeOutputResult(lParam);
    const bool listed = hub_->HandleOutputResult(*record);
    std::printf("event %d result %d%s%s %s%s\n", record->event, record->result, record->text.empty() ? "" : " ",
                UnicodeToUtf8Str(record->text).c_str(), UnicodeToUtf8Str(record->path).c_str(),
                listed ? " (listed)" : "");
    if (record->event == IOutputCall::OUTPUT_EVENT_FINISHED) finished = true;
    return 0;
  }
  HWND GetMainHwnd() override { return hwnd; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int) override {}
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override {}

  HWND hwnd = nullptr;
  bool finished = false;

 private:
  CBllMain* hub_;
};

void PumpFor(std::chrono::steady_clock::duration span, const bool* until = nullptr) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end && !(until && *until)) {
    PumpUiMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  SetPortAudioEnvironment();  // before any thread can read the environment
  const CAudioDevicesShutdownGuard devicesShutdown;  // the last thing main does
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  CreateDirectoryPath(GetProgramDataDir());
  CBllMain* hub = CBllMain::GetInstance();
  if (argc > 2) hub->m_files.outputArgument.args.sourceMode = std::atoi(argv[2]);
  if (argc > 3) hub->m_files.outputArgument.args.formatId = std::atoi(argv[3]);
  {
    ConsoleMainWindow window(hub);
    hub->m_pViewMain = &window;
    hub->StartRecord(true);
    PumpFor(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    hub->StartRecord(false);
    PumpFor(std::chrono::seconds(30), &window.finished);
    hub->m_pViewMain = nullptr;
  }
  std::printf("recorded-file list: %zu files\n", hub->m_files.recordFiles.Count());
  CBllMain::DestroyInstance();
  return 0;
}
