#pragma once
// The advertising module: its manager, the bridge interface it calls back,
// and its four entry points. The module is built in (a local manager that
// keeps what it is given and logs clicks); tests put another table in its
// place, also one with entries missing.

class IBLLAdvertiseMgrInterface;

// The module's manager as the program uses it.
class IAdvertiseMgr {
 public:
  virtual ~IAdvertiseMgr() = default;
  // Three texts from the page's "adClick" call.
  virtual void OnClick(const wchar_t* a0, const wchar_t* a1, const wchar_t* a2) = 0;
  virtual void SetUI(IBLLAdvertiseMgrInterface* ui) = 0;
  virtual void SetUserId(const wchar_t* userId) = 0;
};

// What the module calls back (the program's bridge).
class IBLLAdvertiseMgrInterface {
 public:
  virtual void OnAdStatus(const wchar_t* status) = 0;
  virtual ~IBLLAdvertiseMgrInterface() = default;
  virtual bool BindWebView() = 0;
};

// The recommendation receiver's callback shape: type, id, text (owned by the
// callee, may be null) -> 0.
class IRecommendReceiver {
 public:
  virtual int OnAdvNotify(int type, int id, wchar_t* text) = 0;

 protected:
  ~IRecommendReceiver() = default;
};

struct AdvertiseModuleEntryPoints {
  IAdvertiseMgr* (*getBLLAdvertiseMgrDLL)() = nullptr;
  IAdvertiseMgr* (*getBLLAdvertiseMgrDLL2)() = nullptr;
  void (*releaseBLLAdvertiseMgrDLL)() = nullptr;
  void (*releaseBLLAdvertiseMgrDLL2)() = nullptr;
};

// The module's entry points; null when there is no module.
const AdvertiseModuleEntryPoints* FindAdvertiseModule();
// Tests: answer this table (may be null for "no module"); `replace` false
// restores the built-in module.
void SetAdvertiseModuleForTesting(const AdvertiseModuleEntryPoints* module, bool replace);

// Recommendation texts hand over ownership as a wide text made with this.
wchar_t* NewAdvertiseText(const wchar_t* text);
void FreeAdvertiseText(wchar_t* text);
