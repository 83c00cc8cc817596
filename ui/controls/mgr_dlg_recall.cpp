/*
 * Keeps two lists, modal windows in opening order and owners in registration order, and sets the
 * owners' enabled state by whether the first is empty. Push and AddOwner both disable, so it does
 * not matter which comes first; Pop alone enables.
 */
#include "ui/controls/mgr_dlg_recall.h"

#include <algorithm>

#include "platform/kit/win_api.h"
#include "platform/os/window_messages.h"

CMgrDlgRecall* CMgrDlgRecall::GetInstance() {
  static CMgrDlgRecall instance;
  return &instance;
}

int CMgrDlgRecall::Push(IDlgRecall* wnd) {
  if (wnd) m_stack.push_back(wnd);
  if (!m_stack.empty()) EnableOwners(FALSE);
  return 101;
}

int CMgrDlgRecall::Pop(IDlgRecall* wnd) {
  if (!wnd || m_stack.empty()) return 100;
  auto found = std::find(m_stack.begin(), m_stack.end(), wnd);
  if (found == m_stack.end()) return 100;
  // Cut the stack first: each recalled window pops itself again on its way
  // out and must then find nothing to do.
  std::vector<IDlgRecall*> above(found + 1, m_stack.end());
  m_stack.erase(found, m_stack.end());
  for (auto it = above.rbegin(); it != above.rend(); ++it)
    if (IsWindow((*it)->GetHwnd())) (*it)->Recall();
  // Tested again because earlier windows may still be open: popping B from A, B, C recalls C and
  // leaves the owners disabled for A.
  if (m_stack.empty()) EnableOwners(TRUE);
  return 100;
}

HWND CMgrDlgRecall::GetTopVisibleWindow() const {
  auto shown = [](HWND h) { return SOUI::IsWindowVisible(h) && !SOUI::IsIconic(h); };
  for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
    HWND h = (*it)->GetHwnd();
    if (shown(h)) return h;
  }
  for (auto it = m_owners.rbegin(); it != m_owners.rend(); ++it)
    if (shown(*it)) return *it;
  return SOUI::GetDesktopWindow();
}

void CMgrDlgRecall::AddOwner(HWND owner) {
  if (std::find(m_owners.begin(), m_owners.end(), owner) != m_owners.end()) return;
  m_owners.push_back(owner);
  if (!m_stack.empty()) SOUI::EnableWindow(owner, FALSE);
}

void CMgrDlgRecall::EnableOwners(BOOL enable) {
  for (HWND owner : m_owners) SOUI::EnableWindow(owner, enable);
}
