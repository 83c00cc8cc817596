/*
 * Plays a microphone without hardware. OpenStream() hands out a heap-allocated Stream as the
 * opaque stream pointer, and StartStream() runs a thread that fills its buffer and calls the
 * callback. CloseStream() joins that thread before deleting the Stream, because the thread uses it
 * until it ends.
 */
#include "tests/ui/controls/tone_backend.h"

#include <chrono>

DeviceTable ToneBackend::GetTable() {
  DeviceRow mic;
  mic.name = "Tone microphone";
  mic.id = "tone-mic";
  mic.maxIn = kChannels;
  mic.defaultRate = kRate;
  mic.lowInLatency = 0.05;
  mic.streamDevice = mic.id;
  DeviceTable table;
  table.rows.push_back(mic);
  table.defaultIn = 0;
  return table;
}

PaError ToneBackend::OpenStream(const DeviceRow&, const StreamParams& params, PaStreamCallback* callback,
                                void* userData, PaStream** stream) {
  auto* s = new Stream;
  s->callback = callback;
  s->userData = userData;
  s->params = params;
  // Zero leaves the block size to the backend: 48000 / 100 = 480 frames, which is 10 ms.
  if (s->params.framesPerBuffer == 0) s->params.framesPerBuffer = kRate / 100;
  *stream = s;
  return paNoError;
}

PaError ToneBackend::StartStream(PaStream* stream) {
  auto* s = static_cast<Stream*>(stream);
  s->running = true;
  s->thread = std::thread([this, s] {
    const size_t frames = s->params.framesPerBuffer;
    const size_t channels = static_cast<size_t>(s->params.channels > 0 ? s->params.channels : 1);
    s->buffer.assign(frames * channels, 0);
    auto next = std::chrono::steady_clock::now();
    while (s->running) {
      // Read once per block, so a new amplitude takes effect from the next block on.
      const int a = amplitude.load();
      // The sign flips every 24 frames, so 480 frames hold ten whole periods and the blocks join
      // without a break.
      for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c)
          s->buffer[f * channels + c] = static_cast<int16_t>((f / 24) % 2 ? a : -a);
      if (s->callback(s->buffer.data(), nullptr, frames, nullptr, 0, s->userData) != paContinue) break;
      // Advancing a fixed deadline keeps the callback's own running time from adding up as drift.
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  });
  return paNoError;
}

PaError ToneBackend::AbortStream(PaStream* stream) {
  auto* s = static_cast<Stream*>(stream);
  s->running = false;
  // The check lets CloseStream() call this for a stream that was never started or is already
  // aborted.
  if (s->thread.joinable()) s->thread.join();
  return paNoError;
}

PaError ToneBackend::CloseStream(PaStream* stream) {
  auto* s = static_cast<Stream*>(stream);
  AbortStream(s);
  delete s;
  return paNoError;
}
