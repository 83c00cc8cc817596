#pragma once
// "sliderbarEx": a slider whose filled part runs from the middle of the rail
// to the thumb, so a range such as -100..100 shows how far the value lies
// from 0 in either direction. At the middle value nothing is filled. Range,
// dragging, keys and hit-testing are the kit slider's.
#include "platform/kit/ssliderbar.h"

namespace SOUI {

class SSliderBarEx : public SSliderBar {
  DEF_SOBJECT(SSliderBar, L"sliderbarEx")
 public:
  // A part (SC_RAIL, SC_SELECT, SC_THUMB, SC_RAILBACK) as this slider draws
  // it, in host coordinates. Needs max different from min.
  CRect GetCentredPartRect(int part) const;
  // Whether the filled part is drawn at the current value.
  bool HasFill() const { return (min_ + max_) / 2 != value_; }

  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  void PaintCentred(IRenderTarget* rt);
};

}  // namespace SOUI
