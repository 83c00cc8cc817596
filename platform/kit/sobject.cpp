/*
 * Feeds a node's attributes to SetAttribute in document order, ignoring refusals, then calls
 * OnInitFinished; an empty node fails.
 */
#include "platform/kit/sobject.h"

#include "platform/kit/xml_util.h"

namespace SOUI {

BOOL SObject::InitFromXml(pugi::xml_node node) {
  if (!node) return FALSE;
  for (auto a : node.attributes()) SetAttribute(Utf8ToW(a.name()), Utf8ToW(a.value()), TRUE);
  OnInitFinished(node);
  return TRUE;
}

}  // namespace SOUI
