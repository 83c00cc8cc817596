/*
 * Sets classes from a table, skipping names with no matching child, so one table can serve layouts
 * that lack some controls.
 */
#include "ui/controls/os_classes.h"

#include "ui/controls/ctrl_name_table.h"

namespace SOUI {

void ApplyOsClasses(SWindow* root, std::span<const OsClass> classes) {
  if (!root) return;
  for (const OsClass& c : classes)
    if (SWindow* w = root->FindChildByName(CtrlNameTable[c.name])) w->SetAttribute(L"class", c.cls);
}

}  // namespace SOUI
