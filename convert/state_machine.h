#pragma once
// Drives one conversion job: owns the demuxer, decoders, converters,
// encoders, bitstream filters and muxer, and runs small states (open, read,
// decode, convert, encode, write, drain, error) one after another on the
// caller's thread. A hook is called before every step and may change the
// next state or stop the run.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "convert/audio_convert.h"
#include "convert/convert_params.h"
#include "convert/decoder.h"
#include "convert/demuxer.h"
#include "convert/encoder.h"
#include "convert/image_convert.h"
#include "convert/mc_error.h"
#include "convert/muxer.h"
#include "platform/ffmpeg/ff_ptr.h"

class MCStateMachine;

enum MCStateId : int {
  kStateInit = 0,
  kStateDeMux = 1,
  kStateDeCode = 2,
  kStateConvert = 3,
  kStateEnCode = 4,
  kStateMux = 5,
  kStateFlush = 6,
  kStateEnd = 7,
  kStateError = 8,
};

// Stream kinds are FFmpeg media types: 0 video, 1 audio, 2 data, 3 subtitle, 4 attachment.
inline constexpr int kMCKinds = 5;

class IStateMachineHook {
 public:
  virtual ~IStateMachineHook() = default;
  // Called before every step; may change the machine's previous and next
  // state, unreference its frame, or call Stop. Always 0.
  virtual int StatePrepare(MCStateMachine* machine) = 0;
};

class StateBase {
 public:
  virtual ~StateBase() = default;
  virtual int StateHandle(MCStateMachine* machine) = 0;
  virtual int GetNextState() { return next; }
  virtual int GetStateId() = 0;

 protected:
  int next = 0;
};

// The job's picture and audio settings plus what the stream set-up learns.
struct MCExtendedSettings {
  MCAudioVideoSettings settings;
  int inputRotation = 0;
  uint8_t gifPalette = 0;
  std::string burnSubtitleSource;
};

class MCStateMachine {
 public:
  MCStateMachine(const MCConvertParams& job, const std::string& inputPath,
                 const std::string& outputPath);
  MCStateMachine(const MCStateMachine&) = delete;
  MCStateMachine& operator=(const MCStateMachine&) = delete;
  ~MCStateMachine();

  // Runs until the end state or until stopped; the machine's error code.
  int Run();
  // Aborts every decoder and ends the loop at its next turn.
  void Stop();

  // Stream set-up, called by the init state.
  int SetupStreams(MCExtendedSettings& ext);
  int SetupAmvAudio();
  int SetupConverters(MCExtendedSettings& ext);
  void BuildEffectList(const MCExtendedSettings& ext, MCAudioConvertArgs* audioArgs);

  // One kind of the stream set-up (`loopPosition` 0 video, 1 audio, 2
  // subtitle): 0 when it is set up or skipped, kStreamRefused when the muxer
  // takes no more streams, else the failure's negative code.
  int SetupKind(MCExtendedSettings& ext, int kind, int loopPosition, int defaultId);
  static constexpr int kStreamRefused = 1;

  // Marks the component whose error record explains a failure about to be
  // handled by the error state.
  void SetFailed(const MCErrorRecord* record) { failed = record; }

  std::unique_ptr<MCDeMuxerBase> demuxer;
  std::unique_ptr<MCMuxerBase> muxer;
  AVStream* inStreams[kMCKinds] = {};
  AVStream* outStreams[kMCKinds] = {};
  std::unique_ptr<MCEnCoderBase> encoders[kMCKinds];
  std::unique_ptr<MCDeCoderBase> decoders[kMCKinds];
  ff::BitstreamFilterPtr bitstreamFilters[kMCKinds];
  bool bsfActive[kMCKinds] = {};
  bool streamCopy[kMCKinds] = {};
  std::unique_ptr<MCIImageConvert> imageConverter;
  std::unique_ptr<MCIAudioConvert> audioConverter;
  MCConvertParams job;
  int currentKind = -1;
  int previousState = kStateError;
  int currentState = kStateInit;
  ff::PacketPtr packet;
  ff::FramePtr frame;
  ff::Subtitle subtitle;
  std::string inputPath;
  std::string outputPath;
  MCErrorRecord error;
  int64_t startTime = 0;
  int64_t readTime = 0;
  int64_t bytesRead = 0;
  int64_t fileSize = 0;
  std::atomic<bool> running{true};
  IStateMachineHook* hook = nullptr;  // not owned
  std::map<int, std::unique_ptr<StateBase>> states;
  const MCErrorRecord* failed = nullptr;
  // Counters kept for tests and benchmarks.
  int64_t packetsCopied = 0;
  int64_t packetsEncoded = 0;

  MCAudioConvertBase* AudioConverter() const {
    return static_cast<MCAudioConvertBase*>(audioConverter.get());
  }
};
