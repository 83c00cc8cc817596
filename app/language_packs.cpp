/*
 * Finds translation packs as XML resources, parses them and installs them in the translator
 * manager. The main pack is looked up through the providers the host already has; the global pack
 * is looked up while one more built-in provider is on the list. The overload without a host runs
 * the same steps on a host of its own that is built once.
 */
#include "app/language_packs.h"

#include <pugixml.hpp>

#include <algorithm>

#include "app/builtin_resources.h"
#include "foundation/embedded_resources.h"
#include "platform/os/debug_output.h"

namespace {

class CBuiltinResProvider : public ILangResProvider {
 public:
  std::optional<std::span<const std::byte>> GetRawBuffer(const std::wstring& type,
                                                         const std::wstring& name) override {
    return FindEmbeddedResource(type, name);
  }
};

// Steps 1-2 and 4 of the loading: a translator from the document's
// <language> element, installed.
std::shared_ptr<ITranslator> LoadPack(ILanguageHost& host, const std::wstring& name,
                                      const std::wstring& type) {
  pugi::xml_document doc;
  if (!host.LoadXmlDocByName(doc, name, type)) {
    OutputDebugStringW((L"language pack " + type + L":" + name + L" not found or broken\n").c_str());
    return nullptr;
  }
  std::shared_ptr<ITranslator> translator = host.GetTranslatorMgr().CreateTranslator();
  // The translator is only handed back here; LoadLanguagePacks does the installing, so a null
  // result leaves the manager's installed packs as they were.
  if (!translator || !translator->Load(doc.document_element())) return nullptr;
  return translator;
}

}  // namespace

std::shared_ptr<ILangResProvider> CreateTranslatorResProvider() {
  // Registration comes before the provider is handed out, since its lookups go straight to the
  // embedded resources.
  RegisterBuiltinResources();
  return std::make_shared<CBuiltinResProvider>();
}

bool CAppLanguageHost::LoadXmlDocByName(pugi::xml_document& doc, const std::wstring& name,
                                        const std::wstring& type) {
  for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it) {
    const auto bytes = (*it)->GetRawBuffer(type, name);
    if (!bytes) continue;
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default, pugi::encoding_utf8);
    // The first provider that has the resource decides: if its document is broken or has no root
    // element, older providers are not asked.
    return result && doc.document_element();
  }
  return false;
}

void CAppLanguageHost::AddResProvider(std::shared_ptr<ILangResProvider> provider) {
  if (provider) m_providers.push_back(std::move(provider));
}

void CAppLanguageHost::RemoveResProvider(const std::shared_ptr<ILangResProvider>& provider) {
  // Matches by pointer and erases one entry; a provider that was never added is ignored.
  const auto it = std::find(m_providers.begin(), m_providers.end(), provider);
  if (it != m_providers.end()) m_providers.erase(it);
}

// The list is a copy, so packs installed later show in Fonts() only after another call.
void CAppLanguageHost::UpdateFonts() { m_fonts = m_mgr.GetFonts(); }

bool LoadLanguagePacks(ILanguageHost& host, const std::wstring& mainName,
                       const std::wstring& mainType, const std::wstring& globalName,
                       const std::wstring& globalType) {
  ITranslatorMgr& mgr = host.GetTranslatorMgr();
  const std::shared_ptr<ITranslator> main = LoadPack(host, mainName, mainType);
  if (main) {
    mgr.SetLanguage(main->name());
    mgr.InstallTranslator(main);
  }

  const std::shared_ptr<ILangResProvider> provider = CreateTranslatorResProvider();
  host.AddResProvider(provider);
  const std::shared_ptr<ITranslator> global = LoadPack(host, globalName, globalType);
  if (global) mgr.InstallTranslator(global);  // the language stays
  // Runs after both installs so the font copy covers both packs, and also when one failed to load.
  host.UpdateFonts();
  host.RemoveResProvider(provider);
  return main != nullptr && global != nullptr;
}

bool LoadLanguagePacks(const std::wstring& mainName, const std::wstring& mainType,
                       const std::wstring& globalName, const std::wstring& globalType) {
  // Built on the first call and reused afterwards. Its permanent provider serves the main pack;
  // the list grows to two for the global pack and is back to one on return.
  static CAppLanguageHost host = [] {
    CAppLanguageHost h(GetAppTranslatorMgr());
    h.AddResProvider(CreateTranslatorResProvider());
    return h;
  }();
  return LoadLanguagePacks(host, mainName, mainType, globalName, globalType);
}
