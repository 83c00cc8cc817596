#pragma once
// The program's global UI definitions, merged into the kit at start-up from
// the "UIDEFGLOBAL" resources: the skins, the style classes, the named
// colours and the classes of the theme in force.
//
//   CGlobalUiDefLoader defs;
//   defs.Load();   // after the resource providers, before any window
#include <memory>

#include "platform/kit/sstring.h"

namespace SOUI {

enum class UiDefKind : int { Style = 0, ThemeStyle = 1, Skin = 2, Color = 3, String = 4 };

// One kind of definition: the matching child of a resource merged into the
// kit's global pools.
class CUiDefLoader {
 public:
  explicit CUiDefLoader(UiDefKind kind) : m_kind(kind) {}
  // "TYPE:name"; true when the resource was found and merged.
  bool Load(const SStringW& resName);
  UiDefKind GetKind() const { return m_kind; }

 private:
  UiDefKind m_kind;
};

class CGlobalUiDefLoader {
 public:
  // "UIDEFGLOBAL:global_skin", "global_style", "global_color" and
  // "global_theme_style", in this order; false when one was missing.
  bool Load();

 private:
  std::shared_ptr<CUiDefLoader> m_skin, m_style, m_themeStyle, m_color;
};

}  // namespace SOUI
