#pragma once
// A stack of decoded frames for playing a segment backwards: pushing reverses
// the samples inside each audio frame, popping gives the newest frame first
// with its pts mirrored against the largest pts ever pushed.
#include <cstdint>
#include <list>

#include "platform/ffmpeg/ff_ptr.h"

class MCFrameStack {
 public:
  MCFrameStack() = default;
  MCFrameStack(const MCFrameStack&) = delete;
  MCFrameStack& operator=(const MCFrameStack&) = delete;

  // Moves the frame's content onto the stack (the caller's frame is left
  // blank); 0 or AVERROR(ENOMEM).
  int Push(AVFrame* frame);
  // The newest frame into `out`, pts := largest pts - its pts; AVERROR_EOF
  // when empty.
  int Pop(AVFrame* out);
  // Drops every frame; the largest pts is kept for the rest of the run.
  void Clear();

  size_t Size() const { return frames_.size(); }
  int64_t LargestPts() const { return largestPts_; }

 private:
  std::list<ff::FramePtr> frames_;  // oldest first
  int64_t largestPts_ = 0;
};

// Reverses each channel plane of a planar audio frame sample by sample.
void ReversePlanarSamples(AVFrame* frame);
// Reverses the sample frames of a packed audio frame, keeping channel order.
void ReversePackedSamples(AVFrame* frame);
