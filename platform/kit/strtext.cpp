/*
 * Fills the translated copy: empty text stays empty, other text goes through the owner's context.
 */
#include "platform/kit/strtext.h"

#include "platform/kit/sapplication.h"

namespace SOUI {

void STrText::TranslateText() {
  if (raw_.IsEmpty()) {
    translated_.Empty();
    return;
  }
  SWindow* owner = GetOwner();
  translated_ = owner ? owner->tr(raw_) : SApplication::tr(raw_, L"text");
}

}  // namespace SOUI
