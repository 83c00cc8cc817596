#pragma once
// "listviewex": the kit's item list view under a name of its own. The wheel
// reaches the element under the mouse first (an item's child may take it);
// what comes up to the view scrolls it and stops there.
#include "platform/kit/slistview.h"

namespace SOUI {

class SListViewEx : public SListView {
  DEF_SOBJECT(SListView, L"listviewex")
 public:
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

}  // namespace SOUI
