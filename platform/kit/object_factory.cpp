/*
 * Maps a lower-cased name and a kind to the factory that makes such objects. Lookups go through
 * Key, which lower-cases the name, and an unknown one gives null or an empty string. Created
 * objects are handed out as raw pointers, and the manager keeps no record of them.
 */
#include "platform/kit/object_factory.h"

#include "platform/kit/skin.h"
#include "platform/kit/swindow.h"

namespace SOUI {
namespace {
SObjectInfo Key(const wchar_t* name, int type) {
  SStringW n(name);
  n.MakeLower();
  return SObjectInfo{n, type};
}
}  // namespace

bool SObjectFactoryMgr::RegisterFactory(const SObjectFactory& factory, bool replace) {
  // The name is stored as the factory reports it, without Key, so it must already be lower-case or
  // lookups will miss it.
  SObjectInfo info = factory.GetObjectInfo();
  auto it = factories_.find(info);
  if (it != factories_.end() && !replace) return false;
  // The map owns the clone; a replaced factory is deleted here.
  factories_[info].reset(factory.Clone());
  return true;
}

bool SObjectFactoryMgr::UnregisterFactory(const SObjectInfo& info) {
  return factories_.erase(Key(info.name, info.type)) != 0;
}

bool SObjectFactoryMgr::HasFactory(const wchar_t* name, int type) const {
  return factories_.count(Key(name, type)) != 0;
}

SObject* SObjectFactoryMgr::CreateObject(const wchar_t* name, int type) const {
  auto it = factories_.find(Key(name, type));
  return it == factories_.end() ? nullptr : it->second->NewObject();
}

SStringW SObjectFactoryMgr::BaseClassOf(const wchar_t* name, int type) const {
  auto it = factories_.find(Key(name, type));
  return it == factories_.end() ? SStringW() : SStringW(it->second->BaseClassName());
}

SWindow* SObjectFactoryMgr::CreateWindowByName(const wchar_t* name) const {
  // The downcast relies on factories of kind Window making only SWindow objects; null stays null.
  return static_cast<SWindow*>(CreateObject(name, Window));
}

ISkinObj* SObjectFactoryMgr::CreateSkinByName(const wchar_t* name) const {
  return static_cast<ISkinObj*>(CreateObject(name, Skin));
}

}  // namespace SOUI
