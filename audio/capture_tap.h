#pragma once
// A second receiver of one source's captured blocks, beside the recording
// itself (the live waveform): the recorder hands it each block it takes, so
// the source is captured once. The capture thread never waits for it: while
// a receiver is being attached or detached, blocks pass it by.
#include <mutex>

#include "audio/capture_block.h"

class CCaptureTap {
 public:
  // The opened source's format, set by the recorder when the source opens;
  // 0 channels while it is not open.
  struct Format {
    int channels = 0;
    int framesPerBuffer = 0;
    int sampleRate = 0;
  };

  // Any thread. Detach returns once no call to the receiver runs, so the
  // receiver may go away then; a receiver must not attach or detach from its
  // OnData.
  void Attach(IProcessCapture* sink);
  void Detach(IProcessCapture* sink);

  // The capture thread: the block to the receiver, which may take its samples.
  void Deliver(CCaptureBlock* block);

  void SetFormat(const Format& format);
  Format GetFormat();

 private:
  std::mutex m_mutex;  // taken by the capture thread only without waiting
  IProcessCapture* m_sink = nullptr;
  Format m_format;
};
