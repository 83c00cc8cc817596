/*
 * Merges the global skins, styles, colours and theme classes from XML resources into the kit's
 * pools. CGlobalUiDefLoader makes one CUiDefLoader per kind and keeps them, so their providers
 * stay registered as long as it lives. The SApplication singleton must exist first, or loading
 * fails.
 */
#include "ui/controls/global_ui_defs.h"

#include <cstring>

#include <pugixml.hpp>

#include "platform/kit/named_values.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/ui_def.h"
#include "ui/controls/theme_style.h"

namespace SOUI {

CUiDefLoader::~CUiDefLoader() {
  // Unregistered before the reference is dropped, so the application is not left holding a
  // provider that may be gone. If the application went first, only the reference is released.
  if (!m_provider) return;
  if (SApplication* app = SApplication::getSingletonPtr()) app->RemoveResProvider(m_provider);
  m_provider->Release();
}

bool CUiDefLoader::Load(const SStringW& resName) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return false;
  // A null from the factory is not remembered, so the next load asks again.
  if (!m_provider && m_makeProvider && (m_provider = m_makeProvider())) app->AddResProvider(m_provider);
  const int colon = resName.Find(L':');
  // Both sides of the colon must be non-empty: ":global_skin" and "UIDEFGLOBAL:" are refused.
  if (colon <= 0 || colon + 1 >= resName.GetLength()) return false;
  pugi::xml_document doc;
  if (!app->LoadXmlDocument(doc, resName)) return false;
  pugi::xml_node root = doc.document_element();
  SUiDef& def = SUiDef::getSingleton();
  switch (m_kind) {
    case UiDefKind::Style: def.GetStylePool()->Init(root.child("style")); break;
    case UiDefKind::ThemeStyle:
      // The resource is the <themeStyle> element itself, or holds one.
      ApplyThemeStyle(std::strcmp(root.name(), "themeStyle") == 0 ? root : root.child("themeStyle"), nullptr);
      break;
    case UiDefKind::Skin: def.GetSkinPool()->LoadSkins(root.child("skin")); break;
    case UiDefKind::Color: SNamedColor::Init(root.child("color")); break;
    case UiDefKind::String: SNamedString::Init(root.child("string")); break;
  }
  return true;
}

bool CGlobalUiDefLoader::Load(const UiDefProviderFactory& makeProvider) {
  m_skin = std::make_shared<CUiDefLoader>(UiDefKind::Skin, makeProvider);
  m_style = std::make_shared<CUiDefLoader>(UiDefKind::Style, makeProvider);
  m_color = std::make_shared<CUiDefLoader>(UiDefKind::Color, makeProvider);
  m_themeStyle = std::make_shared<CUiDefLoader>(UiDefKind::ThemeStyle, makeProvider);
  bool ok = m_skin->Load(L"UIDEFGLOBAL:global_skin");
  // Load stands left of && so that it still runs after an earlier failure.
  ok = m_style->Load(L"UIDEFGLOBAL:global_style") && ok;
  ok = m_color->Load(L"UIDEFGLOBAL:global_color") && ok;
  ok = m_themeStyle->Load(L"UIDEFGLOBAL:global_theme_style") && ok;
  return ok;
}

}  // namespace SOUI
