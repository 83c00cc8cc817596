/*
 * Maps window handles to GTK windows under one mutex; the bare pointers take no reference, so
 * whoever registers a window must remove it too.
 */
#include "platform/os/native_toplevel.h"

#include <mutex>
#include <unordered_map>

namespace {
std::mutex g_mu;
std::unordered_map<HWND, GtkWindow*>& Map() {
  // Not freed, so the map stays usable during static destruction.
  static auto* map = new std::unordered_map<HWND, GtkWindow*>;
  return *map;
}
}  // namespace

void SetNativeToplevel(HWND hwnd, GtkWindow* window) {
  std::lock_guard lock(g_mu);
  if (window) Map()[hwnd] = window;
  else Map().erase(hwnd);
}

GtkWindow* GetNativeToplevel(HWND hwnd) {
  std::lock_guard lock(g_mu);
  auto it = Map().find(hwnd);
  return it == Map().end() ? nullptr : it->second;
}
