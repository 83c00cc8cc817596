#pragma once
// The kit application: one per process, made on the UI thread before any
// window. It owns the object factories, the resource providers, the
// translator, the message loop and the window back-end.
#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/host_backend.h"
#include "platform/kit/kit_cursor.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/res_provider.h"
#include "platform/kit/translator.h"
#include "platform/os/window_messages.h"

namespace SOUI {

class SHostWnd;

// Registers the kit's own element and skin classes.
class SObjectDefaultRegister {
 public:
  void RegisterWindows(SObjectFactoryMgr& mgr) const;
  void RegisterSkins(SObjectFactoryMgr& mgr) const;
};

class SApplication {
 public:
  // `backend`: where windows go (null: the offscreen back-end). The render
  // factory and module instance of the original signature have no meaning
  // here and are not taken.
  explicit SApplication(const wchar_t* hostClassName = L"SOUIHOST",
                        const SObjectDefaultRegister& reg = SObjectDefaultRegister(),
                        std::unique_ptr<IWindowBackend> backend = nullptr);
  ~SApplication();
  SApplication(const SApplication&) = delete;
  SApplication& operator=(const SApplication&) = delete;

  static SApplication* getSingletonPtr();
  static SApplication& getSingleton() { return *getSingletonPtr(); }

  const SStringW& GetHostClassName() const { return hostClassName_; }
  SObjectFactoryMgr& GetObjectFactoryMgr() { return factories_; }
  bool RegisterFactory(const SObjectFactory& f, bool replace = false) { return factories_.RegisterFactory(f, replace); }
  template <class T>
  bool RegisterWindowClass() { return factories_.RegisterWindowClass<T>(); }
  SWindow* CreateWindowByName(const wchar_t* name) const { return factories_.CreateWindowByName(name); }

  SResProviderMgr& GetResProviderMgr() { return resources_; }
  // With a UI definition name ("uidef:xml_init") that definition is loaded
  // from the provider and merged into the global one.
  void AddResProvider(IResProvider* provider, const wchar_t* uidef = nullptr);
  void RemoveResProvider(IResProvider* provider) { resources_.RemoveResProvider(provider); }
  bool LoadXmlDocument(pugi::xml_document& doc, const wchar_t* resName) { return resources_.LoadXmlDocument(doc, resName); }
  bool LoadXmlDocument(pugi::xml_document& doc, const wchar_t* name, const wchar_t* type) {
    return resources_.LoadXmlDocument(doc, name, type);
  }
  // Loads the "_skin.sys.*" skins (resource "uidef:sys_skins" of the provider).
  bool LoadSystemNamedResource(IResProvider* provider);

  STranslatorMgr& GetTranslator() { return translator_; }
  // Texts go through this function when set (the program's own translator
  // manager), else through the kit's.
  using TranslateFn = std::function<SStringW(const SStringW& text, const SStringW& ctx)>;
  void SetTranslator(TranslateFn fn) { translateFn_ = std::move(fn); }
  static SStringW tr(const SStringW& text, const SStringW& ctx);

  // A system cursor by IDC_* id or name (kit_cursor.h).
  HCURSOR LoadCursor(const wchar_t* idOrName) const { return SOUI::LoadCursor(idOrName); }

  IWindowBackend* GetBackend() const { return backend_.get(); }
  void SetBackend(std::unique_ptr<IWindowBackend> backend);
  SMessageLoop* GetMsgLoop() { return &loop_; }
  // Runs the loop until the main window is destroyed (or Quit); the exit code.
  int Run(HWND mainWnd);
  void Quit(int exitCode = 0) { loop_.Quit(exitCode); }
  HWND GetMainWnd() const { return mainWnd_; }

  // Hooks for the test driver: a host was shown / destroyed.
  using HostHook = std::function<void(SHostWnd*)>;
  void SetHostShownHook(HostHook hook) { shownHook_ = std::move(hook); }
  void OnHostShown(SHostWnd* host);
  void OnHostDestroyed(HWND hwnd);

 private:
  SStringW hostClassName_;
  SObjectFactoryMgr factories_;
  SResProviderMgr resources_;
  STranslatorMgr translator_;
  std::unique_ptr<IWindowBackend> backend_;
  SMessageLoop loop_;
  HWND mainWnd_ = nullptr;
  HostHook shownHook_;
  TranslateFn translateFn_;
};

}  // namespace SOUI
