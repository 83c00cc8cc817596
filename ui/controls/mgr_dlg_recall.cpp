#include "ui/controls/mgr_dlg_recall.h"

#include <algorithm>

#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"

CMgrDlgRecall* CMgrDlgRecall::GetInstance() {
  static CMgrDlgRecall instance;
  return &instance;
}

int CMgrDlgRecall::Push(IDlgRecall* wnd) {
  if (wnd) stack_.push_back(wnd);
  if (!stack_.empty()) EnableOwners(FALSE);
  return 101;
}

int CMgrDlgRecall::Pop(IDlgRecall* wnd) {
  if (!wnd || stack_.empty()) return 100;
  auto found = std::find(stack_.begin(), stack_.end(), wnd);
  if (found == stack_.end()) return 100;
  // Cut the stack first: each recalled window pops itself again on its way
  // out and must then find nothing to do.
  std::vector<IDlgRecall*> above(found + 1, stack_.end());
  stack_.erase(found, stack_.end());
  for (auto it = above.rbegin(); it != above.rend(); ++it)
    if (IsWindow((*it)->GetHwnd())) (*it)->Recall();
  if (stack_.empty()) EnableOwners(TRUE);
  return 100;
}

HWND CMgrDlgRecall::GetTopVisibleWindow() const {
  auto shown = [](HWND h) { return SOUI::IsWindowVisible(h) && !SOUI::IsIconic(h); };
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    HWND h = (*it)->GetHwnd();
    if (shown(h)) return h;
  }
  for (auto it = owners_.rbegin(); it != owners_.rend(); ++it)
    if (shown(*it)) return *it;
  return SOUI::GetDesktopWindow();
}

void CMgrDlgRecall::AddOwner(HWND owner) {
  if (std::find(owners_.begin(), owners_.end(), owner) != owners_.end()) return;
  owners_.push_back(owner);
  if (!stack_.empty()) SOUI::EnableWindow(owner, FALSE);
}

void CMgrDlgRecall::EnableOwners(BOOL enable) {
  for (HWND owner : owners_) SOUI::EnableWindow(owner, enable);
}
