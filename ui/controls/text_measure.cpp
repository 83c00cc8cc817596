#include "ui/controls/text_measure.h"

#include "platform/kit/render_factory.h"
#include "platform/kit/swindow.h"

SOUI::CSize MeasureTextSize(SOUI::SWindow* element, const std::wstring& text) {
  if (!element || text.empty()) return {};
  SOUI::IRenderTarget* made = nullptr;
  if (!SOUI::SRenderFactory::CreateRenderTarget(&made, 0, 0) || !made) return {};
  SOUI::SAutoRefPtr<SOUI::IRenderTarget> rt;
  rt.Attach(made);
  SOUI::SWindow::SPainter painter;
  element->BeforePaint(rt, painter);
  // The low four bits place the text inside its box; a measure needs none of them.
  UINT format = (element->GetTextFormat() & ~0xFu) | SOUI::DT_CALCRECT;
  SOUI::CRect rc(0, 0, 10000, 10000);
  // The element's own text painting draws straight through the render target.
  rt->DrawText(text.c_str(), -1, &rc, format);
  element->AfterPaint(rt, painter);
  return rc.Size();
}
