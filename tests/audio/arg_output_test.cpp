/*
 * Checks the record of recording settings: its defaults, its copies, its two effect chains and the
 * file names it makes. Effect arguments are library objects, held by a small owner that releases
 * them at scope end; their address goes to SetEffectArg and the record is then read back. Two
 * helpers reduce a chain to its types in order, with or without the entries switched off. Each
 * test builds its own records, so none depends on another.
 */
#include "audio/arg_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <vector>

#include "foundation/text_codec.h"
#include "tests/support/temp_dir.h"

namespace {

// An argument object of the library that the test releases itself.
struct ArgHolder {
  IAEArg* arg = QAE::__gnrArg();
  ArgHolder() = default;
  // The initializer here replaces the field's default one, so a move allocates no second object.
  // Nulling the source leaves one owner; its destructor still runs and then hands ReleaseEffectArg
  // the address of a null pointer.
  ArgHolder(ArgHolder&& other) noexcept : arg(other.arg) { other.arg = nullptr; }
  ArgHolder(const ArgHolder&) = delete;
  ArgHolder& operator=(const ArgHolder&) = delete;
  ~ArgHolder() { ReleaseEffectArg(&arg); }
};

// Returned by value: the holder is either built in place or moved, so the object is released once,
// when the caller's holder ends.
ArgHolder FloatArg(const char* key, float value) {
  ArgHolder holder;
  holder.arg->SetFloat(key, value);
  return holder;
}

std::vector<int> Types(const CEffectArgList& list) {
  std::vector<int> types;
  for (const CEffectArg& entry : list) types.push_back(entry.effectType);
  return types;
}

std::vector<int> EnabledTypes(const CEffectArgList& list) {
  std::vector<int> types;
  for (const CEffectArg& entry : list)
    if (entry.enabled) types.push_back(entry.effectType);
  return types;
}

}  // namespace

TEST(ArgOutput, DefaultsDescribeABothSourcesMp3Recording) {
  CArgOutput arg;
  EXPECT_EQ(arg.sourceMode, SOURCE_MODE_BOTH);
  EXPECT_EQ(arg.formatId, 1);
  EXPECT_EQ(arg.sampleRate, 44100);
  EXPECT_EQ(arg.channels, 2);
  EXPECT_DOUBLE_EQ(arg.quality, 256.0);
  EXPECT_FALSE(arg.splitOn);
  EXPECT_EQ(arg.splitMs, 60000);
  EXPECT_EQ(arg.speakerName, L"__device_in_render_default");
  EXPECT_EQ(arg.micName, L"__device_in_capture_default");
  EXPECT_TRUE(arg.speakerId.empty() && arg.micId.empty());
  EXPECT_TRUE(arg.speakerEffects.empty() && arg.micEffects.empty() && arg.outputEffects.empty());
  EXPECT_EQ(arg.outputCall, nullptr);
  EXPECT_EQ(arg.userData, nullptr);
  EXPECT_FALSE(arg.IsEffectEnabled(false, AE_EFFECT_VOLUME));
}

TEST(ArgOutput, CopiesOwnTheirEffectArgumentsAndOutliveTheSource) {
  // On the heap so that the source can be destroyed halfway through the test, while its copies
  // live on.
  auto original = std::make_unique<CArgOutput>();
  {
    // These holders release their objects at the end of the block, so later reads must reach
    // objects that the records hold themselves.
    ArgHolder mic = FloatArg(QAE::kArgVolumeRatio, 0.5f);
    ArgHolder pitch = FloatArg(QAE::kArgPitch, 1.5f);
    ArgHolder speaker = FloatArg(QAE::kArgVolumeRatio, 0.25f);
    original->SetEffectArg(false, AE_EFFECT_VOLUME, &mic.arg, false, true);
    original->SetEffectArg(false, AE_EFFECT_PITCH, &pitch.arg, false, false);
    original->SetEffectArg(true, AE_EFFECT_VOLUME, &speaker.arg, false, true);
  }
  int marker = 0;
  original->userData = &marker;

  CArgOutput copy(*original);
  CArgOutput assigned;
  assigned = *original;
  assigned = assigned;  // self-assignment changes nothing

  // Writing 2.0 through each copy must leave the 0.5 of the source alone; a shared argument object
  // would show up as 2.0.
  for (CArgOutput* target : {&copy, &assigned}) {
    ASSERT_EQ(target->micEffects.size(), 2u);
    EXPECT_NE(target->micEffects[0].args, original->micEffects[0].args);
    EXPECT_EQ(target->userData, &marker);
    target->micEffects[0].args->SetFloat(QAE::kArgVolumeRatio, 2.0f);
  }
  EXPECT_FLOAT_EQ(original->micEffects[0].args->GetFloat(QAE::kArgVolumeRatio, 0), 0.5f);

  // With the source gone, the copies must still give 1.5 and 0.25, and the 2.0 written above.
  original.reset();
  EXPECT_FLOAT_EQ(copy.micEffects[1].args->GetFloat(QAE::kArgPitch, 0), 1.5f);
  EXPECT_FALSE(copy.micEffects[1].enabled);
  EXPECT_FLOAT_EQ(assigned.speakerEffects[0].args->GetFloat(QAE::kArgVolumeRatio, 0), 0.25f);
  EXPECT_FLOAT_EQ(assigned.micEffects[0].args->GetFloat(QAE::kArgVolumeRatio, 0), 2.0f);
}

