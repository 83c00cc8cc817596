/*
 * Drives the settings classes against INI files in a data folder that each test gets anew. The
 * usual path is to write a file as raw UTF-16LE bytes, construct a settings object that reads and
 * repairs it, let the object go out of scope so that it saves, and then look at the bytes or at a
 * second object. The blocks inside the tests therefore matter: a file holds the new values only
 * after the block of its writer has ended. Later tests check which files a store rewrites, and
 * kill a writing child process to see what stays on disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <thread>
#include <memory>
#include <string>

#include "app/data_files.h"
#include "app/file_more_setting.h"
#include "app/file_output_argument.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"
#include "foundation/utf16le.h"
#include "platform/effects/qae.h"
#include "tests/support/temp_dir.h"

using testsupport::IsolatedEnvironment;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

std::filesystem::path DataDir() { return ToFsPath(GetProgramDataDir()); }

// UTF-16LE bytes with the mark, lines joined with CR LF.
std::string Utf16Ini(const std::wstring& text) {
  // The literal has no NUL inside, so it gives exactly the two bytes of the mark.
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    if (c == L'\n') {
      // The length is given because the NUL would otherwise end the literal after one byte. The
      // line feed itself is added below, so one '\n' becomes 0D 00 0A 00.
      bytes += std::string("\r\0", 2);
    }
    // One character becomes one 16-bit unit, low byte first: '[' gives 5B 00. Characters above
    // U+FFFF do not fit, so texts passed here must not hold them.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// Skips the two bytes of the mark without checking them and ignores an odd last byte. CR LF stays
// in the result, so searches should name text within one line.
std::wstring FileText(const std::filesystem::path& path) {
  const std::string bytes = ReadFileBytes(path);
  std::wstring text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended, which would
    // set all the bits above it.
    text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return text;
}

// Gives the first entry of the type, or null. The pointer leads into the list itself, so it holds
// only while the list is unchanged. Several callers use it unchecked and so count on the effect
// being there.
const CEffectArg* Find(const CEffectArgList& list, int type) {
  for (const CEffectArg& e : list) {
    if (e.effectType == type) return &e;
  }
  return nullptr;
}

// Keeps the list's order, so comparing the result checks the order of the effects as well as their
// presence.
std::vector<int> Types(const CEffectArgList& list) {
  std::vector<int> types;
  for (const CEffectArg& e : list) types.push_back(e.effectType);
  return types;
}

// The fallback of -1 differs from all the pitches expected here, so a missing value cannot pass
// for a default.
float Pitch(const CArgOutput& a) {
  return Find(a.micEffects, AE_EFFECT_PITCH)->args->GetFloat(QAE::kArgPitch, -1);
}

// The environment is a member, so it is constructed before SetUp makes the data folder and
// destroyed only after the test body and its local settings objects are done.
class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(DataDir()); }
  IsolatedEnvironment env;
};

}  // namespace

TEST_F(SettingsFiles, FirstStartGivesDefaultsAndCreatesUtf16Files) {
  std::filesystem::remove_all(DataDir());  // the data files create the folder
  {
    // Destroying this object is what writes the values, so the texts are searched only after the
    // block.
    CBllDataFiles files;
    const CArgOutput& a = files.outputArgument.args;
    EXPECT_EQ(a.sourceMode, 2);
    EXPECT_EQ(a.formatId, 1);
    EXPECT_EQ(a.sampleRate, 44100);
    EXPECT_EQ(a.channels, 2);
    EXPECT_DOUBLE_EQ(a.quality, 256.0);
    EXPECT_FALSE(a.splitOn);
    EXPECT_EQ(a.splitMs, 60000);
    EXPECT_EQ(a.micName, L"__device_in_capture_default");
    EXPECT_EQ(a.speakerName, L"__device_in_render_default");
    EXPECT_EQ(a.outputDir, FromFsPath(env.home()) + L"/Desktop/Quillmark Voice Recorder/");
    EXPECT_EQ(a.testClipPath, GetTestClipPath());
    EXPECT_EQ(Types(a.micEffects), (std::vector<int>{AE_EFFECT_NOISE_SUPPRESS, AE_EFFECT_PITCH,
                                                     AE_EFFECT_VOLUME, AE_EFFECT_AGC}));
    EXPECT_EQ(Types(a.speakerEffects), (std::vector<int>{AE_EFFECT_VOLUME, AE_EFFECT_AGC}));
    EXPECT_FALSE(a.IsEffectEnabled(false, AE_EFFECT_NOISE_SUPPRESS));
    EXPECT_TRUE(a.IsEffectEnabled(false, AE_EFFECT_VOLUME));
    EXPECT_FLOAT_EQ(Pitch(a), 1.0f);

    for (int id = 0; id < 4; ++id) {
      // The fields are action, key and modifiers. Key 112 is F1 and modifier 2 is Ctrl, so the
      // defaults run from Ctrl+F1 to Ctrl+F4; action 3 has 112 + 3 = 115, the number looked for in
      // config-more.ini below.
      EXPECT_EQ(files.moreSetting.hotKeys.at(id), (CHotKeyInfo{id, uint16_t(112 + id), 2}));
    }
    EXPECT_EQ(files.moreSetting.showFlowDesktop, 1);
    EXPECT_EQ(files.moreSetting.closeHide, 0);
    EXPECT_FALSE(files.timerTaskDefaults.everyday);
    EXPECT_EQ(files.timerTaskDefaults.durationMs, 0);
    for (const char* name : {"config-more.ini", "config-output.ini", "config-timer-tasks.ini"}) {
      // While the object lives the files exist but hold the mark alone: reading defaults does not
      // write them.
      EXPECT_EQ(ReadFileBytes(DataDir() / name), "\xFF\xFE") << name;
    }
  }
  // Written back at the end, as UTF-16LE text in the C number formats.
  const std::wstring output = FileText(DataDir() / "config-output.ini");
  EXPECT_NE(output.find(L"[OUTPUT]"), std::wstring::npos);
  EXPECT_NE(output.find(L"output_quality=256.000000"), std::wstring::npos);
  EXPECT_NE(output.find(L"output_micro_NsLevel=2.000000"), std::wstring::npos);
  EXPECT_NE(output.find(L"output_split_time=60000"), std::wstring::npos);
  const std::wstring tasks = FileText(DataDir() / "config-timer-tasks.ini");
  // npos is the largest position, so a missing [OPTION] fails here too.
  EXPECT_LT(tasks.find(L"[OPTION]"), tasks.find(L"[OUTPUT]"));
  EXPECT_NE(FileText(DataDir() / "config-more.ini").find(L"hotkey_showflow_key=115"),
            std::wstring::npos);
}

TEST_F(SettingsFiles, ChangedValuesSurviveSaveAndLoad) {
  // A locale with a decimal comma must not leak into the files.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // A key the program does not know, put there beforehand: saving has to carry it along, as the
  // search near the end checks.
  WriteFileBytes(DataDir() / "config-output.ini", Utf16Ini(L"[OUTPUT]\nmy_own_key=keep me\n"));
  {
    CFileOutputArgument file(true);
    CArgOutput& a = file.args;
    a.sourceMode = 0;
    a.formatId = 4;
    a.speakerName = L"Speakers";
    a.speakerId = L"alsa_output.pci.analog-stereo";
    a.micName = L"USB 麦克风";
    a.micId = L"alsa_input.usb";
    a.outputDir = L"/music/录音/";
    a.splitOn = true;
    a.splitMs = 5000000000LL;  // beyond 32 bits
    a.sampleRate = 48000;
    a.channels = 1;
    a.quality = 5.5;
    a.id3Title = L"会议";
    a.id3Artist = L"Bob's band";
    a.id3Year = L"2026";
    a.id3Album = L"Album";
    a.id3Genre = L"Speech";
    IAEArg* arg = QAE::__gnrArg();
    arg->SetFloat(QAE::kArgPitch, 1.5f);
    // The first argument picks the list: false for the microphone, true for the speaker. The same
    // argument object is then given the volume for the second call.
    a.SetEffectArg(false, AE_EFFECT_PITCH, &arg, false, true);
    arg->SetFloat(QAE::kArgVolumeRatio, 0.35f);
    a.SetEffectArg(true, AE_EFFECT_VOLUME, &arg, false, true);
    QAE::__releaseArg(&arg);
    // Only the microphone's effects are all switched on. The speaker's AGC stays off, which shows
    // after loading that the two lists are stored apart.
    for (CEffectArg& e : a.micEffects) e.enabled = true;
  }
  CFileOutputArgument file(true);
  // setlocale gives null when the locale is not installed, and then there is nothing to put back.
  // The reset comes after the second object is constructed, so both the writing and the reading
  // ran under the comma.
  if (previous) std::setlocale(LC_NUMERIC, "C");
  const CArgOutput& a = file.args;
  EXPECT_EQ(a.sourceMode, 0);
  EXPECT_EQ(a.formatId, 4);
  EXPECT_EQ(a.speakerName, L"Speakers");
  EXPECT_EQ(a.speakerId, L"alsa_output.pci.analog-stereo");
  EXPECT_EQ(a.micName, L"USB 麦克风");
  EXPECT_EQ(a.micId, L"alsa_input.usb");
  EXPECT_EQ(a.outputDir, L"/music/录音/");
  EXPECT_TRUE(a.splitOn);
  EXPECT_EQ(a.splitMs, 5000000000LL);
  EXPECT_EQ(a.sampleRate, 48000);
  EXPECT_EQ(a.channels, 1);
  EXPECT_DOUBLE_EQ(a.quality, 5.5);
  EXPECT_EQ(a.id3Title, L"会议");
  EXPECT_EQ(a.id3Artist, L"Bob's band");
  EXPECT_EQ(a.id3Year, L"2026");
  EXPECT_EQ(a.id3Album, L"Album");
  EXPECT_EQ(a.id3Genre, L"Speech");
  EXPECT_FLOAT_EQ(Pitch(a), 1.5f);
  EXPECT_FLOAT_EQ(Find(a.speakerEffects, AE_EFFECT_VOLUME)->args->GetFloat(QAE::kArgVolumeRatio, -1),
                  0.35f);
  for (int type : {AE_EFFECT_NOISE_SUPPRESS, AE_EFFECT_PITCH, AE_EFFECT_VOLUME, AE_EFFECT_AGC}) {
    EXPECT_TRUE(a.IsEffectEnabled(false, type)) << type;
  }
  EXPECT_FALSE(a.IsEffectEnabled(true, AE_EFFECT_AGC));
  const std::wstring text = FileText(DataDir() / "config-output.ini");
  EXPECT_NE(text.find(L"my_own_key=keep me"), std::wstring::npos);
  EXPECT_NE(text.find(L"output_quality=5.500000"), std::wstring::npos);
}

TEST_F(SettingsFiles, OpenFalseWritesNothing) {
  // The folder is checked while the object still lives, so this covers the constructor and an
  // explicit Save, which returns 0.
  CFileOutputArgument file(false);
  EXPECT_EQ(file.Save(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(DataDir()));
}

TEST_F(SettingsFiles, OldAndDamagedValuesAreRepaired) {
  // The lines go under [OUTPUT]. The check runs twice, on the object that repaired them and on one
  // that reads what the first wrote back, so it must hold for both.
  struct Case {
    const wchar_t* lines;
    void (*check)(const CFileOutputArgument&);
  };
  const Case cases[] = {
      {L"output_speaker_name=__device_out_default\noutput_speaker_id=old-id\n"
       L"output_micro_pitch_value=0\n",
       [](const CFileOutputArgument& f) {
         // The old name becomes the present default, and the id stored with it is dropped because
         // it belonged to the old entry.
         EXPECT_EQ(f.args.speakerName, L"__device_in_render_default");
         EXPECT_EQ(f.args.speakerId, L"");
         EXPECT_FLOAT_EQ(Pitch(f.args), 1.0f);
       }},
      {L"output_mic_name=__device_in_default\noutput_mic_id=x\n",
       [](const CFileOutputArgument& f) {
         EXPECT_EQ(f.args.micName, L"__device_in_capture_default");
         EXPECT_EQ(f.args.micId, L"");
       }},
      {L"output_mic_name=__device_in_render_default\noutput_mic_id=x\n",
       [](const CFileOutputArgument& f) {
         // A speaker default under the microphone is replaced as well, but it is a misplaced
         // present name and not a legacy one, so `migrated` stays false for this case.
         EXPECT_EQ(f.args.micName, L"__device_in_capture_default");
         EXPECT_EQ(f.args.micId, L"");
       }},
      {L"output_speaker_name=Real speakers\noutput_speaker_id=sink-1\n",
       [](const CFileOutputArgument& f) {
         // The counterpart of the cases above: a real device keeps both its name and its id.
         EXPECT_EQ(f.args.speakerName, L"Real speakers");
         EXPECT_EQ(f.args.speakerId, L"sink-1");
       }},
      {L"output_format=0\n",
       [](const CFileOutputArgument& f) {
         EXPECT_EQ(f.args.formatId, 1);
         EXPECT_DOUBLE_EQ(f.args.quality, 256.0);
         EXPECT_EQ(f.args.sampleRate, 44100);
       }},
      {L"output_format=0\noutput_quality=128\noutput_samplerate=22050\n",
       [](const CFileOutputArgument& f) {
         // Only the format is replaced; a valid quality and sample rate beside it are kept.
         EXPECT_EQ(f.args.formatId, 1);
         EXPECT_DOUBLE_EQ(f.args.quality, 128.0);
         EXPECT_EQ(f.args.sampleRate, 22050);
       }},
      {L"output_split_time=3000000000\n",
       [](const CFileOutputArgument& f) { EXPECT_EQ(f.args.splitMs, 3000000000LL); }},
      {L"output_micro_NsLevel=5\noutput_micro_webrtcNs=1\n",
       [](const CFileOutputArgument& f) {
         const CEffectArg* ns = Find(f.args.micEffects, AE_EFFECT_NOISE_SUPPRESS);
         EXPECT_TRUE(ns->enabled);
         // Level 5 comes back as 2, and the switch stored with it is still honoured.
         EXPECT_EQ(ns->args->GetInt(QAE::kArgNsLevel, -1), 2);
       }},
      // Out of range or not a number: the defaults.
      {L"output_device=7\noutput_format=999\noutput_samplerate=7\noutput_channel=6\n"
       L"output_quality=abc\noutput_split_time=-1\noutput_mic_volume=nan\n"
       L"output_micro_pitch_value=40\n",
       [](const CFileOutputArgument& f) {
         // Each bad value falls back by itself to the value a first start gives.
         EXPECT_EQ(f.args.sourceMode, 2);
         EXPECT_EQ(f.args.formatId, 1);
         EXPECT_EQ(f.args.sampleRate, 44100);
         EXPECT_EQ(f.args.channels, 2);
         EXPECT_DOUBLE_EQ(f.args.quality, 256.0);
         EXPECT_EQ(f.args.splitMs, 60000);
         EXPECT_FLOAT_EQ(Find(f.args.micEffects, AE_EFFECT_VOLUME)->args->GetFloat(
                             QAE::kArgVolumeRatio, -1), 1.0f);
         EXPECT_FLOAT_EQ(Pitch(f.args), 1.0f);
       }},
      {L"output_format=1001\n",  // a video type: not an audio output
       [](const CFileOutputArgument& f) { EXPECT_EQ(f.args.formatId, 1); }},
      {L"output_format=2\noutput_channel=1\n",
       [](const CFileOutputArgument& f) {
         // Valid values that differ from the defaults, format 2 against 1 and one channel against
         // two, must not be taken for damage.
         EXPECT_EQ(f.args.formatId, 2);
         EXPECT_EQ(f.args.channels, 1);
       }},
  };
  const auto path = DataDir() / "config-output.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8Str(c.lines));
    WriteFileBytes(path, Utf16Ini(std::wstring(L"[OUTPUT]\n") + c.lines));
    // The '=' ties the match to the start of the value, and the whole old name is needed:
    // "=__device_in_render_default" does not contain "=__device_in_default", so that case is not
    // legacy.
    const bool legacy = std::wstring(c.lines).find(L"=__device_out_default") != std::wstring::npos ||
                        std::wstring(c.lines).find(L"=__device_in_default") != std::wstring::npos;
    {
      CFileOutputArgument file(true);
      EXPECT_EQ(file.migrated, legacy);
      c.check(file);
    }
    // What was written back reads the same, without legacy names.
    CFileOutputArgument again(true);
    EXPECT_FALSE(again.migrated);
    c.check(again);
  }
  // The repaired names reach the file.
  WriteFileBytes(path, Utf16Ini(L"[output]\noutput_speaker_name = __device_out_default\n"));
  { CFileOutputArgument file(true); }
  // The search is for the exact spelling without spaces, although the input had a lower-case
  // section and spaces around the sign.
  EXPECT_NE(FileText(path).find(L"output_speaker_name=__device_in_render_default"),
            std::wstring::npos);
}

TEST_F(SettingsFiles, HotKeysAndSwitchesRoundTrip) {
  WriteFileBytes(DataDir() / "config-more.ini",
                 Utf16Ini(L"[HotKey]\nhotkey_paused_key=9999\nhotkey_paused_mod=abc\n"
                          L"hotkey_openmain_mod=4\n[Common]\ncommon_close_hide=1\n"));
  {
    CFileMoreSetting more;
    EXPECT_EQ(more.hotKeys.at(ID_HOTKEY_PAUSE), (CHotKeyInfo{2, 114, 2}));  // repaired
    // The file gives only the modifier, so the key comes from the default, 112, and the result is
    // Shift+F1.
    EXPECT_EQ(more.hotKeys.at(ID_HOTKEY_OPEN_MAIN), (CHotKeyInfo{0, 112, 4}));
    EXPECT_EQ(more.closeHide, 1);
    // Modifiers are bits, 1 for Alt and 4 for Shift, so this is Alt+Shift+R and reads back as 5.
    more.hotKeys[ID_HOTKEY_START_STOP] = CHotKeyInfo{1, 0x52, 1 | 4};
    more.showFlowDesktop = 0;
    more.autoOpen = 1;
  }
  {
    CFileOtptionTimertask tasks;
    tasks.everyday = true;
    // Ninety minutes, 5400000 ms.
    tasks.durationMs = 90 * 60 * 1000;
    tasks.args.formatId = 6;
  }
  CFileMoreSetting more;
  EXPECT_EQ(more.hotKeys.at(ID_HOTKEY_START_STOP), (CHotKeyInfo{1, 0x52, 5}));
  // The repaired combination was written back, so it reads the same from the file now.
  EXPECT_EQ(more.hotKeys.at(ID_HOTKEY_PAUSE), (CHotKeyInfo{2, 114, 2}));
  EXPECT_EQ(more.showFlowDesktop, 0);
  EXPECT_EQ(more.autoOpen, 1);
  CFileOtptionTimertask tasks;
  EXPECT_TRUE(tasks.everyday);
  EXPECT_EQ(tasks.durationMs, 90 * 60 * 1000);
  EXPECT_EQ(tasks.args.formatId, 6);
}

// A stored key that is no combination (an Escape or a Tab that reached the
// field as the hot key) is refused and told, and the action keeps its
// default; a function key alone, a combination and no key at all stand.
TEST_F(SettingsFiles, AStoredSingleKeyIsRefusedAndTheDefaultKept) {
  // The modifier bits are 1 Alt, 2 Ctrl, 4 Shift and 8 Super. `refused` tells whether the stored
  // pair must give way to the default.
  const struct {
    int vk, mods;
    bool refused;
  } cases[] = {
      {27, 0, true},         // Escape
      {9, 0, true},          // Tab
      {0x25, 0, true},       // Left
      {'A', 4, true},        // Shift+A: no capital A in any program
      {0x74, 0, false},      // F5
      {0x74, 4, false},      // Shift+F5
      {27, 2, false},        // Ctrl+Escape
      {'X', 8, false},       // Super+X
      {'P', 1 | 4, false},   // Alt+Shift+P
      {0, 0, false},         // no hot key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vk) + " mods " + std::to_string(c.mods));
    // Written anew for each case, over what the previous case's object saved when it went.
    WriteFileBytes(DataDir() / "config-more.ini",
                   Utf16Ini(L"[HotKey]\nhotkey_openmain_key=" + std::to_wstring(c.vk) +
                            L"\nhotkey_openmain_mod=" + std::to_wstring(c.mods) + L"\n"));
    CFileMoreSetting more;
    const CHotKeyInfo stored{ID_HOTKEY_OPEN_MAIN, uint16_t(c.vk), uint16_t(c.mods)};
    EXPECT_EQ(more.hotKeys.at(ID_HOTKEY_OPEN_MAIN), (c.refused ? CHotKeyInfo{0, 112, 2} : stored));
    if (c.refused) {
      ASSERT_EQ(more.refusedHotKeys.size(), 1u);
      // The refused pair is kept exactly as stored, so that the user can be told which one it was.
      EXPECT_EQ(more.refusedHotKeys.at(ID_HOTKEY_OPEN_MAIN), stored);
    } else {
      EXPECT_TRUE(more.refusedHotKeys.empty());
    }
    // Refusing one action's key leaves its neighbour at its own default, Ctrl+F2.
    EXPECT_EQ(more.hotKeys.at(ID_HOTKEY_START_STOP), (CHotKeyInfo{1, 113, 2}));
  }
}

namespace {

// A save puts a new file in place of the old by renaming, so a changed number shows a rewrite even
// when the contents are equal. A freed number can be used again, so compare across one write at a
// time. Gives 0 if the file cannot be read.
ino_t Inode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> DataFolderNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(DataDir())) names.push_back(entry.path().filename());
  // A directory iterator gives no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// What changed reaches its file at the next store; a store with nothing
// changed writes nothing.
TEST_F(SettingsFiles, ChangedSettingsAreStoredAndUnchangedOnesNotRewritten) {
  CBllDataFiles files;
  ASSERT_TRUE(files.SaveChangedSettings());  // the first store writes all
  const std::filesystem::path output = DataDir() / "config-output.ini";
  const std::filesystem::path more = DataDir() / "config-more.ini";
  const ino_t outputBefore = Inode(output), moreBefore = Inode(more);
  ASSERT_TRUE(files.SaveChangedSettings());
  EXPECT_EQ(Inode(output), outputBefore);
  EXPECT_EQ(Inode(more), moreBefore);

  files.outputArgument.args.channels = 1;
  files.outputArgument.args.outputDir = L"/srv/录音/";
  ASSERT_TRUE(files.SaveChangedSettings());
  EXPECT_NE(Inode(output), outputBefore);
  EXPECT_EQ(Inode(more), moreBefore);
  // Read while `files` still lives, so the values come from the store above and not from a write
  // at destruction.
  CFileIni stored;
  stored.Open(output.wstring());
  stored.SetSection(L"OUTPUT");
  EXPECT_EQ(stored.ReadInt(L"output_channel", 0), 1);
  EXPECT_EQ(stored.ReadString(L"output_dir", L""), L"/srv/录音/");
}

// A kill at any moment of a settings write leaves the old file or the new
// one, whole; the next start removes what the write left beside it.
TEST_F(SettingsFiles, AKillDuringAWriteLeavesAWholeFileAndTheNextStartNoTemporaryFile) {
  {
    CBllDataFiles files;  // creates the files
  }
  // Large enough that a write takes a while, so the kills land inside writes.
  const std::wstring big(300000, L'长');
  // Only counted and reported, because a kill may miss the short time in which a temporary file
  // exists.
  int leftBehind = 0;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    // The child sends one byte through this pipe after each save, which tells the parent when a
    // write has ended.
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves the loop below, so it cannot return into the test framework; only
      // the kill ends it.
      CFileOutputArgument writer(true);
      for (int i = 0;; ++i) {
        // The counter and the alternating channels, 1 then 2, make each save differ from the one
        // before, so there is always something new to write.
        writer.args.id3Title = big + std::to_wstring(i);
        writer.args.channels = 1 + i % 2;
        writer.Save();
        const ssize_t told = write(saved[1], "s", 1);
        (void)told;
      }
    }
    // With the parent's copy closed, a child that dies early ends the read with 0 and fails the
    // assertion, where an open copy would leave the parent waiting forever.
    close(saved[1]);
    // Killed at a different moment of a later write each run.
    char c;
    ASSERT_EQ(read(saved[0], &c, 1), 1);
    const auto one = std::chrono::steady_clock::now();
    // The time between the first and the second byte is about the length of one save.
    ASSERT_EQ(read(saved[0], &c, 1), 1);
    const auto period = std::chrono::steady_clock::now() - one;
    // Spreads the kills over that time: run 0 does not wait, run 6 waits half of it and run 11
    // eleven twelfths.
    std::this_thread::sleep_for(period * run / 12);
    kill(child, SIGKILL);
    close(saved[0]);
    // Waits until the child is really gone, so nothing changes in the folder while it is examined.
    waitpid(child, nullptr, 0);
    const std::string bytes = ReadFileBytes(DataDir() / "config-output.ini");
    ASSERT_TRUE(CFileIni::IsIniText(bytes));
    const std::vector<std::string> names = DataFolderNames();
    // rfind from position 0 tests for a prefix. The dot at its end leaves out the settings file
    // itself.
    leftBehind += static_cast<int>(std::count_if(names.begin(), names.end(), [](const std::string& n) {
      return n.rfind("config-output.ini.", 0) == 0;
    }));

    // What a kill between the temporary file's creation and its rename
    // leaves, as ReplaceFileAtomically names it, whether or not this run's
    // kill came at that moment.
    WriteFileBytes(DataDir() / "config-output.ini.Qz81Lm", bytes.substr(0, bytes.size() / 2));
    CBllDataFiles next;
    const CArgOutput& a = next.outputArgument.args;
    // The kill decides which save was the last, so the number after the long text is unknown and
    // only the beginning is compared.
    EXPECT_TRUE(a.id3Title.empty() || a.id3Title.rfind(big, 0) == 0);
    EXPECT_TRUE(a.channels == 1 || a.channels == 2);
    // Looked at while `next` is alive, so the removal is the work of its start. The pattern covers
    // the planted file and any the kill left.
    for (const std::string& name : DataFolderNames()) EXPECT_EQ(name.find(".ini."), std::string::npos) << name;
  }
  RecordProperty("temporary files left by the kills", leftBehind);
}
