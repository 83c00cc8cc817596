/*
 * Fills the UI definition from XML and answers lookups in it. SUiDef::Init sends each child of the
 * root to the pool or table for its tag, and later calls merge into what is there. Skins are
 * reference-counted objects, while style classes and default attributes are XML nodes copied into
 * a document their pool owns, with an index by name. Style lookups walk a process-wide stack of
 * pools before the global one. Nothing here takes a lock.
 */
#include "platform/kit/ui_def.h"

#include <algorithm>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/named_values.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/sfont.h"
#include "platform/kit/xml_util.h"
#include "platform/os/debug_output.h"

namespace SOUI {

SSkinPool::~SSkinPool() { RemoveAll(); }

int SSkinPool::LoadSkins(pugi::xml_node node) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return 0;
  int n = 0;
  for (auto child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    ISkinObj* skin = app->GetObjectFactoryMgr().CreateSkinByName(Utf8ToW(child.name()));
    if (!skin) {
      OutputDebugStringW((L"kit: unknown skin class " + Utf8ToW(child.name()) + L"\n").c_str());
      continue;
    }
    // Has to come before AddSkin, which files the skin under the name and scale it reports.
    skin->InitFromXml(child);
    if (skin->GetName().IsEmpty() || !AddSkin(skin)) {
      skin->Release();
      continue;
    }
    // Gives up the reference from creation; the pool now holds the one AddSkin took.
    skin->Release();
    ++n;
  }
  return n;
}

bool SSkinPool::AddSkin(ISkinObj* skin) {
  if (!skin || skin->GetName().IsEmpty()) return false;
  SStringW name = skin->GetName();
  name.MakeLower();
  // A new definition replaces the one of its scale and every copy made
  // from the old ones; definitions for other scales stay.
  for (auto it = skins_.begin(); it != skins_.end();) {
    // With 100 and 200 defined and a copy at 150, a new 200 removes the old 200 and the copy but
    // keeps 100. The copy goes because it may have been made from the definition being replaced.
    if (it->first.first == name && (it->first.second == skin->GetScale() || copies_.count(it->first))) {
      // The key is read from the map entry, so this must happen before the entry is erased.
      copies_.erase(it->first);
      it->second->Release();
      it = skins_.erase(it);
    } else {
      ++it;
    }
  }
  skin->AddRef();
  skins_[{name, skin->GetScale()}] = skin;
  return true;
}

void SSkinPool::RemoveAll() {
  for (auto& [key, skin] : skins_) skin->Release();
  skins_.clear();
  copies_.clear();
}

ISkinObj* SSkinPool::GetSkin(const wchar_t* name, int scale) {
  SStringW key(name);
  key.MakeLower();
  auto it = skins_.find({key, scale});
  if (it != skins_.end()) return it->second;
  // Make the copy for this scale from the scale-100 one (or any).
  ISkinObj* base = nullptr;
  // The map is ordered by name, then scale, so without a 100 entry the lowest scale present is the
  // base: with only 150 and 200 defined, a first request for 125 scales the 150 one.
  for (auto& [k, skin] : skins_)
    if (k.first == key && (!base || k.second == 100)) base = skin;
  if (!base) return nullptr;
  ISkinObj* scaled = base->Scale(scale);
  // A skin that cannot be scaled is handed out as it is and not recorded, so the next request for
  // this scale tries again.
  if (!scaled) return base;
  skins_[{key, scale}] = scaled;
  copies_.insert({key, scale});
  return scaled;
}

int SStylePool::Init(pugi::xml_node styleNode) {
  int n = 0;
  for (auto c : styleNode.children())
    if (c.type() == pugi::node_element && AddStyle(c)) ++n;
  return n;
}

// Several style blocks of the same theme add up. A theme that is not there gives 0, unlike the -1
// for an empty node.
int SStylePool::InitFromThemeStyle(pugi::xml_node themeStyle, const wchar_t* theme) {
  if (!themeStyle || !themeStyle.first_child()) return -1;
  int n = 0;
  for (auto style : themeStyle.children()) {
    if (NameIs(style, "style") && AttrW(style, "theme").CompareNoCase(theme) == 0) n += Init(style);
  }
  return n;
}

bool SStylePool::AddStyle(pugi::xml_node classNode) {
  SStringW name = AttrW(classNode, "name");
  if (name.IsEmpty()) return false;
  if (!doc_.document_element()) doc_.append_child("styles");
  // Copied because the caller's document may be short-lived, as the one SUiDef::Init loads for a
  // src is. A class defined again only moves the index to the new copy; the old node stays in the
  // document until Clear.
  pugi::xml_node copy = doc_.document_element().append_copy(classNode);
  index_[name] = copy;
  return true;
}

pugi::xml_node SStylePool::GetStyle(const wchar_t* name) const {
  auto it = index_.find(name);
  return it == index_.end() ? pugi::xml_node() : it->second;
}

