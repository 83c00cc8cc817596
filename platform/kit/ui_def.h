#pragma once
// The global UI definition ("uidef:xml_init" and the "UIDEFGLOBAL:" files):
// skins, style classes, default attributes per element class ("objattr"),
// named colours and strings, the default font and the default size unit.
//
// Style lookups go through the style-pool stack first (pools pushed later
// win), then the global pool.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/obj_ref.h"
#include "platform/kit/skin.h"
#include "platform/kit/sstring.h"

namespace SOUI {

struct NoCaseLess {
  bool operator()(const SStringW& a, const SStringW& b) const { return a.CompareNoCase(b) < 0; }
};

// Skins by name, each with its copies for other scales. A skin may be
// defined for several scales (the same name with "scale" 150, 200): a
// request for a scale without its own definition gets a copy made from the
// scale-100 one.
class SSkinPool : public SRefCounted {
 public:
  ~SSkinPool() override;
  // Builds a skin for each child (tag = skin class, "name" attribute).
  int LoadSkins(pugi::xml_node node);
  bool AddSkin(ISkinObj* skin);  // takes a reference
  void RemoveAll();
  // Not referenced for the caller; lives as long as the pool.
  ISkinObj* GetSkin(const wchar_t* name, int scale);

 private:
  std::map<std::pair<SStringW, int>, ISkinObj*> skins_;
  std::set<std::pair<SStringW, int>> copies_;  // made by GetSkin, not defined
};

// Style classes: <class name="cls_x" attr="..."/> children of <style>.
class SStylePool : public SRefCounted {
 public:
  int Init(pugi::xml_node styleNode);
  // From <themeStyle><style theme="default">...</style><style theme="dark">...:
  // the classes of the chosen theme; -1 when the node is empty.
  int InitFromThemeStyle(pugi::xml_node themeStyle, const wchar_t* theme);
  bool AddStyle(pugi::xml_node classNode);
  // The class node, or an empty node.
  pugi::xml_node GetStyle(const wchar_t* name) const;
  void Clear();
  int Count() const { return static_cast<int>(index_.size()); }

 private:
  pugi::xml_document doc_;
  std::map<SStringW, pugi::xml_node, NoCaseLess> index_;
};

class SStylePoolMgr {
 public:
  static void PushStylePool(SStylePool* pool);  // takes a reference
  static SStylePool* PopStylePool(SStylePool* pool);  // the pool given, when found
  // Searched newest pool first, then the global UI definition.
  static pugi::xml_node GetStyle(const wchar_t* name);
};

// Default attributes of element classes (<objattr><button .../></objattr>).
class SObjDefAttr {
 public:
  int Init(pugi::xml_node node);
  pugi::xml_node GetDefAttribute(const wchar_t* className) const;
  void Clear();

 private:
  pugi::xml_document doc_;
  std::map<SStringW, pugi::xml_node, NoCaseLess> index_;
};

class SUiDef {
 public:
  static SUiDef& getSingleton();

  // Merges a <uidef> root: unit, font, skin, style, objattr, color, string.
  // A child with src="TYPE:name" is read from that resource instead.
  bool Init(pugi::xml_node uidef);
  void Clear();

  SSkinPool* GetSkinPool() { return skinPool_; }
  SStylePool* GetStylePool() { return stylePool_; }
  SObjDefAttr& GetObjDefAttr() { return objDefAttr_; }

  // System skins named "_skin.sys.*" answer from here as well.
  ISkinObj* GetSkin(const wchar_t* name, int scale);

 private:
  SUiDef();
  SAutoRefPtr<SSkinPool> skinPool_;
  SAutoRefPtr<SStylePool> stylePool_;
  SObjDefAttr objDefAttr_;
};

// Skin by name at a scale from the global definition; null when unknown.
ISkinObj* GETSKIN(const wchar_t* name, int scale = 100);

}  // namespace SOUI
