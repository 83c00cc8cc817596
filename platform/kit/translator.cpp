/*
 * Reads language packs from XML and answers text lookups from them. Load flattens one pack into a
 * list of context, source and target; the manager holds a reference to each installed pack and
 * asks them newest first until one has the text. Installing or removing a pack does not touch the
 * font mappings, so UpdateFonts has to be called afterwards.
 */
#include "platform/kit/translator.h"

#include "platform/kit/sfont.h"
#include "platform/kit/xml_util.h"

namespace SOUI {

bool STranslator::Load(pugi::xml_node language) {
  if (!language || !NameIs(language, "language")) return false;
  name_ = AttrW(language, "name");
  // Cleared only once the node has passed the check: a wrong node leaves the old content as it
  // was, and a second Load replaces the items instead of adding to them.
  items_.clear();
  fonts_.clear();
  for (auto font : ChildNoCase(language, "fonts").children())
    if (NameIs(font, "font")) fonts_.emplace_back(AttrW(font, "name"), AttrW(font, "face"));
  auto unescape = [](SStringW s) {
    s.Replace(L"\\n", L"\n");
    s.Replace(L"\\t", L"\t");
    return s;
  };
  // Both <item src="" dst=""/> and <message><source/><translation/></message>.
  auto addItems = [&](pugi::xml_node parent, const SStringW& ctx) {
    for (auto item : parent.children()) {
      if (NameIs(item, "item")) {
        items_.push_back(Item{ctx, unescape(AttrW(item, "src")), unescape(AttrW(item, "dst"))});
      } else if (NameIs(item, "message")) {
        items_.push_back(Item{ctx, unescape(Utf8ToW(item.child("source").text().get())),
                              unescape(Utf8ToW(item.child("translation").text().get()))});
      }
    }
  };
  // Items directly under the root get an empty context, which makes them the fallback in tr().
  addItems(language, SStringW());
  for (auto ctx : language.children()) {
    if (!NameIs(ctx, "context")) continue;
    SStringW name = AttrW(ctx, "name");
    addItems(ctx, name);
    for (auto str : ctx.children())
      if (NameIs(str, "string")) addItems(str, name);
  }
  return true;
}

// The first item with the exact context wins at once, even when a fallback was seen before it.
// *out is written only on success.
bool STranslator::tr(const SStringW& src, const SStringW& ctx, SStringW* out) const {
  const Item* fallback = nullptr;
  for (auto& item : items_) {
    if (item.src != src) continue;
    if (item.ctx == ctx) {
      *out = item.dst;
      return true;
    }
    if (item.ctx.IsEmpty() && !fallback) fallback = &item;
  }
  if (!fallback) return false;
  *out = fallback->dst;
  return true;
}

STranslatorMgr::~STranslatorMgr() { UninstallAll(); }

bool STranslatorMgr::CreateTranslator(STranslator** out) {
  if (!out) return false;
  *out = new STranslator;
  return true;
}

bool STranslatorMgr::InstallTranslator(STranslator* translator) {
  if (!translator) return false;
  translator->AddRef();
  // A pack installed twice is listed twice and holds two references; UninstallTranslator drops one
  // entry per call, the oldest of that name.
  installed_.push_back(translator);
  return true;
}

bool STranslatorMgr::UninstallTranslator(const wchar_t* name) {
  for (auto it = installed_.begin(); it != installed_.end(); ++it) {
    if ((*it)->name().CompareNoCase(name) == 0) {
      (*it)->Release();
      installed_.erase(it);
      return true;
    }
  }
  return false;
}

void STranslatorMgr::UninstallAll() {
  for (auto* t : installed_) t->Release();
  installed_.clear();
}

void STranslatorMgr::UpdateFonts() const {
  std::vector<std::pair<SStringW, SStringW>> all;
  for (auto it = installed_.rbegin(); it != installed_.rend(); ++it)
    for (auto& f : (*it)->fonts()) all.push_back(f);
  SFontDesc::SetFaceMappings(all);
}

SStringW STranslatorMgr::tr(const SStringW& src, const SStringW& ctx) const {
  if (src.IsEmpty()) return src;
  SStringW out;
  for (auto it = installed_.rbegin(); it != installed_.rend(); ++it) {
    if (!language_.IsEmpty() && (*it)->name().CompareNoCase(language_) != 0) continue;
    // Each pack settles its own fallback first, so a newer pack's item without a context beats an
    // older pack's exact match.
    if ((*it)->tr(src, ctx, &out)) return out;
  }
  return src;
}

}  // namespace SOUI
