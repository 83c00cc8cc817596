/*
 * Hands out one process-wide manager through a table of entry points and counts its users: a get
 * adds one, a release takes one off, and the last release deletes the object, so callers pair the
 * two. One global mutex guards the manager, the count and the table's replacement, while the
 * manager locks its own mutex for what it is given.
 */
#include "platform/vendor/advertise_module.h"

#include <cwchar>
#include <mutex>
#include <string>

#include "platform/os/debug_output.h"

namespace {

// Keeps the bridge and the user id; the pages and their servers belong to the
// site set in the online settings, so a click is only noted.
class CLocalAdvertiseMgr : public IAdvertiseMgr {
 public:
  void OnClick(const wchar_t* a0, const wchar_t*, const wchar_t*) override {
    std::lock_guard lock(mutex_);
    OutputDebugStringW((L"advertising: page click on \"" + std::wstring(a0 ? a0 : L"") + L"\"\n").c_str());
  }
  void SetUI(IBLLAdvertiseMgrInterface* ui) override {
    std::lock_guard lock(mutex_);
    ui_ = ui;
  }
  void SetUserId(const wchar_t* userId) override {
    std::lock_guard lock(mutex_);
    userId_ = userId ? userId : L"";
  }

 private:
  std::mutex mutex_;
  IBLLAdvertiseMgrInterface* ui_ = nullptr;
  std::wstring userId_;
};

std::mutex g_mutex;
CLocalAdvertiseMgr* g_manager = nullptr;
int g_users = 0;

IAdvertiseMgr* GetManager() {
  std::lock_guard lock(g_mutex);
  if (!g_manager) g_manager = new CLocalAdvertiseMgr;
  ++g_users;
  return g_manager;
}

void ReleaseManager() {
  std::lock_guard lock(g_mutex);
  // The count stops at zero, so a surplus release does nothing. After two gets the first release
  // leaves 1 and keeps the object; the second deletes it, and a later get makes a new one without
  // the earlier user id.
  if (g_users > 0 && --g_users == 0) {
    delete g_manager;
    g_manager = nullptr;
  }
}

// Both getters share one count, so either release may answer either get.
const AdvertiseModuleEntryPoints g_builtin{GetManager, GetManager, ReleaseManager, ReleaseManager};
const AdvertiseModuleEntryPoints* g_override = nullptr;
bool g_replaced = false;

}  // namespace

const AdvertiseModuleEntryPoints* FindAdvertiseModule() {
  std::lock_guard lock(g_mutex);
  return g_replaced ? g_override : &g_builtin;
}

void SetAdvertiseModuleForTesting(const AdvertiseModuleEntryPoints* module, bool replace) {
  std::lock_guard lock(g_mutex);
  g_override = module;
  g_replaced = replace;
}

wchar_t* NewAdvertiseText(const wchar_t* text) {
  // A null text becomes a lone terminator, so the result still has to be freed.
  const size_t length = text ? std::wcslen(text) : 0;
  auto* copy = new wchar_t[length + 1];
  if (length) std::wmemcpy(copy, text, length);
  copy[length] = L'\0';
  return copy;
}

void FreeAdvertiseText(wchar_t* text) { delete[] text; }
