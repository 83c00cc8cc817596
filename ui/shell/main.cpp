// Quillmark Voice Recorder: the main window on the desktop. No command-line
// argument is read; the exit code is the message loop's.
#include <memory>

#include "audio/audio_device_service.h"
#include "platform/kit/gtk_backend.h"
#include "ui/shell/dlg_main.h"
#include "ui/shell/startup.h"

int main() {
  // The program's own environment, before any thread can read it.
  SOUI::GtkBackend::SetDisplayEnvironment();
  SetPortAudioEnvironment();
  // Made first, so it goes last: the device workers are joined after every
  // window and the hub that used them.
  const CAudioDevicesShutdownGuard devicesShutdown;
  return SOUI::RunProgram([] {
    // The window will record: the device layer gets ready meanwhile. Not
    // before, so that a start without a display or a second instance leaves
    // the sound server alone.
    CqAudioDevSrv::Instance().Prepare();
    return std::make_unique<SOUI::SDlgMain>(L"LAYOUT:dlg_main");
  });
}
