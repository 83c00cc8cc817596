#pragma once
// Puts SMgrTooltip (tooltip_mgr.h) in place of a host's kit tooltip; apart
// from the manager so that the window bases it serves can include it.
#include "platform/kit/shostwnd.h"

namespace SOUI {

// Replaces the kit's tooltip of `host` (destroyed through the tooltip
// factory) by a new SMgrTooltip, added to `loop` as a message filter.
void InstallTooltipMgr(SHostWnd* host, SMessageLoop* loop);
// Takes the host's SMgrTooltip out of its loop and deletes it; a tooltip of
// another kind is left to the kit (false).
bool RemoveTooltipMgr(SHostWnd* host);

}  // namespace SOUI
