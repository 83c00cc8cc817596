/*
 * Loads the style classes of the current theme into a pool; on a reload, a window's pool is
 * emptied first and goes onto the pool stack only when it ends up holding classes.
 */
#include "ui/controls/theme_style.h"

#include <cstring>

#include "platform/kit/xml_util.h"

namespace SOUI {

SStringW ThemeName = L"default";

int ApplyThemeStyle(pugi::xml_node themeStyle, SStylePool* pool) {
  if (!themeStyle) return -1;
  const SStringW theme = ThemeName;
  for (pugi::xml_node child : themeStyle.children()) {
    if (child.type() != pugi::node_element || std::strcmp(child.name(), "style") != 0) continue;
    if (AttrW(child, "theme") != theme) continue;
    SStylePool* target = pool ? pool : SUiDef::getSingleton().GetStylePool();
    target->Init(child);
    break;
  }
  return 0;
}

void ReloadWindowStylePool(pugi::xml_node layoutRoot, SStylePool* pool) {
  if (!pool) return;
  // A count above zero doubles as the sign of an earlier push.
  if (pool->Count() > 0) {
    pool->Clear();
    SStylePoolMgr::PopStylePool(pool);
  }
  ApplyThemeStyle(layoutRoot.child("themeStyle"), pool);
  if (pool->Count() > 0) SStylePoolMgr::PushStylePool(pool);
}

}  // namespace SOUI
