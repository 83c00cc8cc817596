#pragma once
// A text kept as written and as translated with its owner element's
// translation context ("trCtx", inherited; "text" without an owner), so that
// a control can show labels that follow a language change:
//
//   STrText label_{this};
//   label_.SetText(L"日");          // GetText() gives the translation
//   ...on UM_SETLANGUAGE: label_.TranslateText();
#include "platform/kit/swindow.h"

namespace SOUI {

class STrText {
 public:
  explicit STrText(SWindow* owner = nullptr) { SetOwner(owner); }
  // The owner is looked up by handle: a destroyed owner leaves the context "text".
  void SetOwner(SWindow* owner) { owner_ = owner ? owner->GetSwnd() : 0; TranslateText(); }
  SWindow* GetOwner() const { return SWindow::GetWindowFromSwnd(owner_); }

  void SetText(const SStringW& text) { raw_ = text; TranslateText(); }
  // The translation, or with raw the text as written.
  const SStringW& GetText(BOOL raw = FALSE) const { return raw ? raw_ : translated_; }
  // Translates again (after the language or the owner's context changed).
  void TranslateText();

 private:
  SWND owner_ = 0;
  SStringW raw_;
  SStringW translated_;
};

}  // namespace SOUI
