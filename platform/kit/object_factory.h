#pragma once
// Factories that make kit objects from their XML tag names. Names are stored
// lower-cased and looked up without regard to case.
#include <map>
#include <memory>

#include "platform/kit/sobject.h"

namespace SOUI {

class SWindow;
class ISkinObj;

struct SObjectInfo {
  SStringW name;  // lower-cased XML name
  int type = Undef;  // Window or Skin
  bool operator<(const SObjectInfo& o) const {
    return type != o.type ? type < o.type : name.compare(o.name) < 0;
  }
};

class SObjectFactory {
 public:
  virtual ~SObjectFactory() = default;
  virtual SObject* NewObject() const = 0;
  virtual const wchar_t* BaseClassName() const = 0;
  virtual SObjectInfo GetObjectInfo() const = 0;
  virtual SObjectFactory* Clone() const = 0;
};

template <class T>
class TplSObjectFactory : public SObjectFactory {
 public:
  SObject* NewObject() const override { return new T; }
  const wchar_t* BaseClassName() const override { return T::__baseCls::GetClassName(); }
  SObjectInfo GetObjectInfo() const override {
    SStringW name(T::GetClassName());
    name.MakeLower();
    return SObjectInfo{name, T::GetClassType()};
  }
  SObjectFactory* Clone() const override { return new TplSObjectFactory<T>(); }
};

class SObjectFactoryMgr {
 public:
  // Keeps a copy of the factory; an existing one of the same name and kind
  // stays unless `replace`.
  bool RegisterFactory(const SObjectFactory& factory, bool replace = false);
  bool UnregisterFactory(const SObjectInfo& info);
  bool HasFactory(const wchar_t* name, int type) const;
  SObject* CreateObject(const wchar_t* name, int type) const;
  // The XML name of the base class a registered class reports ("" if none).
  SStringW BaseClassOf(const wchar_t* name, int type) const;

  SWindow* CreateWindowByName(const wchar_t* name) const;
  ISkinObj* CreateSkinByName(const wchar_t* name) const;

  template <class T>
  bool RegisterWindowClass(bool replace = false) { return RegisterFactory(TplSObjectFactory<T>(), replace); }

 private:
  std::map<SObjectInfo, std::unique_ptr<SObjectFactory>> factories_;
};

}  // namespace SOUI
