#pragma once
// When a recording takes sound: from its start to its end, less its pauses,
// as moments on the steady clock; a recording of a set length ends by
// itself at its start and that length. The sources' blocks are stamped with the
// time their first frame was captured, so every source is cut at the same
// moments and each holds the same length of sound, however late its device
// hands a period on. The caller of the recorder opens and closes the gate
// as the user acts; the output thread asks which frames of a block lie in
// open time. Either side takes the lock only briefly: a change is rare and
// a look is a few comparisons.
#include <cstdint>
#include <mutex>
#include <vector>

class CRecordingGate {
 public:
  // Forgets the last recording; the gate is open from `ns` on, and closes
  // for good at `endNs` (0: when told to).
  void Start(int64_t ns, int64_t endNs = 0);
  // A resume at `ns`; nothing when open already.
  void Open(int64_t ns);
  // A pause or the end at `ns`; nothing when closed already.
  void Close(int64_t ns);
  // The recording's start; 0 before one.
  int64_t StartNs() const;
  // Where the sound ends: the last close while closed, else the set end;
  // 0 while open without one.
  int64_t EndNs() const;

  // The frames of a block of `frames` at `rate` whose first frame was
  // captured at `startNs` that lie in open time, as runs [first, first +
  // count): `take(first, count)` for each, in order, called without the
  // lock. A frame lies in open time when its own moment does.
  template <typename Take>
  void ForEachOpenRun(int64_t startNs, int frames, int rate, Take&& take) const {
    Runs runs;
    for (int from = 0; from < frames;) {
      from = OpenRuns(startNs, frames, rate, from, runs);
      for (int i = 0; i < runs.count; ++i) take(runs.first[i], runs.length[i]);
    }
  }

 private:
  // A few runs at a time: a block of 10 ms rarely holds more than one.
  struct Runs {
    static constexpr int kMost = 4;
    int count = 0;
    int first[kMost] = {};
    int length[kMost] = {};
  };
  // Fills `runs` with the open runs of the block's frames from `from` on, as
  // many as fit; answers the frame where the next look starts (`frames`
  // when none is left).
  int OpenRuns(int64_t startNs, int frames, int rate, int from, Runs& runs) const;
  // The first of a block's frames whose moment is at or after `ns`.
  static int FirstFrameFrom(int64_t startNs, int64_t ns, int frames, int rate);

  mutable std::mutex m_mutex;
  // Opening and closing moments in turn: open, close, open, ... An open
  // gate has an odd count.
  std::vector<int64_t> m_moments;
  int64_t m_endNs = 0;
};
