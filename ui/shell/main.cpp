// Quillmark Voice Recorder: the main window on the desktop. No command-line
// argument is read; the exit code is the message loop's.
#include <memory>

#include "ui/shell/dlg_main.h"
#include "ui/shell/startup.h"

int main() {
  return SOUI::RunProgram([] { return std::make_unique<SOUI::SDlgMain>(L"LAYOUT:dlg_main"); });
}
