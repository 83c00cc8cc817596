/*
 * Keeps the process-wide application pointer and runs start-up, resource loading, the message loop
 * and shutdown around it. The constructor publishes the pointer before it registers the default
 * classes, and the static tr falls back to the untranslated text when no application exists. Run
 * remembers the main window, and OnHostDestroyed compares against it to end the loop.
 */
#include "platform/kit/sapplication.h"

#include <algorithm>

#include "platform/kit/shostwnd.h"
#include "platform/kit/ui_def.h"
#include "platform/os/debug_output.h"

namespace SOUI {
namespace {
SApplication* g_app = nullptr;
}

SApplication::SApplication(const wchar_t* hostClassName, const SObjectDefaultRegister& reg,
                           std::unique_ptr<IWindowBackend> backend)
    : hostClassName_(hostClassName ? hostClassName : L"SOUIHOST"),
      backend_(backend ? std::move(backend) : std::make_unique<OffscreenBackend>()) {
  SetUiThread();
  g_app = this;
  reg.RegisterWindows(factories_);
  reg.RegisterSkins(factories_);
}

SApplication::~SApplication() {
  // A window may take others with it (its tool tips): each one still open.
  for (SHostWnd* h : SHostWnd::AllHosts()) {
    // The list is read afresh on each pass, and h is only compared, not dereferenced, until it is
    // found there.
    const auto open = SHostWnd::AllHosts();
    if (std::find(open.begin(), open.end(), h) != open.end()) h->DestroyWindow();
  }
  SUiDef::getSingleton().Clear();
  resources_.RemoveAll();
  translator_.UninstallAll();
  if (g_app == this) g_app = nullptr;
}

SApplication* SApplication::getSingletonPtr() { return g_app; }

void SApplication::AddResProvider(IResProvider* provider, const wchar_t* uidef) {
  resources_.AddResProvider(provider);
  if (!uidef || !*uidef) return;
  pugi::xml_document doc;
  if (resources_.LoadXmlDocument(doc, uidef)) SUiDef::getSingleton().Init(doc.document_element());
}

bool SApplication::LoadSystemNamedResource(IResProvider* provider) {
  // A manager holding just this provider, so the definition cannot come from another one already
  // added.
  SResProviderMgr one;
  one.AddResProvider(provider);
  pugi::xml_document doc;
  if (!one.LoadXmlDocument(doc, L"uidef:sys_skins")) return false;
  // The skins' images come from the same provider.
  resources_.AddResProvider(provider);
  bool ok = SUiDef::getSingleton().Init(doc.document_element());
  resources_.RemoveResProvider(provider);
  return ok;
}

SStringW SApplication::tr(const SStringW& text, const SStringW& ctx) {
  if (!g_app) return text;
  return g_app->translateFn_ ? g_app->translateFn_(text, ctx) : g_app->translator_.tr(text, ctx);
}

void SApplication::SetBackend(std::unique_ptr<IWindowBackend> backend) {
  // A null back-end is ignored, so the one in use stays.
  if (backend) backend_ = std::move(backend);
}

int SApplication::Run(HWND mainWnd) {
  mainWnd_ = mainWnd;
  if (mainWnd && !IsWindow(mainWnd)) return -1;
  int code = loop_.Run();
  mainWnd_ = nullptr;
  return code;
}

void SApplication::OnHostShown(SHostWnd* host) {
  if (shownHook_) shownHook_(host);
}

void SApplication::OnHostDestroyed(HWND hwnd) {
  // Without a main window mainWnd_ is null; the first test keeps a null handle from matching it
  // and ending the loop.
  if (hwnd && hwnd == mainWnd_) loop_.Quit(0);
}

}  // namespace SOUI
