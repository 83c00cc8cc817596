#pragma once
// The effect graph of one recording: a linker of the effect library with the
// system sound's chain (0) and the microphone's chain (1), joined by a mixer
// when both sources record, converting to the encoder's format. Samples still
// inside a linker that is being replaced are kept in a spill FIFO and handed
// out first. Used by the output thread alone.
#include <cstdint>
#include <set>
#include <vector>

#include "audio/arg_output.h"
#include "audio/capture_block.h"
#include "platform/effects/qae.h"
#include "platform/ffmpeg/ff_ptr.h"

// The chain keys; note they are the reverse of the sources' keys.
enum ChainKey : int {
  CHAIN_SYSTEM = 0,
  CHAIN_MIC = 1,
};

// An output format of the chains.
struct ChainFormat {
  int fmt = AE_SMPL_FMT_S16;  // AESmplFmt
  int channels = 0;
  int sampleRate = 0;
  bool operator==(const ChainFormat&) const = default;
};

class CEffectChain {
 public:
  CEffectChain() = default;
  ~CEffectChain();
  CEffectChain(const CEffectChain&) = delete;
  CEffectChain& operator=(const CEffectChain&) = delete;

  // Makes the linker; 0, or -1 when the library gives none.
  int CreateLinker();
  IAELinker* Linker() const { return m_linker; }

  // Registers `key` and appends the enabled effects of `list` for a source of
  // `format`'s channels and rate (of the block only those are used). A chain
  // with no usable effect gets a pass-through volume, so that it can still
  // be linked. -1 without a linker.
  int AddSourceChain(int key, const CEffectArgList* list, const CCaptureBlock& format);
  // With both chains registered: a mixer of both tails into `out`, then the
  // output list's effects after it. 0 with one chain; -1 on failure.
  int SetupMixer(const CEffectArgList* outputList, const ChainFormat& out,
                 const CCaptureBlock& system, const CCaptureBlock& mic);
  // Sets the chains' formats (through the mixer when both record) and starts
  // the linker; answers the linker's start result (0 success).
  int SetupOutput(const ChainFormat& out, const CEffectArgList* outputList,
                  const CCaptureBlock& system, const CCaptureBlock& mic);
  // Moves what the linker holds into the spill FIFO, makes a new linker and
  // builds the registered chains again from `settings`.
  int Rebuild(int wanted, const ChainFormat& out, const CArgOutput* settings,
              const CCaptureBlock& system, const CCaptureBlock& mic);
  // Fills `wanted` samples of `frame` (spilled ones first) when the linker has
  // that many ready; else answers 0 and leaves the frame alone.
  int Pull(AVFrame* frame, int wanted);
  // Ends the input at the end of a recording: what the effects and
  // converters still hold becomes ready. 0, or -1 without a started linker.
  int EndInput();
  // Fills at most `most` samples of `frame` (spilled ones first) from
  // whatever is ready and answers the count; 0 when nothing is left.
  int PullRest(AVFrame* frame, int most);
  void Reset();

  // Sets the volume of a running chain in place: the volume effect made from
  // the first volume entry of its list takes the new "volume_ratio", every
  // other effect keeps its state (noise suppression, pitch) and nothing
  // already inside the chain is lost. -1 when the chain has no such effect
  // (its list has no enabled first volume entry): nothing audible to change.
  int SetVolume(int chainKey, float ratio);
  // The effects appended to a chain, in order (owned by the linker).
  const std::vector<IAEEffect*>& Effects(int chainKey) const;

  // Writes one block of interleaved S16 samples into a chain.
  int Write(int chainKey, const int16_t* samples, int frames);
  // Output samples ready in the linker (the spill FIFO not counted).
  int Available() const { return m_linker ? m_linker->Available() : 0; }
  int Spilled() const { return m_fifo ? av_audio_fifo_size(m_fifo.get()) : 0; }

 private:
  bool Has(int key) const { return m_keys.count(key) != 0; }
  int Drain(int wanted);
  int Fill(AVFrame* frame, int wanted);
  void ReleaseLinker();
  void FreeFifo();
  uint8_t** PullBuffer(int channels, int samples, int fmt);

  ff::AudioFifoPtr m_fifo;
  ChainFormat m_fifoFormat;
  IAEEffect* m_tails[2] = {nullptr, nullptr};  // owned by the linker
  IAEEffect* m_volumes[2] = {nullptr, nullptr};  // of each list's first volume entry
  std::vector<IAEEffect*> m_effects[2];
  std::set<int> m_keys;
  IAELinker* m_linker = nullptr;
  ChainFormat m_started;  // what the current linker puts out
  bool m_hasStarted = false;
  // Reused between pulls, so a frame costs no allocation.
  uint8_t** m_pullBuf = nullptr;
  ChainFormat m_pullFormat;
  int m_pullSamples = 0;
};
