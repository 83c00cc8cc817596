/*
 * Finds named resource files and turns them into bytes, XML documents or bitmaps. A file provider
 * maps a type and name to a path, first through its index and then by probing its folder. The
 * manager holds a reference to each provider and asks the latest added first, so a later one can
 * override single resources of an earlier one. The loaders split a "TYPE:name" string, fetch the
 * bytes through the manager and decode them.
 */
#include "platform/kit/res_provider.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/kit/xml_util.h"
#include "platform/os/debug_output.h"

namespace SOUI {
namespace {

// Index keys and lookups both pass through here, which is what makes matching ignore case.
std::string LowerUtf8(const wchar_t* s) {
  SStringW w(s);
  w.MakeLower();
  return w.ToUtf8();
}

bool ReadFile(const std::filesystem::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

}  // namespace

void SplitResName(const wchar_t* full, SStringW* type, SStringW* name) {
  SStringW s(full);
  // Only the first colon splits, so "A:b:c" gives type "A" and name "b:c".
  int colon = s.Find(L':');
  if (colon < 0) {
    type->Empty();
    *name = s;
  } else {
    *type = s.Left(colon);
    *name = s.Mid(colon + 1);
  }
}

bool SResProviderFiles::Init(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  folder_ = folder;
  index_.clear();
  auto idx = folder / "uires.idx";
  // A folder without an index is valid; lookups then rely on probing the folder.
  if (!std::filesystem::exists(idx, ec)) return true;
  pugi::xml_document doc;
  if (!doc.load_file(idx.c_str())) {
    OutputDebugStringW((L"kit: broken resource index " + SStringW::FromUtf8(idx.string()) + L"\n").c_str());
    return false;
  }
  for (auto type : doc.document_element().children()) {
    if (type.type() != pugi::node_element) continue;
    for (auto file : type.children("file")) {
      // A file "Btn" under IMG is stored as "img:btn". When a key occurs twice, the later entry
      // replaces the earlier.
      std::string key = LowerUtf8(Utf8ToW(type.name())) + ":" + LowerUtf8(Utf8ToW(file.attribute("name").value()));
      index_[key] = folder / file.attribute("path").value();
    }
  }
  return true;
}

std::filesystem::path SResProviderFiles::Find(const wchar_t* type, const wchar_t* name) const {
  std::string t = LowerUtf8(type), n = LowerUtf8(name);
  // An empty name, or one containing "..", finds nothing, even if the index lists it.
  if (n.empty() || n.find("..") != std::string::npos) return {};
  if (t.empty()) {
    // Without a type only the index is searched, in key order: "btn" finds "img:btn" before
    // "layout:btn". The folder probe below needs a type for its path.
    for (auto& [key, path] : index_)
      if (key.substr(key.find(':') + 1) == n) return path;
    return {};
  }
  auto it = index_.find(t + ":" + n);
  if (it != index_.end()) return it->second;
  std::error_code ec;
  // The probed path uses the lower-cased type and name, so on a case-sensitive file system these
  // files need lower-case names.
  for (const char* ext : {"", ".xml", ".png"}) {
    auto p = folder_ / t / (n + ext);
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return {};
}

bool SResProviderFiles::HasResource(const wchar_t* type, const wchar_t* name) const { return !Find(type, name).empty(); }

bool SResProviderFiles::GetRawBuffer(const wchar_t* type, const wchar_t* name, std::string* bytes) const {
  auto p = Find(type, name);
  return !p.empty() && ReadFile(p, bytes);
}

SResProviderMgr::~SResProviderMgr() { RemoveAll(); }

void SResProviderMgr::AddResProvider(IResProvider* provider) {
  if (!provider) return;
  // Adding a provider twice takes two references and needs two removals.
  provider->AddRef();
  providers_.push_back(provider);
}

void SResProviderMgr::RemoveResProvider(IResProvider* provider) {
  auto it = std::find(providers_.begin(), providers_.end(), provider);
  if (it == providers_.end()) return;
  providers_.erase(it);
  // Released last, since this may destroy the provider.
  provider->Release();
}

void SResProviderMgr::RemoveAll() {
  for (auto* p : providers_) p->Release();
  providers_.clear();
}

bool SResProviderMgr::GetRawBuffer(const wchar_t* type, const wchar_t* name, std::string* bytes) const {
  // Goes from newest to oldest and stops at the first provider that delivers the bytes.
  for (auto it = providers_.rbegin(); it != providers_.rend(); ++it)
    if ((*it)->GetRawBuffer(type, name, bytes)) return true;
  return false;
}

IResProvider* SResProviderMgr::FindProvider(const wchar_t* type, const wchar_t* name) const {
  for (auto it = providers_.rbegin(); it != providers_.rend(); ++it)
    if ((*it)->HasResource(type, name)) return *it;
  return nullptr;
}

bool SResProviderMgr::HasResource(const wchar_t* type, const wchar_t* name) const {
  for (auto* p : providers_)
    if (p->HasResource(type, name)) return true;
  return false;
}

bool SResProviderMgr::LoadXmlDocument(pugi::xml_document& doc, const wchar_t* name, const wchar_t* type) const {
  std::string bytes;
  if (!GetRawBuffer(type, name, &bytes)) {
    OutputDebugStringW((SStringW(L"kit: resource not found: ") + type + L":" + name + L"\n").c_str());
    return false;
  }
  // pugixml parses its own copy of the buffer, so the document stays valid after bytes is gone.
  pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) {
    OutputDebugStringW((SStringW(L"kit: bad XML in ") + type + L":" + name + L": " + SStringW::FromUtf8(r.description()) + L"\n").c_str());
    // pugixml keeps whatever it parsed before an error; the reset hands the caller an empty
    // document instead of half a tree.
    doc.reset();
    return false;
  }
  return true;
}

bool SResProviderMgr::LoadXmlDocument(pugi::xml_document& doc, const wchar_t* resName) const {
  SStringW type, name;
  SplitResName(resName, &type, &name);
  return LoadXmlDocument(doc, name, type);
}

SBitmap* SResProviderMgr::LoadImage(const wchar_t* resName) const {
  SStringW type, name;
  SplitResName(resName, &type, &name);
  std::string bytes;
  if (!GetRawBuffer(type, name, &bytes)) return nullptr;
  auto* bmp = new SBitmap;
  if (!bmp->LoadFromMemory(bytes.data(), bytes.size())) {
    // Gives up the only reference, which frees the failed bitmap.
    bmp->Release();
    OutputDebugStringW((SStringW(L"kit: cannot decode image ") + resName + L"\n").c_str());
    return nullptr;
  }
  return bmp;
}

std::filesystem::path FindProgramResourceFolder() {
  std::error_code ec;
  // On Linux this link names the running executable, whatever the current directory is.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // A candidate counts only if it holds an index, so an unrelated "resources" folder is passed
    // over.
    for (auto p : {exe.parent_path() / "resources", exe.parent_path() / ".." / "share" / "quillmark" / "resources"})
      if (std::filesystem::exists(p / "uires.idx", ec)) return p;
  }
#ifdef KIT_SOURCE_RESOURCES_DIR
  return std::filesystem::path(KIT_SOURCE_RESOURCES_DIR);
#else
  return {};
#endif
}

}  // namespace SOUI
