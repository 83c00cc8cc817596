/*
 * Gives both linker interfaces one implementation by passing their calls to a core object held by
 * value. The template is written once over the interface type, so the plain linker adds nothing to
 * it. The FFmpeg linker adds frame input and output, which reach the same core and can be mixed
 * with the plain calls.
 */
#pragma once
// The two linkers handed out by the library.
#include <cstdint>

#include "platform/effects/linker_core.h"

namespace QAE {

// Forwards the linker interface of `Base` to one CLinkerCore.
template <class Base>
class CLinkerOf : public Base {
 public:
  int LinkToMixer(int input, IAEEffect* tail, IAEEffect* mixer) override {
    return core_.LinkToMixer(input, tail, mixer);
  }
  int AppendEffect(int chain, IAEEffect* effect) override {
    return core_.AppendEffect(chain, effect);
  }
  int SetChainFormat(int chain, int inFmt, int inChannels, int inRate, int outFmt,
                     int outChannels, int outRate) override {
    return core_.SetChainFormat(chain, inFmt, inChannels, inRate, outFmt, outChannels, outRate);
  }
  int Write(int chain, const uint8_t* const* planes, int samples) override {
    return core_.Write(chain, planes, samples);
  }
  int Available() override { return core_.Available(); }
  int Read(uint8_t* const* planes, int most) override { return core_.Read(planes, most); }
  int Start(int start) override { return core_.Start(start); }

 protected:
  CLinkerCore core_;
};

class CAELinker final : public CLinkerOf<IAELinker> {};

class CAELinkerFfmpeg final : public CLinkerOf<IAELinkerFfmpeg> {
 public:
  int SendFrame(int chain, const AVFrame* frame) override;
  AVFrame* ReceiveFrame(int samples, bool flush) override;

 private:
  // Timestamp of the next received frame; it grows by the samples actually read, not by the number
  // asked for.
  int64_t nextPts_ = 0;
};

}  // namespace QAE
