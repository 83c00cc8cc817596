/*
 * Routes the kit's clipboard calls to one replaceable object, at first an in-process store; text
 * is not carried over on replacement.
 */
#include "platform/kit/kit_clipboard.h"

namespace SOUI {

namespace {
class LocalClipboard : public IKitClipboard {
 public:
  void SetText(const SStringW& text) override { text_ = text; }
  SStringW GetText() override { return text_; }

 private:
  SStringW text_;
};

std::unique_ptr<IKitClipboard>& Current() {
  static std::unique_ptr<IKitClipboard> clip = std::make_unique<LocalClipboard>();
  return clip;
}
}  // namespace

void SetKitClipboard(std::unique_ptr<IKitClipboard> clipboard) {
  // Keeps the pointer non-null, which the two calls below rely on without checking.
  Current() = clipboard ? std::move(clipboard) : std::make_unique<LocalClipboard>();
}
void SetClipboardText(const SStringW& text) { Current()->SetText(text); }
SStringW GetClipboardText() { return Current()->GetText(); }

}  // namespace SOUI
