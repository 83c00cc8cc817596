/*
 * Plays the part of a sound device for tests. Each started stream has a thread of its own that
 * fills input, calls the stream's callback and may keep its output, until the callback returns
 * something other than paContinue or AbortStream clears the running flag. Number and flag settings
 * are atomics, so a test can change them while streams run; the opened streams and the kept output
 * are guarded by m_mutex. CloseStream ends the thread before it frees the stream.
 */
#include "tests/support/fake_audio_backend.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tests/support/alloc_counter.h"

PaError FakeAudioBackend::OpenStream(const DeviceRow& row, const StreamParams& params,
                                     PaStreamCallback* callback, void* userData, PaStream** stream) {
  *stream = nullptr;
  // Hold the call open a little so that opens overlapping on two threads show.
  int inProgress = ++opensInProgress_;
  // Raises the maximum without a lock: a failed exchange reloads `seen`, so the loop ends once
  // this value is stored or another thread has stored one at least as high.
  for (int seen = maxConcurrentOpens; inProgress > seen;)
    if (maxConcurrentOpens.compare_exchange_weak(seen, inProgress)) break;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  --opensInProgress_;
  if (!accepts(row, params)) return paInvalidChannelCount;
  auto* s = new Stream;
  s->callback = callback;
  s->userData = userData;
  s->params = params;
  // A stream at 44100 Hz gets 441 frames; a rate of zero or less counts as 48000 and gives 480.
  if (s->params.framesPerBuffer == 0)
    s->params.framesPerBuffer = static_cast<unsigned long>((params.sampleRate > 0 ? params.sampleRate : 48000) / 100);
  s->buffer.assign(static_cast<size_t>(s->params.framesPerBuffer) * params.channels, 0);
  *stream = s;
  ++live;
  std::lock_guard lock(m_mutex);
  opened_.push_back({row.streamDevice, params, std::this_thread::get_id()});
  return paNoError;
}

bool FakeAudioBackend::FillInput(Stream& s) {
  const int64_t limit = inputFrameLimit.load();
  // Checked before a whole block, so the last block may pass the limit: with 480 frames a block
  // and a limit of 1000, 1440 go out. The delivered count is shared by all input streams of this
  // backend.
  if (limit >= 0 && inputFramesDelivered.load() >= limit) return false;
  const double hz = inputToneHz.load();
  const int square = inputSquareAmplitude.load();
  const int channels = std::max(1, s.params.channels);
  const auto frames = static_cast<int64_t>(s.params.framesPerBuffer);
  if (inputPerBuffer) {
    // The phase grows by whole blocks, so dividing it by the block length gives the buffer's
    // number; the max keeps a zero length from dividing by zero.
    std::fill(s.buffer.begin(), s.buffer.end(), inputPerBuffer(s.phase / std::max<int64_t>(frames, 1)));
    s.phase += frames;
    inputFramesDelivered += frames;
    return true;
  }
  for (int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(s.phase + i) / (s.params.sampleRate > 0 ? s.params.sampleRate : 48000);
    // The tone wins over the square wave, and that over the fixed sample. The square wave is
    // negative for frames 0 to 23 and positive for 24 to 47. Counting from the phase keeps both
    // waves unbroken across blocks.
    const auto v = hz > 0       ? static_cast<int16_t>(16384 * std::sin(2 * M_PI * hz * t))
                   : square != 0 ? static_cast<int16_t>(((s.phase + i) / 24) % 2 ? square : -square)
                                 : inputSample.load();
    for (int c = 0; c < channels; ++c) s.buffer[static_cast<size_t>(i * channels + c)] = v;
  }
  s.phase += frames;
  inputFramesDelivered += frames;
  return true;
}

namespace {

// Buffers per device period, as PortAudio's ALSA host API chooses them for
// four periods within the suggested latency.
int64_t PeriodBuffers(const StreamParams& params) {
  const auto frames = static_cast<int64_t>(params.framesPerBuffer);
  const auto bufferSize = static_cast<int64_t>(params.suggestedLatency * params.sampleRate);
  if (frames <= 0 || bufferSize <= frames) return 1;
  // With 480 frames, 48000 Hz and 0.1 s latency the buffer is 4800 frames: the period doubles to
  // 960 and 1920, where only 2 periods fit, so it steps back to 960 and the answer is 2 buffers.
  int64_t period = frames;
  while (bufferSize / period > 4) period *= 2;
  if (bufferSize / period < 4 && period > frames) period /= 2;
  return period / frames;
}

}  // namespace

