#pragma once
// Running a linker over whole test signals.
#include <cstdint>
#include <vector>

#include "platform/effects/qae.h"

namespace effecttest {

// Interleaved S16 of float samples (clipped).
std::vector<int16_t> ToS16(const std::vector<float>& samples);

// Samples of any supported output format as interleaved floats.
std::vector<float> ToFloat(uint8_t* const* planes, int samples, int fmt, int channels);

// Reads everything the linker holds, as interleaved floats.
std::vector<float> ReadAll(IAELinker* linker, int fmt, int channels);

// Writes interleaved S16 into `chain` in 10 ms blocks.
void WriteS16(IAELinker* linker, int chain, const std::vector<int16_t>& samples, int channels,
              int rate);

// A one-chain linker: S16 in, `effect` (or none), `outFmt` out; runs `input` through it.
std::vector<float> RunChain(int effectType, IAEArg* args, const std::vector<float>& input,
                            int channels, int rate, int outFmt = AE_SMPL_FMT_FLT,
                            int outChannels = 0, int outRate = 0);

}  // namespace effecttest
