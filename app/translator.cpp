/*
 * Looks up the program's texts in language packs read from XML. A pack is parsed into a
 * CTranslator, which keeps one map of texts per context; CTranslatorMgr holds the packs of the
 * current language and asks them in the order they were installed. TrText goes through the manager
 * that is set at the moment of the call. SetLanguage has to come before InstallTranslator, which
 * refuses a pack whose name differs from the current language. Lookups share the manager's lock,
 * while installing a pack or changing the language takes it alone.
 */
#include "app/translator.h"

#include <pugixml.hpp>

#include <atomic>
#include <cctype>
#include <mutex>

#include "foundation/text_codec.h"

namespace {

std::wstring Text(const char* utf8) { return Utf8ToUnicodeStr(utf8 ? utf8 : ""); }

// "\n", "\t" and "\\" as the packs write them.
std::wstring Unescape(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both characters of an escape are consumed together, so an escaped backslash followed by "n"
    // gives a backslash and an "n", not a line break. A backslash before another character, or at
    // the very end, stays as it is.
    if (text[i] == L'\\' && i + 1 < text.size()) {
      const wchar_t next = text[i + 1];
      if (next == L'n' || next == L't' || next == L'\\') {
        out += next == L'n' ? L'\n' : next == L't' ? L'\t' : L'\\';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Element names compare case-insensitively, as in the kit's XML.
bool NameIs(const pugi::xml_node& node, const char* name) {
  const char* n = node.name();
  for (; *n && *name; ++n, ++name) {
    if (std::tolower(static_cast<unsigned char>(*n)) != std::tolower(static_cast<unsigned char>(*name))) {
      return false;
    }
  }
  // Both names must end at the same place, or "font" would also match "fonts".
  return *n == 0 && *name == 0;
}

pugi::xml_node Child(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node child : node.children()) {
    if (NameIs(child, name)) return child;
  }
  return {};
}

std::atomic<ITranslatorMgr*> g_appMgr{nullptr};

}  // namespace

// The element is checked before anything is changed, so a refused one leaves the translator as it
// was; an accepted one replaces the earlier content.
bool CTranslator::Load(const pugi::xml_node& language) {
  if (!language || !NameIs(language, "language")) return false;
  m_name = Text(language.attribute("name").value());
  m_guid = Text(language.attribute("guid").value());
  m_fonts.clear();
  m_contexts.clear();
  for (pugi::xml_node child : language.children()) {
    if (NameIs(child, "fonts")) {
      for (pugi::xml_node font : child.children()) {
        if (!NameIs(font, "font")) continue;
        m_fonts.push_back({Text(font.attribute("name").value()), Text(font.attribute("face").value())});
      }
    } else if (NameIs(child, "context")) {
      // Elements with the same context name are merged into one map. A context without a name
      // lands under the empty key, which tr uses as its fallback.
      auto& messages = m_contexts[Text(child.attribute("name").value())];
      for (pugi::xml_node message : child.children()) {
        if (!NameIs(message, "message")) continue;
        const std::wstring source = Unescape(Text(Child(message, "source").child_value()));
        if (source.empty()) continue;
        // A source repeated within a context keeps its last translation.
        messages[source] = Unescape(Text(Child(message, "translation").child_value()));
      }
    }
  }
  return true;
}

std::optional<std::wstring> CTranslator::tr(const std::wstring& source,
                                            const std::wstring& context) const {
  auto find = [&](const std::wstring& name) -> std::optional<std::wstring> {
    const auto ctx = m_contexts.find(name);
    if (ctx == m_contexts.end()) return std::nullopt;
    const auto it = ctx->second.find(source);
    // An empty translation counts as not found, so an untranslated message falls through to the
    // unnamed context, then to the next pack, and in the end to the source text.
    if (it == ctx->second.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
  if (auto found = find(context)) return found;
  if (!context.empty()) return find(L"");
  return std::nullopt;
}

std::shared_ptr<ITranslator> CTranslatorMgr::CreateTranslator() {
  return std::make_shared<CTranslator>();
}

void CTranslatorMgr::SetLanguage(const std::wstring& name) {
  std::unique_lock lock(m_mutex);
  // Setting the current language again keeps its installed packs.
  if (name == m_language) return;
  m_language = name;
  m_translators.clear();
}

std::wstring CTranslatorMgr::GetLanguage() const {
  std::shared_lock lock(m_mutex);
  return m_language;
}

bool CTranslatorMgr::InstallTranslator(std::shared_ptr<ITranslator> translator) {
  if (!translator) return false;
  std::unique_lock lock(m_mutex);
  if (translator->name() != m_language) return false;
  for (const auto& installed : m_translators) {
    // Packs without a guid cannot be told apart, so they are not treated as duplicates.
    if (!installed->guid().empty() && installed->guid() == translator->guid()) return false;
  }
  m_translators.push_back(std::move(translator));
  return true;
}

std::wstring CTranslatorMgr::tr(const std::wstring& source, const std::wstring& context) const {
  std::shared_lock lock(m_mutex);
  for (const auto& translator : m_translators) {
    if (auto text = translator->tr(source, context)) return *text;
  }
  return source;
}

std::vector<CFontMapping> CTranslatorMgr::GetFonts() const {
  std::shared_lock lock(m_mutex);
  std::vector<CFontMapping> fonts;
  // Runs against the install order, unlike tr, where the earliest pack wins.
  for (auto it = m_translators.rbegin(); it != m_translators.rend(); ++it) {
    for (CFontMapping& font : (*it)->fonts()) fonts.push_back(std::move(font));
  }
  return fonts;
}

ITranslatorMgr& GetAppTranslatorMgr() {
  static CTranslatorMgr processWide;
  ITranslatorMgr* set = g_appMgr.load();
  return set ? *set : processWide;
}

void SetAppTranslatorMgr(ITranslatorMgr* mgr) { g_appMgr.store(mgr); }

std::wstring TrText(const std::wstring& source) { return GetAppTranslatorMgr().tr(source, L"text"); }