PaError FakeAudioBackend::StartStream(PaStream* stream) {
  ++starts;
  // Each failing start takes one from the count by compare-exchange, so starts on two threads
  // cannot use up the same one.
  for (int left = startTimeouts.load(); left > 0;)
    if (startTimeouts.compare_exchange_weak(left, left - 1)) return paTimedOut;
  auto* s = static_cast<Stream*>(stream);
  s->running = true;
  s->thread = std::thread([this, s] {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto rate = static_cast<int64_t>(s->params.sampleRate > 0 ? s->params.sampleRate : 48000);
    int64_t paced = 0;  // frames whose time has passed, at real time
    // One callback: false when the stream ends.
    auto callOnce = [&] {
      if (holding) {
        // Without real time nothing else slows the loop, so the pause belongs here; at real time
        // the outer loop has already waited.
        if (!realTime) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
      }
      if (s->params.input) {
        if (s->params.format != paInt16) {
          std::fill(s->buffer.begin(), s->buffer.end(), inputSample.load());
        } else if (!FillInput(*s)) {
          if (!realTime) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return true;
        }
      }
      const void* in = s->params.input ? s->buffer.data() : nullptr;
      void* out = s->params.input ? nullptr : s->buffer.data();
      int result = paContinue;
      // Only the stream's callback runs inside the count, so the growth of output_ below is not
      // charged to it.
      const auto allocations = testsupport::CountAllocations(
          [&] { result = s->callback(in, out, s->params.framesPerBuffer, nullptr, 0, s->userData); });
      if (allocations) callbackAllocations += *allocations;
      ++callbacks;
      if (!s->params.input && s->params.format == paInt16 && keepOutput) {
        std::lock_guard lock(m_mutex);
        // The size is tested before a block is added, so the last block may run past the 1,920,000
        // samples.
        if (output_.size() < 48000 * 2 * 20) output_.insert(output_.end(), s->buffer.begin(), s->buffer.end());
      }
      if (result != paContinue) return false;
      if (!realTime) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return true;
    };
    bool going = true;
    while (s->running && going) {
      // At real time a device with a longer period hands on all its
      // buffers at once, when the period's time has passed.
      const int64_t buffers = realTime ? PeriodBuffers(s->params) : 1;
      if (realTime) {
        paced += static_cast<int64_t>(s->params.framesPerBuffer) * buffers;
        // The deadline comes from the start time and the total of frames, so a late wake-up does
        // not add to later ones: 960 frames a round at 48000 Hz fall due at 20 ms, 40 ms and so
        // on.
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(paced * 1000000000 / rate));
      }
      for (int64_t b = 0; b < buffers && s->running && going; ++b) going = callOnce();
    }
  });
  return paNoError;
}

PaError FakeAudioBackend::AbortStream(PaStream* stream) {
  auto* s = static_cast<Stream*>(stream);
  s->running = false;
  // Waits for a callback in progress, so none runs after this returns. A stream never started or
  // already aborted has nothing to join, which lets CloseStream follow AbortStream.
  if (s->thread.joinable()) s->thread.join();
  return paNoError;
}

PaError FakeAudioBackend::CloseStream(PaStream* stream) {
  auto* s = static_cast<Stream*>(stream);
  // The thread must be joined before the delete, since destroying a joinable std::thread ends the
  // process.
  AbortStream(s);
  delete s;
  --live;
  return paNoError;
}

std::vector<FakeAudioBackend::Opened> FakeAudioBackend::OpenedStreams() {
  std::lock_guard lock(m_mutex);
  return opened_;
}

std::vector<int16_t> FakeAudioBackend::Output() {
  std::lock_guard lock(m_mutex);
  return output_;
}

DeviceRow OutputRow(const std::string& name, const std::string& id, int channels) {
  DeviceRow r;
  r.name = name;
  r.id = id;
  r.maxOut = channels;
  r.defaultRate = 48000;
  r.lowOutLatency = 0.05;
  r.streamDevice = id;
  return r;
}

DeviceRow TwinRow(const std::string& name, const std::string& id, int channels) {
  DeviceRow r;
  r.name = name + " (loopback)";
  r.id = id;
  r.maxIn = channels;
  r.defaultRate = 48000;
  r.lowInLatency = 0.05;
  r.loopback = true;
  // Only the stream device gets the suffix; given an output's id, the twin row shares that id.
  r.streamDevice = id + ".monitor";
  return r;
}

std::shared_ptr<CqAudioDev> Device(int type, const wchar_t* id, const wchar_t* name, int in, int out) {
  auto dev = std::make_shared<CqAudioDev>();
  dev->ModifyInfo([&](CqDevInfo& info) {
    info.type = type;
    info.id = id;
    info.name = name;
    info.inChannels = in;
    info.outChannels = out;
  });
  return dev;
}

DeviceRow MicRow(const std::string& name, const std::string& id, int channels) {
  DeviceRow r;
  r.name = name;
  r.id = id;
  r.maxIn = channels;
  r.defaultRate = 48000;
  r.lowInLatency = 0.05;
  r.streamDevice = id;
  return r;
}
