#pragma once
// One effect of a conversion's audio chain: the effect library's type and
// its arguments, which the item owns.
#include <vector>

#include "platform/effects/qae.h"

struct MCEffectItem {
  int type = 0;
  IAEArg* args = nullptr;
};

// Releases the argument object of every item in [first, last).
void DestroyMCEffectItems(MCEffectItem* first, MCEffectItem* last);
