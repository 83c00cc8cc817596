#include "platform/kit/translator.h"

#include "platform/kit/xml_util.h"

namespace SOUI {

bool ITranslator::Load(pugi::xml_node language) {
  if (!language || !NameIs(language, "language")) return false;
  name_ = AttrW(language, "name");
  items_.clear();
  auto addItems = [this](pugi::xml_node parent, const SStringW& ctx) {
    for (auto item : parent.children()) {
      if (NameIs(item, "item")) items_.push_back(Item{ctx, AttrW(item, "src"), AttrW(item, "dst")});
    }
  };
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

bool ITranslator::tr(const SStringW& src, const SStringW& ctx, SStringW* out) const {
  for (const Item* fallback = nullptr; ;) {
    for (auto& item : items_) {
      if (item.src != src) continue;
      if (item.ctx == ctx) {
        *out = item.dst;
        return true;
      }
      if (item.ctx.IsEmpty() && !fallback) fallback = &item;
    }
    if (fallback) {
      *out = fallback->dst;
      return true;
    }
    return false;
  }
}

STranslatorMgr::~STranslatorMgr() { UninstallAll(); }

bool STranslatorMgr::CreateTranslator(ITranslator** out) {
  if (!out) return false;
  *out = new ITranslator;
  return true;
}

bool STranslatorMgr::InstallTranslator(ITranslator* translator) {
  if (!translator) return false;
  translator->AddRef();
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

SStringW STranslatorMgr::tr(const SStringW& src, const SStringW& ctx) const {
  if (src.IsEmpty()) return src;
  SStringW out;
  for (auto it = installed_.rbegin(); it != installed_.rend(); ++it) {
    if (!language_.IsEmpty() && (*it)->name().CompareNoCase(language_) != 0) continue;
    if ((*it)->tr(src, ctx, &out)) return out;
  }
  return src;
}

}  // namespace SOUI
