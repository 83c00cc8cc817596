/*
 * Gives the link its hand cursor and blue text, and underlines the font at paint time only while
 * the hover bit is set.
 */
#include "platform/kit/slink.h"

namespace SOUI {

SLink::SLink() {
  cursor_ = L"hand";
  colorText_[0] = RGBA(0x1E, 0x6F, 0xD9, 0xFF);
}

void SLink::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  if (state_ & WndState_Hover) {
    SFontDesc f = rt->GetCurrentFont();
    f.underline = true;
    rt->SelectFont(f);
  }
  if (!text_.IsEmpty()) DrawText(rt, text_, GetTextRect(), GetTextFormat());
  AfterPaint(rt, painter);
}

}  // namespace SOUI