// The first argument picks the speaker chain (true) or the microphone chain (false), the fourth
// asks for the front, the fifth is the switch. The microphone chain grows from noise suppression
// alone to suppression, volume, and then to pitch, suppression, volume.
TEST(ArgOutput, SetEffectArgPlacesNewEntriesAndUpdatesExistingOnes) {
  CArgOutput arg;
  ArgHolder ns;
  ns.arg->SetInt(QAE::kArgNsLevel, 2);
  // At the front of an empty list: appended.
  arg.SetEffectArg(false, AE_EFFECT_NOISE_SUPPRESS, &ns.arg, true, true);
  ArgHolder volume = FloatArg(QAE::kArgVolumeRatio, 1.0f);
  arg.SetEffectArg(false, AE_EFFECT_VOLUME, &volume.arg, false, true);
  ArgHolder pitch = FloatArg(QAE::kArgPitch, 1.2f);
  // At the front of a non-empty list: first.
  arg.SetEffectArg(false, AE_EFFECT_PITCH, &pitch.arg, true, false);
  EXPECT_EQ(Types(arg.micEffects),
            (std::vector<int>{AE_EFFECT_PITCH, AE_EFFECT_NOISE_SUPPRESS, AE_EFFECT_VOLUME}));
  EXPECT_TRUE(arg.speakerEffects.empty());

  // An existing type keeps its place and takes the new values and switch.
  ArgHolder higher = FloatArg(QAE::kArgPitch, 1.8f);
  arg.SetEffectArg(false, AE_EFFECT_PITCH, &higher.arg, false, true);
  ArgHolder muted = FloatArg(QAE::kArgVolumeRatio, 0.0f);
  // The front is asked for, yet volume stays third: the place counts only when an entry is new.
  arg.SetEffectArg(false, AE_EFFECT_VOLUME, &muted.arg, true, false);
  EXPECT_EQ(Types(arg.micEffects),
            (std::vector<int>{AE_EFFECT_PITCH, AE_EFFECT_NOISE_SUPPRESS, AE_EFFECT_VOLUME}));
  EXPECT_TRUE(arg.IsEffectEnabled(false, AE_EFFECT_PITCH));
  EXPECT_FALSE(arg.IsEffectEnabled(false, AE_EFFECT_VOLUME));
  EXPECT_FALSE(arg.IsEffectEnabled(true, AE_EFFECT_PITCH));
  EXPECT_FLOAT_EQ(arg.micEffects[0].args->GetFloat(QAE::kArgPitch, 0), 1.8f);

  // The record holds copies: the caller's objects stay the caller's.
  higher.arg->SetFloat(QAE::kArgPitch, 3.0f);
  EXPECT_FLOAT_EQ(arg.micEffects[0].args->GetFloat(QAE::kArgPitch, 0), 1.8f);
}

