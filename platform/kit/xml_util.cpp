/*
 * Looks up pugixml attributes and child elements by name, ignoring case; the first match in
 * document order wins, and a miss gives a null handle that tests false.
 */
#include "platform/kit/xml_util.h"

#include <strings.h>

namespace SOUI {

pugi::xml_attribute FindAttributeNoCase(pugi::xml_node node, const char* name) {
  for (auto a : node.attributes())
    if (strcasecmp(a.name(), name) == 0) return a;
  return pugi::xml_attribute();
}

SStringW AttrW(pugi::xml_node node, const char* name, const wchar_t* def) {
  pugi::xml_attribute a = FindAttributeNoCase(node, name);
  // An attribute that is present but empty does not fall back to `def`.
  return a ? Utf8ToW(a.value()) : SStringW(def);
}

pugi::xml_node ChildNoCase(pugi::xml_node node, const char* name) {
  for (auto c : node.children())
    if (c.type() == pugi::node_element && strcasecmp(c.name(), name) == 0) return c;
  return pugi::xml_node();
}

bool NameIs(pugi::xml_node node, const char* name) { return strcasecmp(node.name(), name) == 0; }

}  // namespace SOUI
