#pragma once
// A host window of the web view's tests that keeps the load results posted
// to it, and who posted each.
#include <vector>

#include "platform/kit/shostwnd.h"
#include "ui/controls/wke_webkit.h"

class WebHost : public SOUI::SHostWnd {
 public:
  using SOUI::SHostWnd::SHostWnd;
  BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
    if (msg == SOUI::WM_WKE_LOAD_RESULT) {
      results.push_back(static_cast<int>(static_cast<INT_PTR>(w)));
      senders.push_back(l);
      return TRUE;
    }
    return SOUI::SHostWnd::ProcessWindowMessage(h, msg, w, l, r, id);
  }
  std::vector<int> results;
  std::vector<LPARAM> senders;
};
