/*
 * Hooks the translator manager into the window kit: the application's texts go through its tr(),
 * language XML comes from the added providers or else the kit, and the manager's font faces
 * replace SFontDesc's mappings.
 */
#include "ui/shell/startup_language.h"

#include <algorithm>
#include <string>

#include <pugixml.hpp>

#include "platform/kit/sapplication.h"
#include "platform/kit/sfont.h"

namespace SOUI {

CKitLanguageHost::CKitLanguageHost(SApplication& app, ITranslatorMgr& mgr) : m_app(app), m_mgr(mgr) {
  m_app.SetTranslator([&mgr](const SStringW& text, const SStringW& ctx) {
    return SStringW(mgr.tr(std::wstring(text.c_str()), std::wstring(ctx.c_str())).c_str());
  });
}

// Takes out the lambda set by the constructor, which refers to the manager by reference.
CKitLanguageHost::~CKitLanguageHost() { m_app.SetTranslator(nullptr); }

bool CKitLanguageHost::LoadXmlDocByName(pugi::xml_document& doc, const std::wstring& name, const std::wstring& type) {
  // Walks backwards so that a provider added later wins. The first one that has the name decides:
  // if its bytes do not parse, the answer is false and no older provider is asked.
  for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it) {
    const auto bytes = (*it)->GetRawBuffer(type, name);
    if (!bytes) continue;
    return doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default, pugi::encoding_utf8) &&
           doc.document_element();
  }
  return m_app.LoadXmlDocument(doc, name.c_str(), type.c_str()) && doc.document_element();
}

void CKitLanguageHost::AddResProvider(std::shared_ptr<ILangResProvider> provider) {
  if (provider) m_providers.push_back(std::move(provider));
}

void CKitLanguageHost::RemoveResProvider(const std::shared_ptr<ILangResProvider>& provider) {
  m_providers.erase(std::remove(m_providers.begin(), m_providers.end(), provider), m_providers.end());
}

void CKitLanguageHost::UpdateFonts() {
  std::vector<std::pair<SStringW, SStringW>> faces;
  for (const CFontMapping& f : m_mgr.GetFonts()) faces.emplace_back(f.name.c_str(), f.face.c_str());
  SFontDesc::SetFaceMappings(faces);
}

}  // namespace SOUI
