#include "convert/tag_info.h"

#include "convert/mc_text_util.h"

namespace {

int ContinuationCount(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF7) return 3;
  if ((lead >= 0xF8 && lead <= 0xFB) || lead >= 0xFE) return 4;
  if (lead >= 0xFC && lead <= 0xFD) return 5;
  return -1;  // a stray continuation byte
}

bool HasHighByte(const std::string& bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) > 127) return true;
  return false;
}

// Strict UTF-8 when it decodes, else the OEM code page, so nothing is lost
// when the tag rule passes a form the strict decoder refuses.
std::wstring DecodeTagText(const std::string& bytes) {
  if (IsUtf8TagText(bytes) && HasHighByte(bytes)) {
    std::wstring wide = MCUtf8ToWide(bytes);
    if (!wide.empty()) return wide;
  }
  return MCOemToWide(bytes);
}

}  // namespace

bool IsUtf8TagText(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const int more = ContinuationCount(lead);
    if (more < 0 || i + more >= bytes.size()) return false;  // stray byte, or cut short
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += more + 1;
  }
  return true;
}

bool MCTagInfo::HasFormat(const wchar_t* name) const { return formats.count(name) != 0; }

std::wstring MCTagInfo::YearKey() const {
  if (HasFormat(L"asf") || HasFormat(L"wma")) return L"WM/YEAR";
  return L"DATE";
}

std::wstring MCTagInfo::GetYear(const std::wstring& fallback) const {
  auto found = tags.find(YearKey());
  // Records made before the year moved to "DATE" may still carry "TYER".
  if (found == tags.end() && (HasFormat(L"mp3") || HasFormat(L"aiff"))) found = tags.find(L"TYER");
  return found == tags.end() ? fallback : found->second;
}

void MCTagInfo::SetYear(const std::wstring& value) {
  // FFmpeg's ID3v2 writer makes TYER from "date"; a second TYER would go out
  // beside it with the old year.
  if (HasFormat(L"mp3") || HasFormat(L"aiff")) tags.erase(L"TYER");
  tags[YearKey()] = value;
}

void MCTagInfo::MergeDictionary(const AVDictionary* dictionary, bool overwrite) {
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    std::string key = entry->key ? entry->key : "";
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::wstring wideKey = DecodeTagText(key);
    if (wideKey.empty()) continue;
    std::wstring value = DecodeTagText(entry->value ? entry->value : "");
    if (overwrite)
      tags[wideKey] = std::move(value);
    else
      tags.emplace(std::move(wideKey), std::move(value));
  }
}

ff::DictPtr MCTagInfo::ToDictionary(bool utf8) const {
  ff::Dictionary dictionary;
  for (const auto& [key, value] : tags) {
    const std::string k = utf8 ? MCWideToUtf8(key) : MCWideToOem(key);
    const std::string v = utf8 ? MCWideToUtf8(value) : MCWideToOem(value);
    if (k.empty() || v.empty()) continue;
    if (dictionary.Set(k.c_str(), v) < 0) return nullptr;
  }
  return ff::DictPtr(dictionary.Release());
}

void MCTagInfo::SetFormatNames(const char* names) {
  if (!names) return;
  for (const std::wstring& name : MCSplitText(MCUtf8ToWide(names), L","))
    formats[name] = name;
}

bool UsesUtf8Tags(const std::wstring& path) {
  const std::wstring extension = GetPathExtension(path);
  return extension != L"wav" && extension != L"aac";
}
