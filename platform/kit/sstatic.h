#pragma once
// "text": a static text; multi-line texts wrap at word boundaries.
#include "platform/kit/swindow.h"

namespace SOUI {

class SStatic : public SWindow {
  DEF_SOBJECT(SWindow, L"text")
 public:
  SStatic() { textAlign_ = DT_LEFT | DT_VCENTER; }
};

}  // namespace SOUI
