#pragma once
// One block of captured audio and the interface of whoever receives blocks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The sources of a recording, as the capture recorders and their blocks name them.
enum SourceKey : int {
  SOURCE_MIC = 0,
  SOURCE_SYSTEM = 1,
};

struct CCaptureBlock {
  std::vector<int16_t> samples;  // interleaved, frames x channels
  int32_t frames = 0;
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t sourceKey = 0;
  // When its first frame and its end were captured, on the steady clock
  // (ns), as the device's own clock puts them: a device whose clock runs
  // fast gives blocks that last a little less than their frames say.
  int64_t captureNs = 0;
  int64_t endNs = 0;

  // Takes over `other`'s samples and copies its numbers; `other` gets this
  // block's old buffer back, emptied, so passing blocks on allocates nothing.
  void TakeFrom(CCaptureBlock& other) {
    samples.swap(other.samples);
    other.samples.clear();
    frames = other.frames;
    channels = other.channels;
    sampleRate = other.sampleRate;
    sourceKey = other.sourceKey;
    captureNs = other.captureNs;
    endNs = other.endNs;
  }

  // A heap copy that takes over the samples; this block is left with none.
  std::unique_ptr<CCaptureBlock> Clone() {
    auto copy = std::make_unique<CCaptureBlock>();
    copy->samples = std::move(samples);
    samples.clear();
    copy->frames = frames;
    copy->channels = channels;
    copy->sampleRate = sampleRate;
    copy->sourceKey = sourceKey;
    copy->captureNs = captureNs;
    copy->endNs = endNs;
    return copy;
  }
};

// Receiver of captured blocks. Called on the capture thread, one block at a
// time and in order; the block lives only during the call, the receiver may
// move its samples out.
class IProcessCapture {
 public:
  virtual ~IProcessCapture() = default;
  virtual int OnData(CCaptureBlock* block) = 0;
  // Called before the first block of a capture thread, on the thread that
  // starts it: the blocks of `key` hold at most `samples` samples, so a
  // receiver can size what it keeps of them before they come.
  virtual void PrepareBlocks(int /*key*/, size_t /*samples*/) {}
};
