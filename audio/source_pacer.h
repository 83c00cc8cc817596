#pragma once
// Brings one source to the steady clock's pace. A device keeps a clock of
// its own, a little fast or slow, and each of its blocks comes with the
// moments its first frame and its end were captured at (CStreamClock): the
// pacer resamples the blocks with libswresample's compensation (as ffmpeg's
// aresample=async does), stretching or squeezing each by what its moments
// ask and by what brings the source back to where they place it, so that it
// gives `rate` frames a second of the steady clock, each at its moment. A
// gap between blocks (blocks lost on the way) becomes silence, an overlap
// is left out. Used by one thread; once set up, a block costs no lock and,
// after the resampler's first few, no allocation.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/ffmpeg/ff_ptr.h"

class CSourcePacer {
 public:
  // A source this close to its moments is left where it is: the moments
  // themselves are this unsure, and following them would bend the pitch.
  static constexpr int64_t kNearNs = 1000000;
  // Further off, the source is brought back over about this long, so that
  // its pitch changes by no more than one would hear.
  static constexpr int64_t kSettleNs = 1000000000;
  // Further off than this, a gap is filled or an overlap left out at once
  // (a lost block is a device period, tens of milliseconds): nearer, the
  // moments of a source just opened may still be settling.
  static constexpr int64_t kHardNs = 50000000;
  // In a source's first seconds of the recording its moments may still move
  // by tens of milliseconds (its first periods came late, its server's delay
  // swings): the frames given so far were placed by what was known, and a
  // move is taken as where the source's recording began, without a frame
  // left out, a gap filled or the pitch bent. Its frames then lie that much
  // after their moments for the rest of the recording, up to kMostLagNs.
  static constexpr int64_t kPlaceOnceNs = 2000000000;
  static constexpr int64_t kMostLagNs = 80000000;
  // In its first seconds a device's clock is still being learnt, and a
  // source that drifts from its moments meanwhile is brought back faster:
  // beyond the first kGentleNs off, which are brought back over kSettleNs
  // all the same (a clean stream's moments still move by a few
  // milliseconds there, and a pitch bent by more than a few tenths of a
  // percent is heard on a tone).
  static constexpr int64_t kYoungNs = 4000000000;
  static constexpr int64_t kYoungSettleNs = 400000000;
  static constexpr int64_t kGentleNs = 4000000;
  // Until its clock is learnt a device is placed at the nominal pace, so a
  // device some percent slow is found up to this far behind its moments
  // when it is (a fast one ahead): moments that move so in the first
  // seconds are no lost blocks, and the source is bent back to them, not
  // filled with silence or cut, until it is within kNearNs again.
  static constexpr int64_t kFoundOffNs = 300000000;
  // The most a block is stretched or squeezed: a device's clock is off by
  // far less.
  static constexpr double kMostStretch = 0.1;
  // The most the pitch is bent to bring a source back to its moments.
  static constexpr double kMostBend = 0.02;

  CSourcePacer() = default;
  CSourcePacer(const CSourcePacer&) = delete;
  CSourcePacer& operator=(const CSourcePacer&) = delete;

  // For blocks of `channels` interleaved 16-bit samples at `rate`, at most
  // `maxFrames` each. The source's frames go on from where they were (a
  // source set up anew after its device reopened); 0 or an FFmpeg error.
  int Setup(int channels, int rate, int maxFrames);
  bool IsSetUp(int channels, int rate) const { return m_swr && channels == m_channels && rate == m_rate; }
  int Rate() const { return m_rate; }
  int Channels() const { return m_channels; }
  int MaxFrames() const { return m_maxFrames; }

  // A block of `frames`, its first frame captured at `startNs` and its end at
  // `endNs` on the steady clock. `take(const int16_t* samples, int frames,
  // int64_t startNs)` hears the paced frames it gives, with the moment of
  // their first. Answers 0 or an FFmpeg error.
  template <class Take>
  int Feed(const int16_t* samples, int frames, int64_t startNs, int64_t endNs, Take&& take) {
    if (!m_swr) return -1;
    if (frames <= 0) return 0;
    if (!m_started) Begin(startNs);
    const double stretch = BlockStretch(frames, startNs, endNs);
    // Until the recording's first frame is given, the source goes where its
    // moments are; once it is, frames are never given twice or passed over.
    double off = FramesOff(startNs);
    const int64_t atNs = NextNs();
    if (atNs < m_freeUntilNs)
      off = Rebase(off);
    else if (atNs < m_freeUntilNs + kPlaceOnceNs)
      off = Lag(off);
    const bool young = startNs < m_freeUntilNs + kYoungNs;
    if (young && std::abs(off) > HardFrames(kHardNs)) m_bringingBack = true;
    if (std::abs(off) <= HardFrames(kNearNs)) m_bringingBack = false;
    const double hard = HardFrames(m_bringingBack ? kFoundOffNs : kHardNs);
    if (off > hard) {
      m_filled += static_cast<int64_t>(off);
      const int code = Silence(static_cast<int64_t>(off), take);
      if (code != 0) return code;
      off = FramesOff(startNs);
    } else if (off < -hard) {
      // Placed already: the frames up to where the source is now are left out.
      const int skip = static_cast<int>(std::min<double>(frames, -off / stretch));
      m_skipped += skip;
      samples += static_cast<size_t>(skip) * static_cast<size_t>(m_channels);
      frames -= skip;
      if (frames == 0) return 0;
      off += skip * stretch;
    }
    return Hand(Convert(samples, frames, SoftStretch(stretch, off, young ? kYoungSettleNs : kSettleNs)), take);
  }

