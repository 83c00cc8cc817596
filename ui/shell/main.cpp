// Quillmark Voice Recorder: the main window on the desktop. No command-line
// argument is read; the exit code is the message loop's.
#include <memory>

#include "audio/audio_device_service.h"
#include "ui/shell/dlg_main.h"
#include "ui/shell/startup.h"

int main() {
  // Made first, so it goes last: the device workers are joined after every
  // window and the hub that used them.
  const CAudioDevicesShutdownGuard devicesShutdown;
  return SOUI::RunProgram([] { return std::make_unique<SOUI::SDlgMain>(L"LAYOUT:dlg_main"); });
}
