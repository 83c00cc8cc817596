#pragma once
// "link": a text that is underlined under the mouse and fires EventCmd when clicked.
#include "platform/kit/sstatic.h"

namespace SOUI {

class SLink : public SStatic {
  DEF_SOBJECT(SStatic, L"link")
 public:
  SLink();

 protected:
  void OnPaint(IRenderTarget* rt) override;
};

}  // namespace SOUI
