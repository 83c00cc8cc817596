#pragma once
// Effect entries of a recording's settings, for the audio tests.
#include <functional>

#include "audio/arg_output.h"
#include "platform/effects/effect_arg_ptr.h"

// Puts an effect entry into a source's list (SetEffectArg's placement) with
// the arguments `set` fills.
inline void PutEffect(CArgOutput& settings, bool systemSound, int type,
                      const std::function<void(IAEArg*)>& set, bool enabled = true,
                      bool atFront = false) {
  const EffectArgPtr arg = MakeEffectArg();
  set(arg.get());
  IAEArg* const given = arg.get();
  settings.SetEffectArg(systemSound, type, &given, atFront, enabled);
}
