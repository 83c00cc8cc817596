#pragma once
// The kit's richer controls (panels with scroll bars, lists, combo boxes,
// edits, sliders, hot-key edits, tabs, headers, animations): their factories,
// registered with the kit's default classes.
#include "platform/kit/object_factory.h"

namespace SOUI {

void RegisterRichControls(SObjectFactoryMgr& mgr);
void RegisterRichSkins(SObjectFactoryMgr& mgr);

}  // namespace SOUI