void SStylePool::Clear() {
  // The indexed nodes point into the document, so the index must not outlive its content.
  index_.clear();
  doc_.reset();
}

namespace {
std::vector<SStylePool*>& PoolStack() {
  static std::vector<SStylePool*> s;
  return s;
}
}  // namespace

void SStylePoolMgr::PushStylePool(SStylePool* pool) {
  if (!pool) return;
  pool->AddRef();
  PoolStack().push_back(pool);
}

// Removes the topmost entry of this pool, wherever it sits in the stack. The returned pointer
// carries no reference, so use it only while holding one of your own.
SStylePool* SStylePoolMgr::PopStylePool(SStylePool* pool) {
  auto& s = PoolStack();
  auto it = std::find(s.rbegin(), s.rend(), pool);
  if (it == s.rend()) return nullptr;
  // base() of a reverse iterator points one past its element; stepping on first gives the forward
  // iterator to the element itself.
  s.erase(std::next(it).base());
  pool->Release();
  return pool;
}

pugi::xml_node SStylePoolMgr::GetStyle(const wchar_t* name) {
  auto& s = PoolStack();
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    pugi::xml_node n = (*it)->GetStyle(name);
    if (n) return n;
  }
  return SUiDef::getSingleton().GetStylePool()->GetStyle(name);
}

int SObjDefAttr::Init(pugi::xml_node node) {
  if (!doc_.document_element()) doc_.append_child("objattr");
  int n = 0;
  for (auto c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    // A repeated tag replaces the earlier defaults as a whole; attributes are not merged.
    index_[Utf8ToW(c.name())] = doc_.document_element().append_copy(c);
    ++n;
  }
  return n;
}

pugi::xml_node SObjDefAttr::GetDefAttribute(const wchar_t* className) const {
  auto it = index_.find(className);
  return it == index_.end() ? pugi::xml_node() : it->second;
}

void SObjDefAttr::Clear() {
  index_.clear();
  doc_.reset();
}

SUiDef::SUiDef() {
  skinPool_.Attach(new SSkinPool);
  stylePool_.Attach(new SStylePool);
}

SUiDef& SUiDef::getSingleton() {
  // Allocated once and never deleted, so it can still be used while other static objects are
  // destroyed at exit.
  static SUiDef* def = new SUiDef;
  return *def;
}

bool SUiDef::Init(pugi::xml_node uidef) {
  if (!uidef) return false;
  SApplication* app = SApplication::getSingletonPtr();
  // A missing or unknown unit keeps the default set before.
  SStringW unit = AttrW(uidef, "unit");
  if (unit.EqualsNoCase(L"dp")) attr::SetDefaultUnit(LayoutUnit::dp);
  else if (unit.EqualsNoCase(L"px")) attr::SetDefaultUnit(LayoutUnit::px);
  for (auto child : uidef.children()) {
    if (child.type() != pugi::node_element) continue;
    // Lives for one pass of the loop only, so whatever is kept from an external file has to be
    // copied out of it.
    pugi::xml_document ext;
    pugi::xml_node node = child;
    SStringW src = AttrW(child, "src");
    // When the resource cannot be loaded, the child's own content is used. The branches below go
    // by the child's tag, not by that of the loaded root.
    if (!src.IsEmpty() && app && app->GetResProviderMgr().LoadXmlDocument(ext, src)) node = ext.document_element();
    if (NameIs(child, "font")) {
      // Starts from the current default, so a font entry with only a size keeps the face, and a
      // size that is zero, negative or unreadable keeps the size.
      SFontDesc f = SFontDesc::Default();
      SStringW face = AttrW(node, "face");
      int size;
      if (!face.IsEmpty()) f.face = face;
      if (attr::ParseInt(AttrW(node, "size"), &size) && size > 0) f.size = size;
      SFontDesc::SetDefault(f);
    } else if (NameIs(child, "skin")) {
      skinPool_->LoadSkins(node);
    } else if (NameIs(child, "style")) {
      stylePool_->Init(node);
    } else if (NameIs(child, "objattr")) {
      objDefAttr_.Init(node);
    } else if (NameIs(child, "color")) {
      SNamedColor::Init(node);
    } else if (NameIs(child, "string")) {
      SNamedString::Init(node);
    }
  }
  return true;
}

// Empties the pools but keeps the pool objects, so pointers from GetSkinPool and GetStylePool stay
// valid. Skins lose the pool's reference here.
void SUiDef::Clear() {
  skinPool_->RemoveAll();
  stylePool_->Clear();
  objDefAttr_.Clear();
  SNamedColor::Clear();
  SNamedString::Clear();
  attr::SetDefaultUnit(LayoutUnit::px);
}

ISkinObj* SUiDef::GetSkin(const wchar_t* name, int scale) { return skinPool_->GetSkin(name, scale); }

ISkinObj* GETSKIN(const wchar_t* name, int scale) {
  if (!name || !*name) return nullptr;
  return SUiDef::getSingleton().GetSkin(name, scale);
}

}  // namespace SOUI
