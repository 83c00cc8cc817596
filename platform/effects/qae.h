#pragma once
// The audio-effect library: argument objects, effects, linkers that run chains
// of effects (with an optional mixer joining two chains) and sample buffers.
//
// Sample formats are numbered as FFmpeg's AVSampleFormat, so the two format
// conversions are the identity; packed and planar layouts are both supported.
// A plane-pointer array holds one plane for a packed format and one plane per
// channel for a planar one; counts and offsets are in samples per channel.
#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct AVFrame;

enum AESmplFmt : int {
  AE_SMPL_FMT_NONE = -1,
  AE_SMPL_FMT_U8 = 0,
  AE_SMPL_FMT_S16 = 1,
  AE_SMPL_FMT_S32 = 2,
  AE_SMPL_FMT_FLT = 3,
  AE_SMPL_FMT_DBL = 4,
  AE_SMPL_FMT_U8P = 5,
  AE_SMPL_FMT_S16P = 6,
  AE_SMPL_FMT_S32P = 7,
  AE_SMPL_FMT_FLTP = 8,
  AE_SMPL_FMT_DBLP = 9,
  AE_SMPL_FMT_S64 = 10,
  AE_SMPL_FMT_S64P = 11,
};

enum AEEffectType : int {
  AE_EFFECT_BGMIX = 2,           // background file mixed in ("mix_*")
  AE_EFFECT_SPEED = 5,           // tempo ("sox_ratio")
  AE_EFFECT_VOLUME = 6,          // gain ("volume_ratio")
  AE_EFFECT_PITCH = 8,           // pitch shift ("st_pitch")
  AE_EFFECT_NOISE_SUPPRESS = 9,  // noise suppression ("webrtc_ns_level")
  AE_EFFECT_MIXER = 12,          // joins input ports 0 and 1 ("mixmem_*")
  AE_EFFECT_AGC = 13,            // automatic gain control ("agc_type")
};

namespace QAE {

// Argument keys of the effects.
inline constexpr const char* kArgMixRepeat = "mix_repeat";        // bool: loop the file
inline constexpr const char* kArgMixFileName = "mix_file_name";   // string: UTF-8 path
inline constexpr const char* kArgMixStart = "mix_start";          // int64: ms into the stream
inline constexpr const char* kArgMixNmb = "mix_nmb";              // int64: ms of mixing
inline constexpr const char* kArgMixVolumeDst = "mix_volume_dst"; // int: file level, percent
inline constexpr const char* kArgMixVolumeSrc = "mix_volume_src"; // int: stream level, percent
inline constexpr const char* kArgSpeedRatio = "sox_ratio";        // float: 2.0 twice as fast
inline constexpr const char* kArgVolumeRatio = "volume_ratio";    // float: 1.0 unchanged, 0 mute
inline constexpr const char* kArgPitch = "st_pitch";              // float: 1.0 unchanged
inline constexpr const char* kArgNsLevel = "webrtc_ns_level";     // int: 0 low .. 3 very high
inline constexpr const char* kArgMixerOutRate = "mixmem_Outsmpl"; // int: Hz
inline constexpr const char* kArgMixerOutChannels = "mixmem_Outchnl";
inline constexpr const char* kArgMixerOutFormat = "mixmem_Outfmt"; // int: AESmplFmt
inline constexpr const char* kArgAgcType = "agc_type";            // int: 1 adaptive digital

}  // namespace QAE

// A set of named values. Numeric getters convert between the numeric kinds
// (an int stored under a key reads back as a float and the other way round);
// a missing key or one of another kind gives the default.
class IAEArg {
 public:
  virtual ~IAEArg() = default;
  // Makes this object hold exactly the values of `other` (null: no change).
  virtual void CopyFrom(const IAEArg* other) = 0;
  virtual void SetString(const char* key, const char* value) = 0;
  virtual void SetBool(const char* key, bool value) = 0;
  virtual void SetFloat(const char* key, float value) = 0;
  virtual void SetInt64(const char* key, int64_t value) = 0;
  virtual void SetInt(const char* key, int value) = 0;
  virtual int GetInt(const char* key, int def) const = 0;
  // The stored text, or `def`; valid until the key is changed.
  virtual const char* GetString(const char* key, const char* def) const = 0;
  virtual bool GetBool(const char* key, bool def) const = 0;
  virtual int64_t GetInt64(const char* key, int64_t def) const = 0;
  virtual float GetFloat(const char* key, float def) const = 0;
};

