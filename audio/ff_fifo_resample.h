#pragma once
// A sample FIFO in one output format, with a resampler in front of it when
// the input differs in format, rate or channel count. The player and the
// device test use it to bring PCM into a device's format.
#include <cstdint>

#include "audio/ff_util.h"

class CqFFFifoRsmpl {
 public:
  CqFFFifoRsmpl() = default;
  ~CqFFFifoRsmpl() { Reset(); }
  CqFFFifoRsmpl(const CqFFFifoRsmpl&) = delete;
  CqFFFifoRsmpl& operator=(const CqFFFifoRsmpl&) = delete;

  // Output values below their "none" mark (format < 0, channels < 1, rate < 1)
  // take the input's. Samples already held are kept, converted to the new
  // output when it differs from the previous one. 0, or a negative FFmpeg
  // error when the FIFO or the resampler cannot be made.
  int Init(AVSampleFormat inFmt, int inRate, int inChannels, AVSampleFormat outFmt, int outRate,
           int outChannels);
  // Takes n input samples per channel (one plane when packed); answers n, 0
  // with no FIFO or n < 1, or a negative FFmpeg error.
  int Write(const uint8_t* const* planes, int n);
  bool HasSamples(int n) const;
  // Reads exactly n samples per channel into `planes`, or nothing (answer 0)
  // when fewer are held.
  int Read(uint8_t* const* planes, int n);
  // Samples per channel held.
  int Size() const;
  int Reset();

  AVSampleFormat OutFormat() const { return m_outFmt; }
  int OutChannels() const { return m_outChannels; }
  int OutRate() const { return m_outRate; }
  bool HasResampler() const { return m_swr != nullptr; }

 private:
  AVSampleFormat m_outFmt = AV_SAMPLE_FMT_NONE;
  AVSampleFormat m_inFmt = AV_SAMPLE_FMT_NONE;
  int m_outChannels = 0;
  int m_inChannels = 0;
  int m_outRate = 0;
  int m_inRate = 0;
  ff::SwrPtr m_swr;
  ff::AudioFifoPtr m_fifo;
  CqSampleBuffer m_scratch;  // resampler output, grown only when a larger block comes
};
