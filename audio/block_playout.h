#pragma once
// Blocks of interleaved samples queued by one thread and copied into an
// output stream's buffers by the stream's callback, which takes no lock and
// allocates nothing: the callback keeps the block it copies from across
// calls, its buffer changing places with the queue slot's, and the producer
// refills the buffer it gets back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/drop_backlog_ring.h"
#include "audio/sample_format.h"

// A stream's sample layout.
struct CqStreamFormat {
  CqSmplFmt format = SMPL_FMT_UNKNOWN;
  int channels = 0;
  int sampleRate = 0;
  bool operator==(const CqStreamFormat&) const = default;
};

// One block of interleaved samples, and the stretch of a file it holds.
struct CqAudioData {
  std::vector<uint8_t> data;  // cut to the bytes actually held
  CqStreamFormat format;
  int64_t frames = 0;
  int64_t fileStart = 0;   // the file frame it begins with
  int64_t fileFrames = 0;  // file frames it holds (differs from `frames` when converted)
};

class CBlockPlayout {
 public:
  explicit CBlockPlayout(int capacity) : m_queue(capacity) {}

  // Producer: `fill(CqAudioData&)` writes the next block in place. A full
  // queue drops what it holds first (see CDropBacklogRing).
  template <class Fill>
  bool Push(Fill&& fill) {
    return m_queue.Push(fill);
  }
  // Blocks queued, not counting the one the callback copies from.
  int Queued() const { return m_queue.Size(); }

  // The stream's callback: copies queued blocks made for `stream` into
  // `out`, at most `bytes`, and answers the bytes written; blocks made for
  // another stream are passed over. After each copy `progress(block, copied)`
  // hears how far into the block it got; `done()` hears that a block was
  // finished or passed over.
  template <class Progress, class Done>
  size_t CopyInto(uint8_t* out, size_t bytes, const CqStreamFormat& stream, Progress&& progress,
                  Done&& done) {
    size_t written = 0;
    while (written < bytes && (m_hasCurrent || TakeNext())) {
      if (!(m_current.format == stream)) {
        m_hasCurrent = false;
        done();
        continue;
      }
      const size_t n = std::min(m_current.data.size() - m_offset, bytes - written);
      if (n > 0) std::memcpy(out + written, m_current.data.data() + m_offset, n);
      written += n;
      m_offset += n;
      progress(static_cast<const CqAudioData&>(m_current), m_offset);
      if (m_offset >= m_current.data.size()) {
        m_hasCurrent = false;
        done();
      }
    }
    return written;
  }
  bool HasCurrent() const { return m_hasCurrent; }

  // Forgets what is queued and the callback's block; only while the stream's
  // callback does not run (and only the producer may run meanwhile).
  void Clear() {
    m_queue.Clear();
    m_hasCurrent = false;
    m_offset = 0;
  }
  // Room for `bytes` in every buffer, so that the producer need not grow
  // them; only while neither side runs.
  void Reserve(size_t bytes) {
    m_queue.ForEachSlot([bytes](CqAudioData& block) { block.data.reserve(bytes); });
    m_current.data.reserve(bytes);
  }

 private:
  bool TakeNext() {
    m_offset = 0;
    m_hasCurrent = m_queue.Pop(1, [this](CqAudioData& block) {
      m_current.data.swap(block.data);  // the slot keeps the old buffer for the producer
      m_current.format = block.format;
      m_current.frames = block.frames;
      m_current.fileStart = block.fileStart;
      m_current.fileFrames = block.fileFrames;
    }) == 1;
    return m_hasCurrent;
  }

  CDropBacklogRing<CqAudioData> m_queue;
  CqAudioData m_current;
  bool m_hasCurrent = false;
  size_t m_offset = 0;  // bytes of m_current already copied
};
