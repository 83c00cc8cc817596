#pragma once
// An owning pointer for the effect library's argument objects, for its
// callers (the recorder, the conversion engine, the settings) and their tests.
#include <memory>

#include "platform/effects/qae.h"

// An argument object of one's own, released with QAE::__releaseArg.
struct EffectArgRelease {
  void operator()(IAEArg* args) const { QAE::__releaseArg(&args); }
};
using EffectArgPtr = std::unique_ptr<IAEArg, EffectArgRelease>;

inline EffectArgPtr MakeEffectArg() { return EffectArgPtr(QAE::__gnrArg()); }
