#pragma once
// Hooks the state machine calls before every step. ConvertHook keeps video on
// the job's frame-rate grid, reports progress and stops a cancelled run.
// UpEndHook plays the input backwards: it decodes segments from the end
// towards the start onto frame stacks and hands them out newest first.
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

#include "convert/frame_stack.h"
#include "convert/state_machine.h"

class MCConvertContext;

class ConvertHook : public IStateMachineHook {
 public:
  explicit ConvertHook(MCConvertContext* context) : context_(context) {}
  int StatePrepare(MCStateMachine* m) override;

 private:
  // Bytes of the input when its duration is unknown, else microseconds.
  bool DurationKnown(const MCStateMachine* m, int64_t* duration) const;

  MCConvertContext* context_;
  int64_t lastSlot_ = -1;
  std::wstring name_;
  int readCountdown_ = 0;
  int writeCountdown_ = 0;
  AVRational slotTimeBase_{1, 25};
};

class UpEndHook : public IStateMachineHook {
 public:
  explicit UpEndHook(MCConvertContext* context);
  int StatePrepare(MCStateMachine* m) override;

  static constexpr int64_t kMaxSegmentBytes = 1073741824;

 private:
  // The stages of one step, in the order StatePrepare runs them.
  void StackDecodedFrame(MCStateMachine* m);
  void DrainDecoders(MCStateMachine* m);
  void HandOutSegment(MCStateMachine* m);
  // False when the run cannot go backwards (the input's length is unknown).
  bool StartSegment(MCStateMachine* m);
  void ReportProgress(MCStateMachine* m);

  // The just decoded frame's time in microseconds, or AV_NOPTS_VALUE.
  static int64_t FrameTime(const MCStateMachine* m, int kind);
  // What the segment's decoded frames take in memory, up to `frameTime`.
  int64_t SegmentBytes(const MCStateMachine* m, int64_t frameTime) const;

  MCConvertContext* context_;
  int64_t segStart_ = INT64_MAX;
  int64_t segEnd_ = INT64_MAX;
  int doneKinds_ = 0;
  int drainKind_ = -1;
  bool finished_ = false;
  bool reachedEnd_[kMCKinds] = {};
  int writeCountdown_ = 0;
  MCFrameStack videoStack_;
  MCFrameStack audioStack_;
  std::wstring name_;
  bool skipFirstAudio_ = false;
};
