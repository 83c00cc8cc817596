#include "audio/capture_pump.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

CCapturePump::CCapturePump() : m_ring(kCapacity) {
  PrepareRing(kDefaultBlockSamples);
  m_taken.resize(static_cast<size_t>(kCapacity) + 1);
}

CCapturePump::~CCapturePump() {
  RequestStop();
  Join();
}

void CCapturePump::SetSink(IProcessCapture* sink, int key) {
  m_key.store(key);
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  m_sink = sink;
}

int64_t CCapturePump::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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
    });
    done += n;
  } while (done < frames);
  m_signal.Release();
}

void CCapturePump::Clear() { m_ring.Clear(); }

int CCapturePump::TakeQueued() {
  int n = 0;
  m_ring.Pop(static_cast<int>(m_taken.size()), [&](CCaptureBlock& block) {
    // The sink may take the copy's samples; the ring block keeps its own.
    CCaptureBlock& copy = m_taken[static_cast<size_t>(n++)];
    copy.samples.assign(block.samples.begin(), block.samples.end());
    copy.frames = block.frames;
    copy.channels = block.channels;
    copy.sampleRate = block.sampleRate;
    copy.sourceKey = block.sourceKey;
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
  {
    std::lock_guard<std::mutex> lock(m_sizingMutex);
    m_threadLive = true;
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
          m_channels.load(std::memory_order_relaxed)};
}

void CCapturePump::RefreshFormat() {
  if (!m_formatFn) return;
  const CCaptureFormat format = m_formatFn();
  m_rate.store(format.sampleRate, std::memory_order_relaxed);
  m_frames.store(format.framesPerBuffer, std::memory_order_relaxed);
  m_channels.store(format.channels, std::memory_order_relaxed);
}

void CCapturePump::Deliver(CCaptureBlock& block) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  if (m_sink) m_sink->OnData(&block);
}

void CCapturePump::DeliverSilence(int64_t blocks, const CCaptureFormat& format) {
  const size_t count = static_cast<size_t>(format.framesPerBuffer) * format.channels;
  for (int64_t i = 0; i < blocks && !m_stopping.load(); ++i) {
    // A sink may take the samples; refill only then.
    if (m_silence.samples.size() != count) m_silence.samples.assign(count, 0);
    m_silence.frames = format.framesPerBuffer;
    m_silence.channels = format.channels;
    m_silence.sampleRate = format.sampleRate;
    m_silence.sourceKey = m_key.load();
    Deliver(m_silence);
  }
}

void CCapturePump::ThreadMain() {
  using std::chrono::milliseconds;
  int64_t last = NowMs();
  int64_t elapsed = 0;  // wall time covered
  int64_t fed = 0;      // milliseconds of audio handed on
  int64_t wait = 0;
  int empties = 0;
  int64_t lastRefresh = last;

  while (!m_stopping.load()) {
    // Wait for the device's next buffer, at most one buffer's time.
    const CCaptureFormat format = CurrentFormat();
    if (format.sampleRate > 0 && format.framesPerBuffer > 0) {
      wait = static_cast<int64_t>(static_cast<float>(format.framesPerBuffer) /
                                  static_cast<float>(format.sampleRate) * 1000.0f);
      const bool signalled = m_signal.WaitFor(milliseconds(wait));
      if (m_stopping.load()) break;
      if (signalled) {
        const int64_t now = NowMs();
        elapsed += now + wait - last;
        last = now + wait;
        const int taken = TakeQueued();
        for (int i = 0; i < taken; ++i) {
          CCaptureBlock& block = m_taken[static_cast<size_t>(i)];
          std::lock_guard<std::mutex> lock(m_sinkMutex);
          if (!m_sink) continue;
          if (block.sampleRate > 0)
            fed += static_cast<int64_t>(static_cast<float>(block.frames) /
                                        static_cast<float>(block.sampleRate) * 1000.0f);
          m_sink->OnData(&block);
        }
        empties = 0;
        continue;
      }
    } else {
      std::this_thread::sleep_for(milliseconds(kIdleSleepMs));
    }

    if (++empties < kEmptyWaits) continue;

    // The device delivers nothing: hand on silence until it does again.
    while (!m_stopping.load()) {
      if (m_signal.TryAcquire()) {
        m_signal.Release();  // put the signal back for the wait above
        break;
      }
      if (NowMs() - lastRefresh >= kFormatRefreshMs) {
        RefreshFormat();
        lastRefresh = NowMs();
      }
      const CCaptureFormat silent = CurrentFormat();
      if (silent.framesPerBuffer <= 0 || silent.channels <= 0 || silent.sampleRate <= 0) {
        std::this_thread::sleep_for(milliseconds(kIdleSleepMs));
        continue;
      }
      const int64_t now = NowMs();
      elapsed += now - last;
      last = now;
      if (wait < 1) break;
      const int64_t n = (elapsed - fed) / wait;
      if (n <= 0) {
        // Ahead of the clock: sleep, but never longer than a buffer, so that
        // a stop or a returning device is seen at once.
        std::this_thread::sleep_for(milliseconds(std::min(wait, wait - (elapsed - fed))));
        continue;
      }
      fed += n * wait;
      DeliverSilence(n, silent);
    }
  }
}
