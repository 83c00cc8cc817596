#pragma once
// pugixml is a UTF-8 build: names and values cross into wide strings here.
#include <pugixml.hpp>

#include "platform/kit/sstring.h"

namespace SOUI {

inline SStringW Utf8ToW(const char* s) { return SStringW::FromUtf8(s); }
inline std::string WToUtf8(const wchar_t* s) { return SStringW(s).ToUtf8(); }

// Attribute by name without regard to case; empty when missing.
pugi::xml_attribute FindAttributeNoCase(pugi::xml_node node, const char* name);
SStringW AttrW(pugi::xml_node node, const char* name, const wchar_t* def = L"");
pugi::xml_node ChildNoCase(pugi::xml_node node, const char* name);
bool NameIs(pugi::xml_node node, const char* name);

}  // namespace SOUI
