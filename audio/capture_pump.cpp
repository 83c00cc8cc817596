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
  m_deviceLength = CStreamLength();
  m_clock.Reset();
  m_firstFrameNs.store(0, std::memory_order_release);
  m_deliveryNs.store(0, std::memory_order_relaxed);
  m_silent.store(false, std::memory_order_relaxed);
  m_silentNs.store(0, std::memory_order_relaxed);
}

void CCapturePump::PrepareRing(size_t samples) {
  // A stream opened anew starts its places from nothing.
  m_openings.fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard<std::mutex> lock(m_sizingMutex);
  if (samples == 0 || m_threadLive) return;  // live: the consumer reads the blocks
  m_ring.ForEachSlot([samples](Buffer& buffer) {
    if (buffer.block.samples.capacity() < samples) buffer.block.samples.reserve(samples);
  });
  m_ringBlockSamples = samples;
}

void CCapturePump::Push(const int16_t* samples, int frames, int channels, int rate, int key) {
  if (frames < 0 || channels < 0) return;
  const int64_t arrivalNs = SteadyNowNs();
  const uint32_t stream = m_openings.load(std::memory_order_acquire);
  if (stream != m_deviceStream) {
    m_deviceStream = stream;
    m_deviceLength = CStreamLength();
  }
  const int64_t placeNs = m_deviceLength.Time().count();
  m_deviceLength.Add(frames, rate);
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
    m_ring.Push([&](Buffer& buffer) {
      CCaptureBlock& block = buffer.block;
      // Within the block's capacity, so neither call allocates.
      if (samples)
        block.samples.assign(samples + offset, samples + offset + count);
      else
        block.samples.assign(count, 0);
      block.frames = n;
      block.channels = channels;
      block.sampleRate = rate;
      block.sourceKey = key;
      buffer.placeNs = placeNs + FramesTime(done, rate).count();
      buffer.arrivalNs = arrivalNs;
      buffer.stream = stream;
    });
    done += n;
  } while (done < frames);
  // A period's buffers come one right after the other: the capture thread
  // is woken once they are all in (or by its time-out for a short period).
  if (m_ring.Size() >= m_buffersPerPeriod.load(std::memory_order_relaxed)) m_signal.Release();
}

void CCapturePump::Clear() { m_ring.Clear(); }

int CCapturePump::NoteQueued() {
  int count = 0;
  bool other = false;
  m_ring.Peek([&](const Buffer& buffer) {
    if (other) return;
    if (buffer.stream != m_clockStream) {
      if (count > 0) {
        other = true;  // a later opening's: noted once these are handed on
        return;
      }
      m_clock.Reset();
      m_clockStream = buffer.stream;
      m_lastArrivalNs = 0;
    }
    const int64_t endNs = buffer.placeNs + FramesTime(buffer.block.frames, buffer.block.sampleRate).count();
    m_clock.Note(endNs, buffer.arrivalNs);
    NoteDelivery(buffer.placeNs, endNs, buffer.arrivalNs);
    ++count;
  });
  return count;
}

void CCapturePump::NoteDelivery(int64_t placeNs, int64_t endNs, int64_t arrivalNs) {
  // Buffers that arrive together are one delivery of the device.
  if (m_lastArrivalNs == 0) {
    m_lastDeliveryNs = 0;
    m_deliveryStartNs = placeNs;
  } else if (arrivalNs - m_lastArrivalNs > kTogetherNs) {
    m_lastDeliveryNs = placeNs - m_deliveryStartNs;
    m_deliveryStartNs = placeNs;
  }
  m_lastArrivalNs = arrivalNs;
  m_deliveryNs.store(std::max(m_lastDeliveryNs, endNs - m_deliveryStartNs), std::memory_order_relaxed);
}

int CCapturePump::DeliverQueued() {
  int delivered = 0;
  // A period's first buffers come long after their frames: each is placed
  // by what the whole period tells of the device's clock.
  for (int count; (count = NoteQueued()) > 0;) {
    delivered += m_ring.Pop(count, [&](Buffer& buffer) {
      CCaptureBlock& block = buffer.block;
      const int64_t lengthNs = FramesTime(block.frames, block.sampleRate).count();
      block.captureNs = m_clock.TimeOf(buffer.placeNs);
      block.endNs = m_clock.TimeOf(buffer.placeNs + lengthNs);
      if (m_firstFrameNs.load(std::memory_order_relaxed) == 0)
        m_firstFrameNs.store(block.captureNs, std::memory_order_release);
      m_nextNs = block.endNs;
      Deliver(block);
      // A sink that took the samples gave back a smaller buffer at most during
      // its first blocks; the device's next buffer must fit without growing it.
      if (block.samples.capacity() < m_ringBlockSamples) block.samples.reserve(m_ringBlockSamples);
    });
  }
  return delivered;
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

int64_t CCapturePump::DeliverSilence(int64_t blocks, const CCaptureFormat& format) {
  const size_t count = static_cast<size_t>(format.framesPerBuffer) * format.channels;
  const int64_t lengthNs = FramesTime(format.framesPerBuffer, format.sampleRate).count();
  int64_t delivered = 0;
  for (; delivered < blocks && !m_stopping.load(); ++delivered) {
    // A sink may take the samples; refill only then.
    if (m_silence.samples.size() != count) m_silence.samples.assign(count, 0);
    m_silence.frames = format.framesPerBuffer;
    m_silence.channels = format.channels;
    m_silence.sampleRate = format.sampleRate;
    m_silence.sourceKey = m_key.load();
    // On from the device's last frame, at the steady clock's pace.
    m_silence.captureNs = m_nextNs;
    m_silence.endNs = m_nextNs + lengthNs;
    m_nextNs = m_silence.endNs;
    Deliver(m_silence);
  }
  return delivered;
}

void CCapturePump::ThreadMain() {
  pthread_setname_np(pthread_self(), "capture");  // as profilers and top show it
  using Clock = std::chrono::steady_clock;
  m_nextNs = SteadyNowNs();
  const Clock::time_point start{std::chrono::nanoseconds(m_nextNs)};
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
      if (DeliverQueued() > 0) {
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
    DeliverSilenceWhileQuiet(lastRefresh);
  }
}

void CCapturePump::DeliverSilenceWhileQuiet(std::chrono::steady_clock::time_point& lastRefresh) {
  using Clock = std::chrono::steady_clock;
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
    const int64_t nowNs = SteadyNowNs();
    const int64_t missing = FramesIn(std::chrono::nanoseconds(nowNs - m_nextNs), silent.sampleRate);
    const int64_t blocks = missing / silent.framesPerBuffer;
    if (blocks < silent.buffersPerPeriod) {
      // Until the next period is due, but never longer than a period, so
      // that a stop or a returning device is seen in time.
      const int64_t silentPeriod = int64_t{silent.framesPerBuffer} * silent.buffersPerPeriod;
      m_signal.WaitFor(FramesTime(silentPeriod - std::max<int64_t>(missing, 0), silent.sampleRate));
      continue;
    }
    const int64_t frames = DeliverSilence(blocks, silent) * silent.framesPerBuffer;
    m_silentNs.fetch_add(FramesTime(frames, silent.sampleRate).count(), std::memory_order_relaxed);
  }
}
