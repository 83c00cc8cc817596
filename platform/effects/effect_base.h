#pragma once
// Inside the effect library every effect works on planar float samples in
// [-1, 1]: the linker converts what is written into a chain to that form and
// converts the chain's result to the output format. Effects are stages that
// push what they produce to the next stage; all buffers are sized when the
// linker starts, so the per-block path does not allocate. The sample FIFOs
// start with room for a few blocks and grow (doubling) only when a backlog
// is larger than any before it: a FIFO cycles through all of its room, so
// room that is never needed would still be resident memory.
#include <array>
#include <vector>

#include "platform/effects/effect_arg.h"
#include "platform/effects/qae.h"

namespace QAE {

// Largest block one stage handles at a time; bigger writes are split.
inline constexpr int kMaxBlock = 4096;
// The room a sample FIFO is made with.
inline constexpr int kFifoStartRoom = 4 * kMaxBlock;
inline constexpr int kMaxChannels = 16;
inline constexpr int kMaxRate = 768000;

struct StreamFormat {
  int channels = 0;
  int rate = 0;
  bool Valid() const { return channels >= 1 && channels <= kMaxChannels && rate >= 1 && rate <= kMaxRate; }
  bool operator==(const StreamFormat&) const = default;
};

// A receiver of planar float samples on one of its input ports.
class IAEStage {
 public:
  virtual ~IAEStage() = default;
  virtual void Push(int port, const float* const* data, int samples) = 0;
  // No more input on this port: pass on what is still held.
  virtual void End(int port) = 0;
};

// Planar float buffer with a fixed capacity.
class CPlanes {
 public:
  void Resize(int channels, int samples);
  int Channels() const { return channels_; }
  int Capacity() const { return capacity_; }
  float* const* Data() { return ptrs_.data(); }
  const float* const* CData() const { return ptrs_.data(); }
  float* operator[](int channel) { return ptrs_[channel]; }
  void Silence(int from, int count);

 private:
  int channels_ = 0;
  int capacity_ = 0;
  std::vector<float> storage_;
  std::array<float*, kMaxChannels> ptrs_{};
};

// The planes of `data` advanced by `offset` samples.
struct PlaneOffset {
  PlaneOffset(const float* const* data, int channels, int offset);
  const float* const* Get() const { return ptrs.data(); }
  std::array<const float*, kMaxChannels> ptrs{};
};

class CAEEffectBase : public IAEEffect, public IAEStage {
 public:
  explicit CAEEffectBase(int type, int ports = 1);

  int GetType() const override { return type_; }
  int SetInChannels(int channels, int port) override;
  int SetInSampleRate(int rate, int port) override;
  int SetInFormat(int fmt, int port) override;
  IAEArg* GetArg() override { return &arg_; }
  int ApplyLiveArgs() override { return -1; }

  int PortCount() const { return ports_; }
  StreamFormat InFormat(int port) const;
  // Reads the arguments and sizes the buffers for the input formats set;
  // afterwards OutFormat() tells what the effect produces. 0 or negative.
  virtual int Prepare() = 0;
  StreamFormat OutFormat() const { return out_; }
  void Connect(IAEStage* next, int port) {
    next_ = next;
    nextPort_ = port;
  }

 protected:
  void Emit(const float* const* data, int samples) {
    if (next_ && samples > 0) next_->Push(nextPort_, data, samples);
  }
  void EmitEnd() {
    if (next_) next_->End(nextPort_);
  }

  CAEArg arg_;
  StreamFormat out_;

 private:
  struct Port {
    int channels = 0, rate = 0, fmt = AE_SMPL_FMT_S16;
  };
  int type_;
  int ports_;
  std::array<Port, 2> in_{};
  IAEStage* next_ = nullptr;
  int nextPort_ = 0;
};

}  // namespace QAE
