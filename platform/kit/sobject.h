#pragma once
// Base of every object the kit builds from XML (elements and skins): a class
// name, a kind, and attributes set through one SetAttribute chain.
//
// A class declares itself with DEF_SOBJECT(base, L"xmlname") and its
// attributes with SOUI_ATTRS_BEGIN() ... SOUI_ATTRS_END(); each ATTR_* line
// parses through the kit's central parsers. SetAttribute answers S_OK (taken;
// repaint when set after loading), S_FALSE (taken, no repaint), E_INVALIDARG
// (value refused; nothing changed) or E_FAIL (unknown name).
#include <pugixml.hpp>

#include <cwchar>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/kit_types.h"
#include "platform/kit/sstring.h"

namespace SOUI {

enum SObjectType { Undef = 0, Window = 1, Skin = 2 };

class SObject {
 public:
  virtual ~SObject() = default;

  static const wchar_t* GetClassName() { return L"object"; }
  static int GetClassType() { return Undef; }
  virtual const wchar_t* GetObjectClass() const { return GetClassName(); }
  virtual int GetObjectType() const { return Undef; }
  virtual BOOL IsClass(const wchar_t* name) const { return std::wcscmp(name, GetClassName()) == 0; }

  virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading = FALSE) {
    (void)name; (void)value; (void)loading;
    return E_FAIL;
  }
  // Sets every attribute of the node (loading), then OnInitFinished.
  virtual BOOL InitFromXml(pugi::xml_node node);
  virtual void OnInitFinished(pugi::xml_node node) { (void)node; }

  // Who fired an event: an element answers its id and name.
  virtual int GetObjectID() const { return 0; }
  virtual SStringW GetObjectName() const { return SStringW(); }

  // Called at the end of each class's SetAttribute (several times in a chain).
  virtual void AfterSetAttribute(BOOL loading, HRESULT hr) { (void)loading; (void)hr; }

  // Extra attributes a class keeps without parsing; the kit keeps none.
  virtual SStringW GetAttribute(const SStringW& name) const { (void)name; return SStringW(); }
};

template <typename T>
T* sobj_cast(SObject* obj) {
  return obj && obj->IsClass(T::GetClassName()) ? static_cast<T*>(obj) : nullptr;
}

}  // namespace SOUI

#define DEF_SOBJECT_EX(baseCls, classname, clsType)                                           \
 public:                                                                                      \
  typedef baseCls __baseCls;                                                                  \
  static const wchar_t* GetClassName() { return classname; }                                  \
  static int GetClassType() {                                                                 \
    int t = clsType;                                                                          \
    return t == SOUI::Undef ? __baseCls::GetClassType() : t;                                  \
  }                                                                                           \
  const wchar_t* GetObjectClass() const override { return classname; }                       \
  int GetObjectType() const override { return GetClassType(); }                              \
  BOOL IsClass(const wchar_t* name) const override {                                          \
    return std::wcscmp(name, classname) == 0 || __baseCls::IsClass(name);                    \
  }

#define DEF_SOBJECT(baseCls, classname) DEF_SOBJECT_EX(baseCls, classname, SOUI::Undef)

#define SOUI_ATTRS_BEGIN()                                                                   \
 public:                                                                                     \
  HRESULT SetAttribute(const SOUI::SStringW& strAttribName, const SOUI::SStringW& strValue, \
                       BOOL bLoading = FALSE) override {                                     \
    HRESULT hRet = E_FAIL;                                                                   \
    (void)bLoading;                                                                          \
    do {

#define SOUI_ATTRS_END()                                                 \
    } while (false);                                                     \
    if (hRet == E_FAIL) hRet = __baseCls::SetAttribute(strAttribName, strValue, bLoading); \
    else this->AfterSetAttribute(bLoading, hRet);                        \
    return hRet;                                                         \
  }

#define SOUI_ATTR_RESULT(repaint) hRet = (repaint) ? S_OK : S_FALSE; break;

#define ATTR_INT(attrname, var, repaint)                                  \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    int v_;                                                              \
    if (!SOUI::attr::ParseInt(strValue, &v_)) { hRet = E_INVALIDARG; break; } \
    var = v_;                                                            \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
// attr::LeadingInt: never refused, 0 when the value is no number.
#define ATTR_LEADING_INT(attrname, var, repaint)                          \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    var = SOUI::attr::LeadingInt(strValue);                              \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
// Never refused either, but 0 when the value is not a whole number.
#define ATTR_INT_OR_ZERO(attrname, var, repaint)                          \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    int v_ = 0;                                                          \
    var = SOUI::attr::ParseInt(strValue, &v_) ? v_ : 0;                  \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
#define ATTR_FLOAT(attrname, var, repaint)                                \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    float v_;                                                            \
    if (!SOUI::attr::ParseFloat(strValue, &v_)) { hRet = E_INVALIDARG; break; } \
    var = v_;                                                            \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
#define ATTR_BOOL(attrname, var, repaint)                                 \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    var = SOUI::attr::ParseBool(strValue);                               \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
#define ATTR_COLOR(attrname, var, repaint)                                \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    COLORREF v_;                                                         \
    if (!SOUI::attr::ParseColor(strValue, &v_)) { hRet = E_INVALIDARG; break; } \
    var = v_;                                                            \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
#define ATTR_STRINGW(attrname, var, repaint)                              \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    var = strValue;                                                      \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
#define ATTR_LAYOUTSIZE(attrname, var, repaint)                           \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    SOUI::SLayoutSize v_;                                                \
    if (!SOUI::attr::ParseLayoutSize(strValue, &v_, SOUI::attr::DefaultUnit())) { hRet = E_INVALIDARG; break; } \
    var = v_;                                                            \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
// "w,h": two layout sizes into var[0] and var[1].
#define ATTR_LAYOUTSIZE2(attrname, var, repaint)                          \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    if (!SOUI::attr::ParseLayoutSize2(strValue, var, SOUI::attr::DefaultUnit())) { hRet = E_INVALIDARG; break; } \
    SOUI_ATTR_RESULT(repaint)                                            \
  }
// Calls `HRESULT func(const SStringW& value, BOOL bLoading)`.
#define ATTR_CUSTOM(attrname, func)                                       \
  if (strAttribName.CompareNoCase(attrname) == 0) {                      \
    hRet = func(strValue, bLoading);                                     \
    break;                                                               \
  }
