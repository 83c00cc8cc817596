/*
 * Sends a wheel message that reaches the view straight to the kit's scrolling and reports it
 * handled; other messages take the kit's normal path.
 */
#include "ui/controls/list_view_ex.h"

namespace SOUI {

BOOL SListViewEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_MOUSEWHEEL) {
    result = SListView::OnMouseWheel(LOWORD(wParam), static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)),
                                     CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    return TRUE;
  }
  return SListView::ProcessSwndMessage(msg, wParam, lParam, result);
}

}  // namespace SOUI
