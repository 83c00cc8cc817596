#pragma once
// Theme styles: a layout's <themeStyle> element holds one <style> per theme
// (theme="default", "panda", "dark"); the classes of the theme in force are
// loaded into a window's own style pool, or into the global one.
#include <pugixml.hpp>

#include "platform/kit/sstring.h"
#include "platform/kit/ui_def.h"

namespace SOUI {

// The theme in force; "default" for the life of the process.
extern SStringW ThemeName;

// Loads the classes of the first <style> child whose "theme" is exactly
// ThemeName into `pool`, or into the global UI definition's pool when null.
// -1 for an empty node, else 0 (also when no theme matched).
int ApplyThemeStyle(pugi::xml_node themeStyle, SStylePool* pool);

// What a window base does with a layout before the kit builds it: empties
// and pops the window's pool when it holds classes, fills it from the
// layout's "themeStyle" child and, when that gave classes, pushes it on the
// style-pool stack so they win over the global ones while the window lives.
void ReloadWindowStylePool(pugi::xml_node layoutRoot, SStylePool* pool);

}  // namespace SOUI
