/*
 * Gives the effect list value semantics: a copy makes its own argument objects through Append, a
 * move hands them over, and Clear destroys them before the items go.
 */
#include "convert/convert_params.h"

#include <algorithm>
#include <utility>

MCEffectList::MCEffectList(const MCEffectList& other) {
  for (const MCEffectItem& item : other.items_) Append(item.type, item.args);
}

MCEffectList& MCEffectList::operator=(const MCEffectList& other) {
  if (this == &other) return *this;
  // The copy is complete before the swap, so a throw while copying leaves this list unchanged; the
  // old items go with the temporary.
  MCEffectList copy(other);
  std::swap(items_, copy.items_);
  return *this;
}

MCEffectList::MCEffectList(MCEffectList&& other) noexcept : items_(std::move(other.items_)) {
  other.items_.clear();
}

MCEffectList& MCEffectList::operator=(MCEffectList&& other) noexcept {
  if (this != &other) {
    Clear();
    items_ = std::move(other.items_);
    // The arguments now belong to this list; items left in the source would be destroyed twice.
    other.items_.clear();
  }
  return *this;
}

MCEffectList::~MCEffectList() { Clear(); }

void MCEffectList::Append(int type, const IAEArg* args) {
  MCEffectItem item;
  item.type = type;
  // The caller keeps its own arguments, and null adds an item without copying any.
  if (args) {
    item.args = QAE::__gnrArg();
    item.args->CopyFrom(args);
  }
  items_.push_back(item);
}

void MCEffectList::Clear() {
  DestroyMCEffectItems(items_.data(), items_.data() + items_.size());
  items_.clear();
}

bool MCEffectList::HasType(int type) const {
  return std::any_of(items_.begin(), items_.end(),
                     [type](const MCEffectItem& item) { return item.type == type; });
}
