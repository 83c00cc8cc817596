#pragma once
// The effect library the engine runs its effect chains on: argument objects,
// effects, linkers and sample buffers (namespace QAE).
#include <memory>

#include "platform/effects/qae.h"

// An argument object of one's own, released with QAE::__releaseArg.
struct EffectArgRelease {
  void operator()(IAEArg* args) const { QAE::__releaseArg(&args); }
};
using EffectArgPtr = std::unique_ptr<IAEArg, EffectArgRelease>;

inline EffectArgPtr MakeEffectArg() { return EffectArgPtr(QAE::__gnrArg()); }
