/*
 * Checking a radio first clears the siblings under its parent that share its group string, then
 * sets itself; the "checked" attribute takes the same route.
 */
#include "platform/kit/sradiobox.h"

namespace SOUI {

bool SRadioBox::SameGroup(SWindow* other) const {
  auto* r = sobj_cast<SRadioBox>(other);
  // Radios that never set "group" compare equal, so they form one group.
  return r && r != this && r->group_ == group_;
}

void SRadioBox::SetCheck(BOOL check) {
  if (check && parent_) {
    for (SWindow* sib : parent_->Children())
      if (SameGroup(sib)) sib->SWindow::SetCheck(FALSE);
  }
  SWindow::SetCheck(check);
}

SRadioBox* SRadioBox::GetSelectedSiblingInGroup() {
  if (IsChecked()) return this;
  if (!parent_) return nullptr;
  for (SWindow* sib : parent_->Children())
    if (SameGroup(sib) && sib->IsChecked()) return static_cast<SRadioBox*>(sib);
  return nullptr;
}

HRESULT SRadioBox::OnAttrRadioChecked(const SStringW& v, BOOL) {
  SetCheck(attr::ParseBool(v));
  return S_OK;
}

}  // namespace SOUI
