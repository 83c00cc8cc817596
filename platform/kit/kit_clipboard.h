#pragma once
// The clipboard the kit's edits cut, copy and paste through. The kit keeps
// the text in-process until a window back-end installs the desktop's
// clipboard (the GTK back-end does).
#include <memory>

#include "platform/kit/sstring.h"

namespace SOUI {

class IKitClipboard {
 public:
  virtual ~IKitClipboard() = default;
  virtual void SetText(const SStringW& text) = 0;
  virtual SStringW GetText() = 0;
};

// Null restores the in-process clipboard.
void SetKitClipboard(std::unique_ptr<IKitClipboard> clipboard);
void SetClipboardText(const SStringW& text);
SStringW GetClipboardText();

}  // namespace SOUI
