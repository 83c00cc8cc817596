#pragma once
// The language packs on the window kit: the application core's translator
// manager is what the kit's texts go through, the packs are read through the
// kit's resource providers (and the core's own built-in ones while it loads),
// and the packs' font faces go to the kit's font pool.
#include <memory>
#include <vector>

#include "app/language_packs.h"

namespace SOUI {

class SApplication;

class CKitLanguageHost : public ILanguageHost {
 public:
  // Sets the application's translator to `mgr`; both must outlive the host.
  CKitLanguageHost(SApplication& app, ITranslatorMgr& mgr);
  ~CKitLanguageHost() override;
  CKitLanguageHost(const CKitLanguageHost&) = delete;
  CKitLanguageHost& operator=(const CKitLanguageHost&) = delete;

  ITranslatorMgr& GetTranslatorMgr() override { return m_mgr; }
  // The core's providers first (newest first), then the kit's.
  bool LoadXmlDocByName(pugi::xml_document& doc, const std::wstring& name, const std::wstring& type) override;
  void AddResProvider(std::shared_ptr<ILangResProvider> provider) override;
  void RemoveResProvider(const std::shared_ptr<ILangResProvider>& provider) override;
  void UpdateFonts() override;

 private:
  SApplication& m_app;
  ITranslatorMgr& m_mgr;
  std::vector<std::shared_ptr<ILangResProvider>> m_providers;
};

}  // namespace SOUI
