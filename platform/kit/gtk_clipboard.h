#pragma once
// The desktop clipboard (GTK's CLIPBOARD selection) for the kit's edits.
// The GTK back-end installs it once GTK runs; it is the kit clipboard then.
#include "platform/kit/kit_clipboard.h"

namespace SOUI {

class GtkKitClipboard : public IKitClipboard {
 public:
  void SetText(const SStringW& text) override;
  // Waits (in a nested main loop) for the owner of the clipboard to answer.
  SStringW GetText() override;
};

// Makes the desktop clipboard the kit's (GTK must be started).
void InstallGtkClipboard();

}  // namespace SOUI
