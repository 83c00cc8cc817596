#pragma once
// The alternative style classes of the global style sheet ("os_cls_..."),
// which windows give some of their named children at initialisation in
// place of the layout's own "cls_..." classes.
#include <span>

#include "platform/kit/swindow.h"

namespace SOUI {

struct OsClass {
  int name;  // CtrlName index
  const wchar_t* cls;
};

// Sets the "class" of each named child of root that is there.
void ApplyOsClasses(SWindow* root, std::span<const OsClass> classes);

}  // namespace SOUI
