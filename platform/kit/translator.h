#pragma once
// Language packs and the translator. The program's texts are Chinese; a pack
// maps them to another language by context:
//
//   <language name="en">
//     <context name="text">
//       <message><source>提示</source><translation>Tip</translation></message>
//       <item src="确定" dst="OK"/>
//     </context>
//   </language>
//
// ("\n" and "\t" in a text stand for a line break and a tab.)
//
// A text found in no installed pack of the current language stays as it is.
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/obj_ref.h"
#include "platform/kit/sstring.h"

namespace SOUI {

class STranslator : public SRefCounted {
 public:
  bool Load(pugi::xml_node language);
  SStringW name() const { return name_; }
  // Looks in the context, then in items without a context.
  bool tr(const SStringW& src, const SStringW& ctx, SStringW* out) const;
  int Count() const { return static_cast<int>(items_.size()); }
  // <fonts><font name="微软雅黑" face="Noto Sans"/></fonts>
  const std::vector<std::pair<SStringW, SStringW>>& fonts() const { return fonts_; }

 private:
  struct Item { SStringW ctx, src, dst; };
  SStringW name_;
  std::vector<std::pair<SStringW, SStringW>> fonts_;
  std::vector<Item> items_;
};

class STranslatorMgr {
 public:
  ~STranslatorMgr();
  bool CreateTranslator(STranslator** out);
  bool InstallTranslator(STranslator* translator);  // takes a reference
  bool UninstallTranslator(const wchar_t* name);
  void UninstallAll();
  void SetLanguage(const wchar_t* name) { language_ = name; }
  SStringW GetLanguage() const { return language_; }
  SStringW tr(const SStringW& src, const SStringW& ctx) const;
  // Hands the installed packs' font faces to the drawing (later packs first).
  void UpdateFonts() const;

 private:
  std::vector<STranslator*> installed_;
  SStringW language_;
};

}  // namespace SOUI
