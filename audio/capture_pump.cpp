#include "audio/capture_pump.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "foundation/steady_clock.h"

CCapturePump::CCapturePump() : m_ring(kCapacity) { PrepareRing(kDefaultBlockSamples); }

CCapturePump::~CCapturePump() {
  RequestStop();
  Join();
}

void CCapturePump::SetSink(IProcessCapture* sink, int key) {
  m_key.store(key);
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  m_sink = sink;
}

void CCapturePump::Arm() {
  m_stopping.store(false);
  m_deviceBuffers.store(0, std::memory_order_relaxed);
  m_clock.Reset();
  m_deviceStartNs.store(0, std::memory_order_release);
  m_streamStartNs.store(0, std::memory_order_release);
  m_silent.store(false, std::memory_order_relaxed);
  m_silentNs.store(0, std::memory_order_relaxed);
}

void CCapturePump::PrepareRing(size_t samples) {
  std::lock_guard<std::mutex> lock(m_sizingMutex);
  if (samples == 0 || m_threadLive) return;  // live: the consumer reads the blocks
  m_ring.ForEachSlot([samples](CCaptureBlock& block) {
    if (block.samples.capacity() < samples) block.samples.reserve(samples);
  });
  m_ringBlockSamples = samples;
}

void CCapturePump::Push(const int16_t* samples, int frames, int channels, int rate, int key) {
  if (frames < 0 || channels < 0) return;
  const int64_t arrivalNs = SteadyNowNs();
  const int64_t positionNs = m_clock.Note(frames, rate, arrivalNs);
  m_deviceStartNs.store(m_clock.StartNs(), std::memory_order_release);
  m_deviceBuffers.fetch_add(1, std::memory_order_relaxed);
  m_rate.store(rate, std::memory_order_relaxed);
  m_frames.store(frames, std::memory_order_relaxed);
  m_channels.store(channels, std::memory_order_relaxed);
  // A buffer larger than a ring block is spread over several, whole frames each.
  const int perBlock = channels > 0 ? static_cast<int>(std::min<size_t>(
                                          m_ringBlockSamples / static_cast<size_t>(channels), INT32_MAX))
                                    : frames;
  if (perBlock < 1) return;
  int done = 0;
  do {
    const int n = std::min(frames - done, perBlock);
    const size_t offset = static_cast<size_t>(done) * static_cast<size_t>(channels);
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(channels);
    m_ring.Push([&](CCaptureBlock& block) {
      // Within the block's capacity, so neither call allocates.
      if (samples)
        block.samples.assign(samples + offset, samples + offset + count);
      else
        block.samples.assign(count, 0);
      block.frames = n;
      block.channels = channels;
      block.sampleRate = rate;
      block.sourceKey = key;
      // Until it is handed on: where it lies in the device's own stream.
      block.streamNs = positionNs + FramesTime(done, rate).count();
    });
    done += n;
  } while (done < frames);
  // A period's buffers come one right after the other: the capture thread
  // is woken once they are all in (or by its time-out for a short period).
  if (m_ring.Size() >= m_buffersPerPeriod.load(std::memory_order_relaxed)) m_signal.Release();
}

void CCapturePump::Clear() { m_ring.Clear(); }

int CCapturePump::DeliverQueued(CStreamLength& handedOn) {
  int n = 0;
  // The device's start as its buffers so far tell it: the rest of a
  // period, which the device hands on at once, came since the period's
  // first buffer.
  const int64_t deviceStartNs = m_deviceStartNs.load(std::memory_order_acquire);
  m_ring.PopAll([&](CCaptureBlock& block) {
    // From the device's stream to the one handed on, which has silence
    // where the device gave nothing and lacks what a full ring dropped.
    const int64_t handedNs = handedOn.Time().count();
    m_streamStartNs.store(deviceStartNs + block.streamNs - handedNs, std::memory_order_release);
    block.streamNs = handedNs;
    // Counted also without a sink: the stream went by all the same.
    handedOn.Add(block.frames, block.sampleRate);
    Deliver(block);
    // A sink that took the samples gave back a smaller buffer at most during
    // its first blocks; the device's next buffer must fit without growing it.
    if (block.samples.capacity() < m_ringBlockSamples) block.samples.reserve(m_ringBlockSamples);
    ++n;
  });
  return n;
}

void CCapturePump::StartThread(FormatFn format) {
  if (m_thread.joinable()) {  // owners stop first; never leave a thread unjoined
    RequestStop();
    Join();
    m_stopping.store(false);
  }
  m_formatFn = std::move(format);
  RefreshFormat();
  size_t blockSamples = 0;
  {
    std::lock_guard<std::mutex> lock(m_sizingMutex);
    m_threadLive = true;
    blockSamples = m_ringBlockSamples;
  }
  {
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    if (m_sink) m_sink->PrepareBlocks(m_key.load(), blockSamples);
  }
  m_thread = std::thread(&CCapturePump::ThreadMain, this);
}

void CCapturePump::RequestStop() {
  m_stopping.store(true);
  m_signal.Release();
}

void CCapturePump::Join() {
  if (m_thread.joinable()) m_thread.join();
  {
    std::lock_guard<std::mutex> lock(m_sizingMutex);
    m_threadLive = false;
  }
  Clear();
  m_signal.TryAcquire();
}

