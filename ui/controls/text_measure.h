#pragma once
// The size a kit element's text takes as the element draws it (UI thread).
#include <string>

#include "platform/kit/kit_types.h"

namespace SOUI {
class SWindow;
}

// Width and height of `text` in `element`'s font and text format, with its
// alignment ignored, in a box of 10000 x 10000 pixels; 0 x 0 for an empty
// text or a null element.
SOUI::CSize MeasureTextSize(SOUI::SWindow* element, const std::wstring& text);
