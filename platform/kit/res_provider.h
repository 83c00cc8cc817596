#pragma once
// Resources are files in a folder (the program's resources/), named by
// "TYPE:name" through the folder's index file uires.idx:
//
//   <resource>
//     <LAYOUT><file name="dlg_main" path="layout/dlg_main.xml"/></LAYOUT>
//     <IMG><file name="btn_start" path="image/btn_start.png"/></IMG>
//   </resource>
//
// A name missing from the index is looked for as <folder>/<type>/<name>
// (also with ".xml" or ".png"). Types and names compare without regard to case.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/obj_ref.h"
#include "platform/kit/sbitmap.h"
#include "platform/kit/sstring.h"

namespace SOUI {

class IResProvider : public SRefCounted {
 public:
  virtual bool HasResource(const wchar_t* type, const wchar_t* name) const = 0;
  virtual bool GetRawBuffer(const wchar_t* type, const wchar_t* name, std::string* bytes) const = 0;
};

class SResProviderFiles : public IResProvider {
 public:
  // False when the folder does not exist or its index is broken.
  bool Init(const std::filesystem::path& folder);
  bool HasResource(const wchar_t* type, const wchar_t* name) const override;
  bool GetRawBuffer(const wchar_t* type, const wchar_t* name, std::string* bytes) const override;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path Find(const wchar_t* type, const wchar_t* name) const;
  std::filesystem::path folder_;
  std::map<std::string, std::filesystem::path> index_;  // "type:name" lower-case UTF-8
};

// Splits "TYPE:name" (no colon: empty type, which matches any type).
void SplitResName(const wchar_t* full, SStringW* type, SStringW* name);

// The providers of the application, searched newest first.
class SResProviderMgr {
 public:
  ~SResProviderMgr();
  void AddResProvider(IResProvider* provider);  // takes a reference
  void RemoveResProvider(IResProvider* provider);
  void RemoveAll();
  bool GetRawBuffer(const wchar_t* type, const wchar_t* name, std::string* bytes) const;
  bool HasResource(const wchar_t* type, const wchar_t* name) const;
  // The provider GetRawBuffer reads the resource from, or null (no reference taken).
  IResProvider* FindProvider(const wchar_t* type, const wchar_t* name) const;
  // "TYPE:name". False (with a debug line) when missing or not well-formed.
  bool LoadXmlDocument(pugi::xml_document& doc, const wchar_t* resName) const;
  bool LoadXmlDocument(pugi::xml_document& doc, const wchar_t* name, const wchar_t* type) const;
  // An image resource ("IMG:name"; without a type any image type). New reference or null.
  SBitmap* LoadImage(const wchar_t* resName) const;

 private:
  std::vector<IResProvider*> providers_;
};

// The resources folder of the program: next to the executable, else the
// source tree's resources/ (when running from the build tree).
std::filesystem::path FindProgramResourceFolder();

}  // namespace SOUI