// The chains that the settings loader's six entries give for its switches.
TEST(ArgOutput, LoadedSwitchesGiveTheChainsInOrder) {
  struct Case {
    bool ns, agc, pitchOn;
    float pitch;
    std::vector<int> mic, speaker;
  };
  const std::vector<Case> cases = {
      {false, false, false, 1.0f, {AE_EFFECT_VOLUME}, {AE_EFFECT_VOLUME}},
      {true, false, false, 1.0f, {AE_EFFECT_NOISE_SUPPRESS, AE_EFFECT_VOLUME}, {AE_EFFECT_VOLUME}},
      {false, true, false, 1.0f, {AE_EFFECT_VOLUME, AE_EFFECT_AGC},
       {AE_EFFECT_VOLUME, AE_EFFECT_AGC}},
      {false, false, true, 1.5f, {AE_EFFECT_PITCH, AE_EFFECT_VOLUME}, {AE_EFFECT_VOLUME}},
      {true, true, true, 0.7f,
       {AE_EFFECT_NOISE_SUPPRESS, AE_EFFECT_PITCH, AE_EFFECT_VOLUME, AE_EFFECT_AGC},
       {AE_EFFECT_VOLUME, AE_EFFECT_AGC}},
  };
  for (const Case& c : cases) {
    CArgOutput arg;
    ArgHolder pitch = FloatArg(QAE::kArgPitch, c.pitch);
    // Entries go in even when their switch is off, so the order is the same in all cases. Pitch,
    // volume and AGC are appended, then noise suppression is put in front: suppression, pitch,
    // volume, AGC.
    arg.SetEffectArg(false, AE_EFFECT_PITCH, &pitch.arg, false, c.pitchOn);
    ArgHolder volume = FloatArg(QAE::kArgVolumeRatio, 1.0f);
    arg.SetEffectArg(false, AE_EFFECT_VOLUME, &volume.arg, false, true);
    // One object serves both chains, since the record copies what it is given.
    arg.SetEffectArg(true, AE_EFFECT_VOLUME, &volume.arg, false, true);
    ArgHolder agc;
    agc.arg->SetInt(QAE::kArgAgcType, 1);
    arg.SetEffectArg(true, AE_EFFECT_AGC, &agc.arg, false, c.agc);
    arg.SetEffectArg(false, AE_EFFECT_AGC, &agc.arg, false, c.agc);
    ArgHolder ns;
    ns.arg->SetInt(QAE::kArgNsLevel, 2);
    arg.SetEffectArg(false, AE_EFFECT_NOISE_SUPPRESS, &ns.arg, true, c.ns);

    SCOPED_TRACE(testing::Message() << "ns " << c.ns << " agc " << c.agc << " pitch " << c.pitchOn);
    EXPECT_EQ(Types(arg.micEffects), (std::vector<int>{AE_EFFECT_NOISE_SUPPRESS, AE_EFFECT_PITCH,
                                                       AE_EFFECT_VOLUME, AE_EFFECT_AGC}));
    EXPECT_EQ(EnabledTypes(arg.micEffects), c.mic);
    EXPECT_EQ(EnabledTypes(arg.speakerEffects), c.speaker);
    // Pitch sits at index 1 behind noise suppression, and keeps its value even when it is off.
    EXPECT_FLOAT_EQ(arg.micEffects[1].args->GetFloat(QAE::kArgPitch, 0), c.pitch);
    EXPECT_EQ(arg.IsEffectEnabled(false, AE_EFFECT_PITCH), c.pitchOn);
  }
}

// Milliseconds are padded to four digits, so 45 gives 0045, while the year is written as it is, so
// 987 stays three digits. A format id without a known type yields a name with no extension.
TEST(ArgOutput, MakeFileNameStampsLocalTimeWithFourDigitMilliseconds) {
  struct Case {
    CLocalTime time;
    int formatId;
    std::wstring name;
  };
  const std::vector<Case> cases = {
      {{2024, 3, 5, 9, 7, 2, 45}, 1, L"2024-03-05__09-07-02-0045.mp3"},
      {{2025, 1, 1, 12, 0, 0, 0}, 2, L"2025-01-01__12-00-00-0000.wav"},
      {{987, 12, 31, 23, 59, 59, 999}, 4, L"987-12-31__23-59-59-0999.flac"},
      {{2024, 3, 5, 9, 7, 2, 45}, 999, L"2024-03-05__09-07-02-0045"},  // no such type
  };
  for (const Case& c : cases) {
    CArgOutput arg;
    arg.formatId = c.formatId;
    arg.MakeFileName(c.time);
    EXPECT_EQ(arg.fileName, c.name);
  }

  CArgOutput now;
  now.MakeFileName();
  // The time is not known here, so only the shape is matched: milliseconds stay below 1000, which
  // makes the first of their four digits 0.
  EXPECT_TRUE(std::regex_match(now.fileName,
                               std::wregex(LR"(\d{4}-\d\d-\d\d__\d\d-\d\d-\d\d-0\d{3}\.mp3)")))
      << std::string(now.fileName.begin(), now.fileName.end());
}

// Names made within one step of the clock are alike; a name already taken
// in the folder gets the first free number, and a free one stays.
TEST(ArgOutput, AvoidTakenFileNameNumbersANameThatIsTaken) {
  testsupport::TempDir dir;
  CArgOutput arg;
  arg.outputDir = Utf8ToUnicodeStr(dir.path().string()) + L"/";
  arg.MakeFileName({2024, 3, 5, 9, 7, 2, 45});
  arg.AvoidTakenFileName();
  EXPECT_EQ(arg.fileName, L"2024-03-05__09-07-02-0045.mp3");
  for (const char* taken : {"2024-03-05__09-07-02-0045.mp3", "2024-03-05__09-07-02-0045_2.mp3"})
    testsupport::WriteFileBytes(dir / taken, "");
  // The plain name and _2 both exist, so the count, which begins at 2, stops at 3. The number goes
  // before the extension.
  arg.AvoidTakenFileName();
  EXPECT_EQ(arg.fileName, L"2024-03-05__09-07-02-0045_3.mp3");
  arg.formatId = 999;  // a name without extension
  // Made anew, because fileName still carries the _3 from above. Without an extension, the number
  // then ends the name.
  arg.MakeFileName({2024, 3, 5, 9, 7, 2, 45});
  testsupport::WriteFileBytes(dir / "2024-03-05__09-07-02-0045", "");
  arg.AvoidTakenFileName();
  EXPECT_EQ(arg.fileName, L"2024-03-05__09-07-02-0045_2");
}
