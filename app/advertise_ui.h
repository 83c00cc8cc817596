#pragma once
// The program's side of the advertising module: the loader of its entry
// points, and the bridge the module calls back, which forwards status
// scripts to the window that shows the advertising page and hands the page's
// clicks to the module. Without the module the program runs with advertising
// off.
#include <cstdint>
#include <string>

#include "app/web_view_script.h"
#include "platform/os/copy_data.h"
#include "platform/os/win_types.h"
#include "platform/vendor/advertise_module.h"

constexpr std::int32_t ID_COPYDATA_AD_STATUS = 20002;

// The record carried by WM_COPYDATA. The script travels as text in the
// record; the pointer field is never set nor read, since a pointer in a
// record can come from anywhere.
struct CCopyDataCmd {
  std::int32_t cmd = 0;
  wchar_t text[260] = {};
  const wchar_t* script = nullptr;
};

class CBLLAdvertiseMgrLoader {
 public:
  CBLLAdvertiseMgrLoader() = default;
  virtual ~CBLLAdvertiseMgrLoader();
  CBLLAdvertiseMgrLoader(const CBLLAdvertiseMgrLoader&) = delete;
  CBLLAdvertiseMgrLoader& operator=(const CBLLAdvertiseMgrLoader&) = delete;

  // Takes the module's four entry points; false (said in the debug log, the
  // program goes on without advertising) when the module or an entry point
  // is missing.
  bool Load();
  bool IsLoaded() const { return m_loaded; }
  IAdvertiseMgr* GetManager() const;

 private:
  bool m_loaded = false;
  AdvertiseModuleEntryPoints m_entry;
};

class CBLLAdvertiseUI;

// The owning part of the window, asked first on every click.
class IBLLAdvertiseUI {
 public:
  virtual ~IBLLAdvertiseUI() = default;
  virtual void OnAdClick(CBLLAdvertiseUI* bridge) = 0;
};

class CBLLAdvertiseUI : public IBLLAdvertiseMgrInterface {
 public:
  CBLLAdvertiseUI() = default;
  ~CBLLAdvertiseUI() override = default;

  // Sends adStatus('<status>') (status as an escaped string literal) to the
  // host window as WM_COPYDATA with command ID_COPYDATA_AD_STATUS and the
  // script in the record's text; nothing without a host window, or when the
  // script does not fit the text.
  void OnAdStatus(const wchar_t* status) override;
  // Binds the page function "adClick" of the web view; false without one.
  bool BindWebView() override;
  // One click of the page: the host first, then the module when argument 0
  // is not empty.
  void OnAdClick(IJsCallContext& call);

  HWND hostWindow = nullptr;
  IBLLAdvertiseUI* host = nullptr;
  IAdvertiseMgr* manager = nullptr;  // not owned
  IWebViewScript* webView = nullptr;  // the page's view, not owned
  CBLLAdvertiseMgrLoader loader;
};
