/*
 * Hands each item's argument object back to the effect library, skipping null ones.
 */
#include "convert/mc_effect_item.h"

void DestroyMCEffectItems(MCEffectItem* first, MCEffectItem* last) {
  for (; first != last; ++first)
    if (first->args) QAE::__releaseArg(&first->args);
}
