#pragma once
// Installs the English language packs into the translator at start-up.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/translator.h"

namespace pugi {
class xml_document;
}

// A source of resources by type and name (compared case-insensitively), for
// the language packs; the window kit's providers are SOUI::IResProvider.
class ILangResProvider {
 public:
  virtual ~ILangResProvider() = default;
  virtual std::optional<std::span<const std::byte>> GetRawBuffer(const std::wstring& type,
                                                                 const std::wstring& name) = 0;
};

// What the packs are loaded through: the window kit's application object.
class ILanguageHost {
 public:
  virtual ~ILanguageHost() = default;
  virtual ITranslatorMgr& GetTranslatorMgr() = 0;
  // Parses the XML resource (name, type) of the installed providers, the
  // latest added first.
  virtual bool LoadXmlDocByName(pugi::xml_document& doc, const std::wstring& name,
                                const std::wstring& type) = 0;
  virtual void AddResProvider(std::shared_ptr<ILangResProvider> provider) = 0;
  virtual void RemoveResProvider(const std::shared_ptr<ILangResProvider>& provider) = 0;
  // Lets the font pool take the installed packs' font mappings.
  virtual void UpdateFonts() = 0;
};

// A provider over the program's own built-in resources.
std::shared_ptr<ILangResProvider> CreateTranslatorResProvider();

// The host of the application core while the kit provides none: the
// process-wide translator manager, a list of providers (none at first) and the
// current font mappings.
class CAppLanguageHost : public ILanguageHost {
 public:
  explicit CAppLanguageHost(ITranslatorMgr& mgr) : m_mgr(mgr) {}
  ITranslatorMgr& GetTranslatorMgr() override { return m_mgr; }
  bool LoadXmlDocByName(pugi::xml_document& doc, const std::wstring& name,
                        const std::wstring& type) override;
  void AddResProvider(std::shared_ptr<ILangResProvider> provider) override;
  void RemoveResProvider(const std::shared_ptr<ILangResProvider>& provider) override;
  void UpdateFonts() override;

  size_t ProviderCount() const { return m_providers.size(); }
  const std::vector<CFontMapping>& Fonts() const { return m_fonts; }

 private:
  ITranslatorMgr& m_mgr;
  std::vector<std::shared_ptr<ILangResProvider>> m_providers;
  std::vector<CFontMapping> m_fonts;
};

// Loads the main pack (its language becomes the current one) and, through a
// temporary provider over the built-in resources, the global pack. True when
// both loaded; a pack that did not load leaves its texts untranslated.
bool LoadLanguagePacks(ILanguageHost& host, const std::wstring& mainName,
                       const std::wstring& mainType, const std::wstring& globalName,
                       const std::wstring& globalType);
// The same on the application core's own host, whose providers hold the
// built-in resources: LoadLanguagePacks(L"en", L"lang", L"en", L"LANGGLOBAL").
bool LoadLanguagePacks(const std::wstring& mainName, const std::wstring& mainType,
                       const std::wstring& globalName, const std::wstring& globalType);
