#pragma once
// The program's global UI definitions, merged into the kit at start-up from
// the "UIDEFGLOBAL" resources: the skins, the style classes, the named
// colours and the classes of the theme in force.
//
//   CGlobalUiDefLoader defs;
//   defs.Load(MakeProvider);  // after the resource providers, before any window
#include <functional>
#include <memory>

#include "platform/kit/res_provider.h"
#include "platform/kit/sstring.h"

namespace SOUI {

enum class UiDefKind : int { Style = 0, ThemeStyle = 1, Skin = 2, Color = 3, String = 4 };

// Makes a new provider (one reference for the caller), or null.
using UiDefProviderFactory = std::function<IResProvider*()>;

// One kind of definition: the matching child of a resource merged into the
// kit's global pools. With a provider factory the loader adds a provider of
// its own to the application on its first load and removes it when it goes.
class CUiDefLoader {
 public:
  explicit CUiDefLoader(UiDefKind kind, UiDefProviderFactory makeProvider = nullptr)
      : m_kind(kind), m_makeProvider(std::move(makeProvider)) {}
  ~CUiDefLoader();
  CUiDefLoader(const CUiDefLoader&) = delete;
  CUiDefLoader& operator=(const CUiDefLoader&) = delete;
  // "TYPE:name"; true when the resource was found and merged.
  bool Load(const SStringW& resName);
  UiDefKind GetKind() const { return m_kind; }

 private:
  UiDefKind m_kind;
  UiDefProviderFactory m_makeProvider;
  IResProvider* m_provider = nullptr;  // added to the application, one reference
};

class CGlobalUiDefLoader {
 public:
  // "UIDEFGLOBAL:global_skin", "global_style", "global_color" and
  // "global_theme_style", in this order; false when one was missing (the
  // others still load). Each loader gets a provider of `makeProvider`.
  bool Load(const UiDefProviderFactory& makeProvider = nullptr);

 private:
  std::shared_ptr<CUiDefLoader> m_skin;
  std::shared_ptr<CUiDefLoader> m_style;
  std::shared_ptr<CUiDefLoader> m_themeStyle;
  std::shared_ptr<CUiDefLoader> m_color;
};

}  // namespace SOUI