  // Silence from where the source is to `ns` (a source that gives no more),
  // after what the resampler still holds. Answers 0 or an FFmpeg error.
  template <class Take>
  int FillTo(int64_t ns, Take&& take) {
    if (!m_swr || !m_started) return 0;
    // Zeros push out what the resampler holds, then take its place.
    const double frames = static_cast<double>(ns - m_baseNs) * m_rate / 1e9 - static_cast<double>(m_outFrames);
    return frames >= 0.5 ? Silence(static_cast<int64_t>(frames + 0.5), take) : 0;
  }

  // Until `ns` (where the recording starts) the frames given are only the
  // way in: the source follows its moments there at once, without a gap
  // filled or an overlap left out, while they still settle.
  void FollowAtOnceUntil(int64_t ns) { m_freeUntilNs = ns; }

  // The moment of the next frame the source gives (what the resampler holds
  // counted); 0 before the first block.
  int64_t NextNs() const;
  // How far after their moments the frames are given (see kPlaceOnceNs).
  double LagNs() const { return m_lagNs; }
  // The moment up to which a block of `frames` at `rate` whose end was
  // captured at `endNs` would be given: after where the source is now, or
  // where the block's moments and the source's lag place it.
  int64_t GivenUntil(int frames, int rate, int64_t endNs) const;
  // Frames of silence put into gaps, and frames left out of overlaps.
  int64_t FilledFrames() const { return m_filled; }
  int64_t SkippedFrames() const { return m_skipped; }

 private:
  void Begin(int64_t startNs);
  // Frames in `ns`.
  double HardFrames(int64_t ns) const { return static_cast<double>(ns) * m_rate / 1e9; }
  // What a device frame becomes, its moments' `stretch` bent by what brings
  // the source `off` frames back to them.
  double SoftStretch(double stretch, double off, int64_t settleNs) const;
  // Output frames a device frame of the block becomes, by its moments.
  double BlockStretch(int frames, int64_t startNs, int64_t endNs) const;
  // How many frames after where the source is now its moments place a
  // frame captured at `ns`: positive where frames are missing.
  double FramesOff(int64_t ns) const;
  // Moves the frames given so far by `off` frames; answers 0, the frames off
  // after.
  double Rebase(double off);
  // Takes `off` frames, beyond what the moments are unsure by, as the lag of
  // the frames behind their moments, within kMostLagNs; answers the frames
  // still off.
  double Lag(double off);
  // Frames the resampler holds, as output frames.
  int64_t DelayFrames() const;
  // The moment of the `frames`-th frame given since the base.
  int64_t MomentOf(int64_t frames) const;
  // Resamples `frames` into m_out, each becoming `stretch` frames; answers
  // the frames out or an FFmpeg error.
  int Convert(const int16_t* samples, int frames, double stretch);

  template <class Take>
  int Hand(int got, Take&& take) {
    if (got < 0) return got;
    if (got > 0) take(m_out.data(), got, MomentOf(m_outFrames));
    m_outFrames += got;
    return 0;
  }
  template <class Take>
  int Silence(int64_t frames, Take&& take) {
    for (int64_t left = frames; left > 0;) {
      const int n = static_cast<int>(std::min<int64_t>(left, m_maxFrames));
      const int code = Hand(Convert(m_zeros.data(), n, 1.0), take);
      if (code != 0) return code;
      left -= n;
    }
    return 0;
  }

  ff::SwrPtr m_swr;
  int m_channels = 0;
  int m_rate = 0;
  int m_maxFrames = 0;
  std::vector<int16_t> m_zeros;
  std::vector<int16_t> m_out;
  int m_outCapacity = 0;  // frames
  bool m_started = false;
  int64_t m_baseNs = 0;      // the moment of the first frame given at this rate
  int64_t m_freeUntilNs = 0;  // frames before it may be placed anew at will
  int64_t m_outFrames = 0;   // frames given since the base
  double m_lagNs = 0;        // how far the frames lie after their moments
  bool m_bringingBack = false;  // found off in its first seconds, bent back
  int64_t m_filled = 0;
  int64_t m_skipped = 0;
};