CCaptureFormat CCapturePump::CurrentFormat() const {
  return {m_rate.load(std::memory_order_relaxed), m_frames.load(std::memory_order_relaxed),
          m_channels.load(std::memory_order_relaxed), m_buffersPerPeriod.load(std::memory_order_relaxed)};
}

void CCapturePump::RefreshFormat() {
  if (!m_formatFn) return;
  const CCaptureFormat format = m_formatFn();
  m_rate.store(format.sampleRate, std::memory_order_relaxed);
  m_frames.store(format.framesPerBuffer, std::memory_order_relaxed);
  m_channels.store(format.channels, std::memory_order_relaxed);
  m_buffersPerPeriod.store(std::max(format.buffersPerPeriod, 1), std::memory_order_relaxed);
}

void CCapturePump::Deliver(CCaptureBlock& block) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  if (m_sink) m_sink->OnData(&block);
}

int64_t CCapturePump::DeliverSilence(int64_t blocks, const CCaptureFormat& format, CStreamLength& handedOn) {
  const size_t count = static_cast<size_t>(format.framesPerBuffer) * format.channels;
  int64_t delivered = 0;
  for (; delivered < blocks && !m_stopping.load(); ++delivered) {
    // A sink may take the samples; refill only then.
    if (m_silence.samples.size() != count) m_silence.samples.assign(count, 0);
    m_silence.frames = format.framesPerBuffer;
    m_silence.channels = format.channels;
    m_silence.sampleRate = format.sampleRate;
    m_silence.sourceKey = m_key.load();
    m_silence.streamNs = handedOn.Time().count();
    handedOn.Add(format.framesPerBuffer, format.sampleRate);
    Deliver(m_silence);
  }
  return delivered;
}

void CCapturePump::ThreadMain() {
  pthread_setname_np(pthread_self(), "capture");  // as profilers and top show it
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  CStreamLength handedOn;  // audio the stream has gone through since the thread started
  Clock::time_point lastBlock = start;
  Clock::time_point lastRefresh = start;

  while (!m_stopping.load()) {
    // Wait for the device's next period. A device that hands on one buffer
    // at a time is waited for a buffer's time; one with longer periods,
    // whose periods come as its server sends, for two periods, so that a
    // late one costs no extra wake-up.
    const CCaptureFormat format = CurrentFormat();
    const int64_t periodFrames = int64_t{format.framesPerBuffer} * format.buffersPerPeriod;
    const std::chrono::nanoseconds period = FramesTime(periodFrames, format.sampleRate);
    if (format.sampleRate > 0 && format.framesPerBuffer > 0) {
      if (m_ring.Size() < format.buffersPerPeriod)
        m_signal.WaitFor(format.buffersPerPeriod > 1 ? 2 * period : period);
      if (m_stopping.load()) break;
      // What came is handed on, also when the wait ran out before the
      // period was whole.
      if (DeliverQueued(handedOn) > 0) {
        lastBlock = Clock::now();
        m_silent.store(false, std::memory_order_relaxed);
        continue;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
    }

    // Silence begins after kEmptyWaits buffers without a block, and never
    // within kSilentPeriods periods of the last one.
    std::chrono::nanoseconds gap = kEmptyWaits * FramesTime(format.framesPerBuffer, format.sampleRate);
    if (format.buffersPerPeriod > 1) gap = std::max(gap, kSilentPeriods * period);
    if (gap.count() == 0) gap = kEmptyWaits * std::chrono::milliseconds(kIdleSleepMs);  // no format yet
    if (Clock::now() - lastBlock < gap) continue;

    // The device delivers nothing: hand on silence until it does again, as
    // much as brings the stream to the wall clock and never more, a period
    // at a time.
    m_silent.store(true, std::memory_order_relaxed);
    while (!m_stopping.load()) {
      if (m_ring.Size() > 0) break;  // the device is back
      if (Clock::now() - lastRefresh >= std::chrono::milliseconds(kFormatRefreshMs)) {
        RefreshFormat();
        lastRefresh = Clock::now();
      }
      const CCaptureFormat silent = CurrentFormat();
      if (silent.framesPerBuffer <= 0 || silent.channels <= 0 || silent.sampleRate <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
        continue;
      }
      const std::chrono::nanoseconds behind = (Clock::now() - start) - handedOn.Time();
      const int64_t missing = FramesIn(behind, silent.sampleRate);
      const int64_t blocks = missing / silent.framesPerBuffer;
      if (blocks < silent.buffersPerPeriod) {
        // Until the next period is due, but never longer than a period, so
        // that a stop or a returning device is seen in time.
        const int64_t silentPeriod = int64_t{silent.framesPerBuffer} * silent.buffersPerPeriod;
        m_signal.WaitFor(FramesTime(silentPeriod - std::max<int64_t>(missing, 0), silent.sampleRate));
        continue;
      }
      const int64_t frames = DeliverSilence(blocks, silent, handedOn) * silent.framesPerBuffer;
      m_silentNs.fetch_add(FramesTime(frames, silent.sampleRate).count(), std::memory_order_relaxed);
    }
  }
}
