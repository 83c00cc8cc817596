#pragma once
// The work of both linkers: chains of effects keyed by an int, an optional
// mixer, conversion of each chain's input to the effects' planar float form
// and of the result to the output format, and the output FIFO.
#include <map>
#include <memory>
#include <vector>

#include "platform/effects/effect_base.h"
#include "platform/effects/mixer_effect.h"
#include "platform/effects/sample_converter.h"

namespace QAE {

struct ChainFormat {
  int fmt = AE_SMPL_FMT_NONE;
  int channels = 0;
  int rate = 0;
};

class CLinkerCore {
 public:
  CLinkerCore();
  ~CLinkerCore();
  CLinkerCore(const CLinkerCore&) = delete;
  CLinkerCore& operator=(const CLinkerCore&) = delete;

  int LinkToMixer(int input, IAEEffect* tail, IAEEffect* mixer);
  int AppendEffect(int chain, IAEEffect* effect);
  int SetChainFormat(int chain, int inFmt, int inChannels, int inRate, int outFmt,
                     int outChannels, int outRate);
  int Write(int chain, const uint8_t* const* planes, int samples);
  int Available() const;
  int Read(uint8_t* const* planes, int most);
  int Start(int start);

  // The format Read delivers (valid once started).
  const ChainFormat& OutFormat() const { return outFormat_; }
  // The input format of a chain, or null when it has none.
  const ChainFormat* InFormat(int chain) const;

 private:
  struct Chain {
    bool hasFormat = false;
    ChainFormat in, out;
    std::vector<CAEEffectBase*> effects;  // owned by owned_
    bool endsInMixer = false;             // linked to the mixer at port = chain key
    CSampleConverter input;
    IAEStage* head = nullptr;
    int headPort = 0;
  };

  class COutputStage : public IAEStage {
   public:
    int Open(const StreamFormat& in, const ChainFormat& out);
    void Push(int port, const float* const* data, int samples) override;
    void End(int port) override;
    ff::AudioFifoPtr fifo;

   private:
    void Queue(int got);
    CSampleConverter convert_;
    int inChannels_ = 0;
  };

  CAEEffectBase* Own(IAEEffect* effect);
  int Prepare(CAEEffectBase* e, StreamFormat& fmt, IAEStage*& head, int& headPort,
              CAEEffectBase*& last);

  std::map<int, Chain> chains_;
  std::vector<std::unique_ptr<CAEEffectBase>> owned_;
  CMixerEffect* mixer_ = nullptr;
  COutputStage output_;
  ChainFormat outFormat_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace QAE