// One effect. Its arguments are read when the linker holding it starts.
// Input formats are per port (the mixer has ports 0 and 1, every other effect
// port 0); the linker sets them from the format that reaches the effect.
class IAEEffect {
 public:
  virtual ~IAEEffect() = default;
  virtual int GetType() const = 0;
  virtual int SetInChannels(int channels, int port = 0) = 0;
  virtual int SetInSampleRate(int rate, int port = 0) = 0;
  virtual int SetInFormat(int fmt, int port = 0) = 0;
  virtual IAEArg* GetArg() = 0;
  // Takes over what has changed in its arguments while the linker runs, for
  // the arguments that can change live (the volume's "volume_ratio"), and
  // keeps everything else it holds; 0, or -1 for an effect without such.
  virtual int ApplyLiveArgs() = 0;
};

// Chains of effects keyed by an int. Samples written into a chain pass its
// effects in order and come out converted to the chain's output format. When
// chains are linked to a mixer, chain 0 continues after the mixer (effects
// appended to it later run on the mixed signal) and its output format is the
// linker's; the other linked chain ends in the mixer.
// Results: 0 or a sample count for success, negative for failure.
class IAELinker {
 public:
  virtual ~IAELinker() = default;
  // Feeds the output of `tail` (the last effect of chain `input`) into port
  // `input` of `mixer`; the linker takes the mixer.
  virtual int LinkToMixer(int input, IAEEffect* tail, IAEEffect* mixer) = 0;
  // Appends an effect to a chain; the linker takes the effect, also on failure.
  virtual int AppendEffect(int chain, IAEEffect* effect) = 0;
  virtual int SetChainFormat(int chain, int inFmt, int inChannels, int inRate, int outFmt,
                             int outChannels, int outRate) = 0;
  // Writes samples in the chain's input format; answers the count taken.
  virtual int Write(int chain, const uint8_t* const* planes, int samples) = 0;
  // Output samples ready to read.
  virtual int Available() = 0;
  // Reads at most `most` output samples; answers the count read.
  virtual int Read(uint8_t* const* planes, int most) = 0;
  // Start(1) prepares every effect and starts the chains (0 is success);
  // Start(0) ends the input: what the effects still hold becomes available.
  virtual int Start(int start) = 0;
};

// A linker fed and read with FFmpeg frames.
class IAELinkerFfmpeg : public IAELinker {
 public:
  // Writes a frame in the chain's input format; the caller keeps the frame.
  virtual int SendFrame(int chain, const AVFrame* frame) = 0;
  // A new frame of `samples` output samples that the caller frees with
  // av_frame_free, or null when fewer are ready. With `flush`, whatever is
  // ready (at least one sample) is returned; the frame is allocated for
  // `samples` and the part past its nb_samples is silence.
  virtual AVFrame* ReceiveFrame(int samples, bool flush) = 0;
};

namespace QAE {

IAEArg* __gnrArg();
void __releaseArg(IAEArg** arg);

// A new effect of an AEEffectType, or null for a type the library does not make.
IAEEffect* __gnrEffect(int type);

IAELinker* __gnrLinker();
IAELinkerFfmpeg* __gnrLinkerFfmpeg();
void __releaseLinker(IAELinker** linker);
void __releaseLinker(IAELinkerFfmpeg** linker);

// A buffer of `samples` samples per channel, or null; free with __releaseSmplBuf.
uint8_t** __newSmplBuf(int channels, int samples, int fmt);
// Copies `count` samples from `src` at `srcOffset` to `dst` at `dstOffset`;
// answers `count`, or negative for bad arguments.
int __CopySmplBuf(int channels, int fmt, int srcOffset, int count, const uint8_t* const* src,
                  int dstOffset, uint8_t* const* dst);
void __releaseSmplBuf(uint8_t** planes);

AVSampleFormat __aefmtToFFfmt(int fmt);
int __FffmtToAefmt(AVSampleFormat fmt);

}  // namespace QAE
