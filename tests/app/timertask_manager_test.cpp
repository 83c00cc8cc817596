#include "app/timertask_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "tests/app/fake_clock.h"
#include "tests/app/recording_stand_in.h"
#include "tests/support/temp_dir.h"

namespace {

using testapp::At;
using testapp::FakeClock;
using testapp::PumpUntil;
using testapp::RecordingStandIn;
using testapp::Window;

namespace fs = std::filesystem;

const CEffectArg* Effect(const CEffectArgList& list, int type) {
  for (auto& e : list) {
    if (e.effectType == type) return &e;
  }
  return nullptr;
}

// -1 stands for a missing effect, missing arguments and a missing key alike. That works as a
// marker because no value expected in these tests is negative.
float EffectValue(const CEffectArgList& list, int type, const char* key) {
  const CEffectArg* e = Effect(list, type);
  return e && e->args ? e->args->GetFloat(key, -1.0f) : -1.0f;
}

// Low byte first, without a byte order mark: “ (U+201C) becomes 1C 20. Two bytes are taken from
// each character, so the text has to stay within U+FFFF, as the log texts here do.
std::string Utf16Le(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

class TimertaskManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(ToFs(GetProgramDataDir()));
    manager = std::make_unique<CTimertaskManager>();
    manager->mainWindow = ui.hwnd;
    // Only the waiting state is translated; other texts come back as they are. That lets the tests
    // tell the stored state from the displayed one: GetTask answers 等待, GetTaskAt answers Waiting.
    manager->SetTranslator([](const std::wstring& text) { return text == L"等待" ? L"Waiting" : text; });
  }
  // The manager goes first, while the window it points at, the clock and the temporary directory
  // still exist; a loaded list is saved once more as it goes.
  void TearDown() override { manager.reset(); }

  static fs::path ToFs(const std::wstring& path) { return fs::path(UnicodeToUtf8Str(path)); }
  fs::path TaskFile() const { return ToFs(GetTimerTaskXmlPath()); }

  // The window comes by value because AddTask can move it, as it does with a daily start that is
  // past. Tests that look at the moved window or the filled-in record call AddTask themselves.
  bool Add(CTimerDate window, const std::wstring& name = L"task") {
    CTimertaskInfo info;
    info.name = name;
    info.window = window;
    return manager->AddTask(&window, &info);
  }

  testsupport::IsolatedEnvironment env;
  FakeClock clock{At(2024, 5, 6, 7, 0)};
  RecordingStandIn ui;
  std::unique_ptr<CTimertaskManager> manager;
};

TEST_F(TimertaskManagerTest, FutureOneOffTaskIsStoredWaitingAndSaved) {
  ASSERT_TRUE(manager->LoadTasks(GetTimerTaskXmlPath()));  // no file yet: nothing loaded
  clock.Set(At(2024, 5, 6, 9, 59));
  CTimerDate window = Window(2024, 5, 6, 10, 0, 30);
  CTimertaskInfo info;
  info.name = L"news";
  info.window = window;
  ASSERT_TRUE(manager->AddTask(&window, &info));
  EXPECT_TRUE(info.semaphore);
  CTimertaskInfo stored = manager->GetTask(window);
  EXPECT_EQ(stored.state, L"等待");
  EXPECT_EQ(stored.semaphore, info.semaphore);

  // Saved at once, not only at exit.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(TaskFile().c_str()));
  auto recs = doc.child("content").children("dataRec");
  ASSERT_EQ(std::distance(recs.begin(), recs.end()), 1);
  EXPECT_STREQ(doc.child("content").child("dataRec").child("date").attribute("everyday").value(), "false");
}

TEST_F(TimertaskManagerTest, PastOneOffTaskIsRefusedAndLogged) {
  EXPECT_EQ(manager->GetLogPath(), GetTimerLogPath());
  EXPECT_EQ(manager->GetLastLogEntry(), L"");
  // One minute past the start is enough for a refusal, although the window would run until 10:30:
  // a one-off is not joined midway.
  clock.Set(At(2024, 5, 6, 10, 1));
  EXPECT_FALSE(Add(Window(2024, 5, 6, 10, 0, 30), L"missed"));
  EXPECT_NE(manager->GetLastLogEntry().find(L"任务名称：“missed”"), std::wstring::npos);
  EXPECT_EQ(manager->GetTaskCount(), 0);
  std::string log = testsupport::ReadFileBytes(ToFs(GetTimerLogPath()));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(0, 2), "\xFF\xFE");
  // Only the end of the log is compared, so whatever precedes the entry does not matter. The
  // colons in the time are full-width, and each line ends in CR LF.
  std::string tail = Utf16Le(L"任务名称：“missed”\r\n开始时间：“2024-05-06 10：00：00”\r\n"
                             L"失败原因：“客户端未启动，导致任务过期。”\r\n");
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(TimertaskManagerTest, PastDailyTaskMovesToItsNextDay) {
  clock.Set(At(2024, 5, 6, 9, 0));
  // 08:00 to 08:30 is over at 09:00, so the next start is 7 May at 08:00. AddTask writes the new
  // date into the caller's window and record as well as into the list.
  CTimerDate window = Window(2024, 5, 6, 8, 0, 30, true);
  CTimertaskInfo info;
  info.window = window;
  ASSERT_TRUE(manager->AddTask(&window, &info));
  EXPECT_EQ(window.start.wDay, 7);
  EXPECT_EQ(window.start.wHour, 8);
  EXPECT_EQ(info.window.start.wDay, 7);
  EXPECT_EQ(manager->GetTaskAt(0).window.start.wDay, 7);
}

TEST_F(TimertaskManagerTest, TouchingWindowIsRefused) {
  ASSERT_TRUE(Add(Window(2024, 5, 6, 10, 0, 30)));
  EXPECT_FALSE(Add(Window(2024, 5, 6, 10, 30, 30)));
  EXPECT_EQ(manager->GetTaskCount(), 1);
}

TEST_F(TimertaskManagerTest, ConflictTable) {
  struct Case {
    const char* what;
    CTimerDate stored;
    CTimerDate candidate;
    bool overlap;
  };
  // A daily window repeats forwards from its own date. The one of 6 May at 23:30 for 60 minutes
  // runs again on 7 May until 00:30 on the 8th, so it meets the one-off at 00:10 that day. The
  // daily that begins on 7 May does not reach back and leaves 6 May free. Two dailies meet once
  // both have begun: from 9 May on, 10:00 to 10:30 runs into 10:15 to 10:45.
  const Case cases[] = {
      {"touching one-offs", Window(2024, 5, 6, 10, 0, 30), Window(2024, 5, 6, 10, 30, 30), true},
      {"apart one-offs", Window(2024, 5, 6, 10, 0, 30), Window(2024, 5, 6, 11, 0, 30), false},
      {"daily against tomorrow's one-off", Window(2024, 5, 6, 23, 30, 15, true), Window(2024, 5, 7, 23, 40, 10), true},
      {"one-off before the daily start", Window(2024, 5, 7, 8, 0, 30, true), Window(2024, 5, 6, 8, 0, 30), false},
      {"daily past midnight, one-off early", Window(2024, 5, 6, 23, 30, 60, true), Window(2024, 5, 8, 0, 10, 10), true},
      {"one-off early, daily past midnight", Window(2024, 5, 8, 0, 10, 10), Window(2024, 5, 6, 23, 30, 60, true), true},
      {"two dailies apart", Window(2024, 5, 6, 10, 0, 30, true), Window(2024, 5, 6, 11, 0, 30, true), false},
      {"dailies on other days, same hour", Window(2024, 5, 6, 10, 0, 30, true), Window(2024, 5, 9, 10, 15, 30, true),
       true},
  };
  for (const Case& c : cases) {
    manager = std::make_unique<CTimertaskManager>();
    ASSERT_TRUE(Add(c.stored, L"stored")) << c.what;
    CTimertaskInfo candidate;
    candidate.name = L"new";
    std::vector<CTimerDate> sameName, overlapping;
    EXPECT_EQ(manager->HasConflict(c.candidate, candidate, &sameName, &overlapping), c.overlap) << c.what;
    EXPECT_TRUE(sameName.empty()) << c.what;
    EXPECT_EQ(overlapping.size(), c.overlap ? 1u : 0u) << c.what;
  }
}

TEST_F(TimertaskManagerTest, SameNameIsAConflict) {
  ASSERT_TRUE(Add(Window(2024, 5, 6, 10, 0, 30), L"news"));
  CTimertaskInfo candidate;
  candidate.name = L"news";
  std::vector<CTimerDate> sameName, overlapping;
  EXPECT_TRUE(manager->HasConflict(Window(2024, 5, 6, 12, 0, 30), candidate, &sameName, &overlapping));
  ASSERT_EQ(sameName.size(), 1u);
  EXPECT_EQ(sameName[0].start.wHour, 10);
  EXPECT_TRUE(overlapping.empty());
}

TEST_F(TimertaskManagerTest, RemovedDailyTaskReturnsOnItsNextFreeDay) {
  CTimerDate daily = Window(2024, 5, 6, 10, 0, 30, true);
  ASSERT_TRUE(Add(daily, L"daily"));
  ASSERT_TRUE(Add(Window(2024, 5, 7, 10, 10, 10), L"tomorrow"));
  // Removing a daily task ends one occurrence, not the series. The answer is the record as it
  // stood on 6 May; the task is then listed again for the first day without a conflict. 7 May
  // 10:00 to 10:30 meets the one-off from 10:10 to 10:20, so it becomes 8 May, behind that task in
  // the list.
  CTimertaskInfo removed = manager->RemoveTask(daily);
  EXPECT_EQ(removed.name, L"daily");
  EXPECT_EQ(removed.window.start.wDay, 6);
  ASSERT_EQ(manager->GetTaskCount(), 2);
  CTimertaskInfo again = manager->GetTaskAt(1);
  EXPECT_EQ(again.name, L"daily");
  EXPECT_EQ(again.window.start.wDay, 8);
  EXPECT_EQ(again.state, L"Waiting");
  EXPECT_EQ(manager->RemoveTask(Window(2024, 6, 1, 10, 0, 30)).name, L"");
}

TEST_F(TimertaskManagerTest, DeletedTaskLeavesListAndScheduler) {
  CTimerDate daily = Window(2024, 5, 6, 10, 0, 30, true);
  ASSERT_TRUE(Add(daily, L"daily"));
  // Unlike RemoveTask, this ends the whole series: the daily task is not listed again for 7 May. A
  // second call finds nothing and answers false.
  EXPECT_TRUE(manager->DeleteTask(daily));
  EXPECT_FALSE(manager->DeleteTask(daily));
  EXPECT_EQ(manager->GetTaskCount(), 0);
  // The scheduler no longer holds the window either, so it can be armed again.
  EXPECT_TRUE(Add(daily, L"again"));
}

TEST_F(TimertaskManagerTest, ScheduledRecordingRunsThroughTheMainWindow) {
  ASSERT_TRUE(manager->LoadTasks(GetTimerTaskXmlPath()));
  // The main window's handling of FINISHED.
  ui.onEvent = [&](WPARAM what, const CTimertaskInfo& info) {
    if (what == TIMERTASK_FINISHED) manager->RemoveTask(info.window);
  };
  clock.Set(At(2024, 5, 6, 9, 59));
  ASSERT_TRUE(Add(Window(2024, 5, 6, 10, 0, 30), L"news"));
  clock.Set(At(2024, 5, 6, 10, 0, 1));
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_START) == 1; }));
  EXPECT_EQ(manager->GetRunningTask().name, L"news");
  clock.Set(At(2024, 5, 6, 10, 30, 1));
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_FINISHED) == 1; }));
  EXPECT_EQ(ui.Count(TIMERTASK_STOP), 1);
  EXPECT_EQ(manager->GetTaskCount(), 0);
  // The running task may be cleared a moment after FINISHED has been handled, so this waits
  // instead of checking once.
  EXPECT_TRUE(PumpUntil([&] { return manager->GetRunningTask().name.empty(); }));
}

TEST_F(TimertaskManagerTest, TaskTheSchedulerRefusesIsNotListed) {
  clock.Set(At(2024, 5, 6, 9, 59));
  CTimerDate first = Window(2024, 5, 6, 10, 0, 30);
  ASSERT_TRUE(Add(first, L"first"));
  clock.Set(At(2024, 5, 6, 10, 0, 1));
  ASSERT_TRUE(PumpUntil([&] { return ui.Count(TIMERTASK_START) == 1; }));
  // Dropped from the list while its occurrence still runs in the scheduler.
  manager->RemoveTask(first);
  // The list is empty by now, so the refusal can only come from the scheduler, where 10:00 to
  // 10:30 still runs and meets 10:20 to 10:40. The task must then stay out of the list too, or it
  // would be shown and never start.
  EXPECT_FALSE(Add(Window(2024, 5, 6, 10, 20, 20), L"second"));
  EXPECT_EQ(manager->GetTaskCount(), 0);
}

TEST_F(TimertaskManagerTest, RecordRoundTripsThroughXml) {
  CTimertaskInfo info;
  info.name = L"双语 news";
  info.window = Window(2024, 5, 6, 10, 0, 90, true);
  info.args.sourceMode = SOURCE_MODE_MIC;
  info.args.formatId = 3;
  info.args.quality = 0.8;
  info.args.sampleRate = 48000;
  info.args.channels = 1;
  // One argument object is refilled for each effect and released before the record is written. The
  // record therefore has to keep its own contents; if it shared this object, the first volume
  // would not come out as 0.5.
  IAEArg* arg = QAE::__gnrArg();
  arg->SetFloat("volume_ratio", 0.5f);
  info.args.SetEffectArg(false, AE_EFFECT_VOLUME, &arg, false, true);
  arg->SetFloat("volume_ratio", 1.0f);
  info.args.SetEffectArg(true, AE_EFFECT_VOLUME, &arg, false, true);
  arg->SetInt("agc_type", 1);
  info.args.SetEffectArg(false, AE_EFFECT_AGC, &arg, false, true);
  info.args.SetEffectArg(true, AE_EFFECT_AGC, &arg, false, false);
  QAE::__releaseArg(&arg);

  pugi::xml_document doc;
  pugi::xml_node content = doc.append_child("content");
  info.WriteXml(content);
  pugi::xml_node out = content.child("dataRec").child("outputArgument");
  // The prefixes cross over: sVolumeValue and setSpeakAgc hold what was set with false, which
  // reads back as micEffects, while mVolumeValue and setMicroAgc hold what was set with true, the
  // speakerEffects. Reading and writing must keep the same pairing, or stored tasks would swap
  // their sides.
  EXPECT_STREQ(out.attribute("sVolumeValue").value(), "0.5");
  EXPECT_STREQ(out.attribute("mVolumeValue").value(), "1");
  EXPECT_STREQ(out.attribute("setSpeakAgc").value(), "true");
  EXPECT_STREQ(out.attribute("setMicroAgc").value(), "false");
  EXPECT_STREQ(out.attribute("quality").value(), "0.8");
  EXPECT_STREQ(out.attribute("pitchValue").value(), "1");
  EXPECT_STREQ(content.child("dataRec").child("date").attribute("duration").value(), "5400000");

  CTimertaskInfo back;
  back.ReadXml(content.child("dataRec"));
  EXPECT_EQ(back.name, info.name);
  // Two equal windows compare as 4, the answer for a window that covers the other. A longer one
  // would give 4 too, so the start ticks are compared as well.
  EXPECT_EQ(back.window.Compare(info.window), 4);
  EXPECT_EQ(back.window.StartTicks(), info.window.StartTicks());
  EXPECT_EQ(back.window.everyday, 1);
  EXPECT_EQ(back.args.sourceMode, SOURCE_MODE_MIC);
  EXPECT_EQ(back.args.formatId, 3);
  EXPECT_DOUBLE_EQ(back.args.quality, 0.8);
  EXPECT_EQ(back.args.sampleRate, 48000);
  EXPECT_EQ(back.args.channels, 1);
  EXPECT_FLOAT_EQ(EffectValue(back.args.micEffects, AE_EFFECT_VOLUME, "volume_ratio"), 0.5f);
  EXPECT_FLOAT_EQ(EffectValue(back.args.speakerEffects, AE_EFFECT_VOLUME, "volume_ratio"), 1.0f);
  EXPECT_TRUE(back.args.IsEffectEnabled(false, AE_EFFECT_AGC));
  EXPECT_FALSE(back.args.IsEffectEnabled(true, AE_EFFECT_AGC));
  // Pitch was never set: it is written as 1, no shift, and reading creates the effect from that.
  // Noise suppression is added on reading too, which makes four effects out of two.
  EXPECT_FLOAT_EQ(EffectValue(back.args.micEffects, AE_EFFECT_PITCH, "st_pitch"), 1.0f);
  // The effects are read in their fixed order: NS, pitch, volume, AGC.
  ASSERT_EQ(back.args.micEffects.size(), 4u);
  EXPECT_EQ(back.args.micEffects[0].effectType, AE_EFFECT_NOISE_SUPPRESS);
  EXPECT_EQ(back.args.micEffects[1].effectType, AE_EFFECT_PITCH);
  EXPECT_EQ(back.args.micEffects[2].effectType, AE_EFFECT_VOLUME);
  EXPECT_EQ(back.args.micEffects[3].effectType, AE_EFFECT_AGC);
}

TEST_F(TimertaskManagerTest, HandWrittenTaskFileLoads) {
  fs::path file = env.root().path() / "data-timer-tasks.xml";
  fs::copy_file(fs::path(RECORDER_SOURCE_DIR) / "tests/fixtures/timer-tasks/data-timer-tasks.xml", file);
  ASSERT_TRUE(manager->LoadTasks(FromFsPath(file)));
  ASSERT_EQ(manager->GetTaskCount(), 2);  // no date: skipped; past one-off: dropped and logged

  CTimertaskInfo daily = manager->GetTaskAt(0);
  EXPECT_EQ(daily.name, L"早间新闻");
  // The clock stands at 07:00 on 6 May, so 08:00 that day is still to come and the move stops
  // there.
  EXPECT_EQ(daily.window.start.wDay, 6);  // moved on from 1 May to the next 08:00 ahead
  EXPECT_EQ(daily.window.start.wHour, 8);
  EXPECT_EQ(daily.window.durationMs, 1800000);
  EXPECT_EQ(daily.args.sourceMode, SOURCE_MODE_MIC);
  EXPECT_EQ(daily.args.formatId, 3);
  EXPECT_EQ(daily.args.sampleRate, 48000);
  EXPECT_EQ(daily.args.channels, 1);
  EXPECT_TRUE(daily.args.IsEffectEnabled(false, AE_EFFECT_PITCH));
  EXPECT_FLOAT_EQ(EffectValue(daily.args.micEffects, AE_EFFECT_PITCH, "st_pitch"), 1.5f);
  EXPECT_TRUE(daily.args.IsEffectEnabled(false, AE_EFFECT_NOISE_SUPPRESS));
  EXPECT_FALSE(daily.args.IsEffectEnabled(false, AE_EFFECT_AGC));
  EXPECT_TRUE(daily.args.IsEffectEnabled(true, AE_EFFECT_AGC));
  EXPECT_FLOAT_EQ(EffectValue(daily.args.speakerEffects, AE_EFFECT_VOLUME, "volume_ratio"), 0.25f);
  EXPECT_FLOAT_EQ(EffectValue(daily.args.micEffects, AE_EFFECT_VOLUME, "volume_ratio"), 2.0f);

  CTimertaskInfo concert = manager->GetTaskAt(1);
  EXPECT_EQ(concert.name, L"Concert");
  EXPECT_EQ(concert.window.start.wDay, 7);
  EXPECT_EQ(concert.window.start.wSecond, 15);
  EXPECT_EQ(concert.window.everyday, 0);
  EXPECT_TRUE(concert.args.IsEffectEnabled(false, AE_EFFECT_AGC));  // "yes"
  EXPECT_FALSE(concert.args.IsEffectEnabled(false, AE_EFFECT_PITCH));
  EXPECT_FLOAT_EQ(EffectValue(concert.args.micEffects, AE_EFFECT_PITCH, "st_pitch"), 1.0f);  // missing: no shift

  std::string log = testsupport::ReadFileBytes(ToFs(GetTimerLogPath()));
  EXPECT_NE(log.find(Utf16Le(L"任务名称：“missed”")), std::string::npos);

  // What was loaded is what is saved.
  manager.reset();
  CTimertaskManager reloaded;
  ASSERT_TRUE(reloaded.LoadTasks(FromFsPath(file)));
  EXPECT_EQ(reloaded.GetTaskCount(), 2);
  EXPECT_EQ(reloaded.GetTaskAt(0).name, L"早间新闻");
}

TEST_F(TimertaskManagerTest, DamagedTaskFileIsKeptAsideAndNothingLoads) {
  // Three kinds of damage: a file that breaks off, one that is no XML, and one that is well formed
  // but has another root element.
  for (const char* damaged : {"<content><dataRec name=\"x\">", "\xFF\xFE garbage", "<other/>"}) {
    manager = std::make_unique<CTimertaskManager>();
    testsupport::WriteFileBytes(TaskFile(), damaged);
    EXPECT_FALSE(manager->LoadTasks(GetTimerTaskXmlPath())) << damaged;
    EXPECT_EQ(manager->GetTaskCount(), 0);
    bool keptAside = false;
    for (auto& entry : fs::directory_iterator(TaskFile().parent_path())) {
      // The copy's name goes on after the fixed prefix, so rfind at position 0 tests how it
      // begins; the bytes have to match the damaged file exactly.
      if (entry.path().filename().string().rfind("data-timer-tasks.xml.damaged-", 0) == 0 &&
          testsupport::ReadFileBytes(entry.path()) == damaged) {
        keptAside = true;
      }
    }
    EXPECT_TRUE(keptAside) << damaged;
    for (auto& entry : fs::directory_iterator(TaskFile().parent_path())) {
      if (entry.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(entry.path());
    }
  }
}

// The session's end and the exit save the list again: a file that already
// holds it is not written anew (its inode stays), a change still is.
TEST_F(TimertaskManagerTest, ASaveOfTheStoredListLeavesTheFileAsItIs) {
  ASSERT_TRUE(manager->LoadTasks(GetTimerTaskXmlPath()));
  clock.Set(At(2024, 5, 6, 9, 0));
  ASSERT_TRUE(Add(Window(2024, 5, 6, 10, 0, 30), L"news"));
  const std::string saved = testsupport::ReadFileBytes(TaskFile());
  ASSERT_NE(saved.find("news"), std::string::npos);
  // A write that replaces the file gives it a new inode, so the same number shows that it was not
  // replaced, which equal contents could not show. 0 stands for a failed stat, hence the check of
  // before.
  const auto inode = [&] {
    struct stat st {};
    return stat(TaskFile().c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t before = inode();
  ASSERT_NE(before, 0u);

  EXPECT_TRUE(manager->SaveTasks(GetTimerTaskXmlPath()));
  manager.reset();  // its exit saves once more
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(testsupport::ReadFileBytes(TaskFile()), saved);

  manager = std::make_unique<CTimertaskManager>();
  ASSERT_TRUE(manager->LoadTasks(GetTimerTaskXmlPath()));
  ASSERT_TRUE(Add(Window(2024, 5, 6, 12, 0, 30), L"concert"));
  EXPECT_NE(inode(), before);
  EXPECT_NE(testsupport::ReadFileBytes(TaskFile()).find("concert"), std::string::npos);

  // A file changed behind the list's back is written again.
  testsupport::WriteFileBytes(TaskFile(), "<content/>");
  EXPECT_TRUE(manager->SaveTasks(GetTimerTaskXmlPath()));
  EXPECT_NE(testsupport::ReadFileBytes(TaskFile()).find("concert"), std::string::npos);
}

TEST_F(TimertaskManagerTest, WithoutLoadTheFileIsNotOverwritten) {
  testsupport::WriteFileBytes(TaskFile(), "<content><dataRec name=\"kept\"/></content>");
  // The task is added in memory only. Neither this change nor the exit may write, or a list that
  // never saw the file would erase the tasks in it.
  ASSERT_TRUE(Add(Window(2024, 5, 6, 10, 0, 30)));
  manager.reset();
  EXPECT_EQ(testsupport::ReadFileBytes(TaskFile()), "<content><dataRec name=\"kept\"/></content>");
}

}  // namespace

// A task with a value that cannot be read is not dropped in silence: the
// file is copied aside before anything rewrites it, the log names the value,
// and the task still loads when the value is not part of its time window.
TEST_F(TimertaskManagerTest, ATaskWithAnUnreadableValueIsKeptInACopyAndLoggedWithItsValue) {
  // Of the three tasks the first is sound, the second has values out of range in its time window
  // and the third has an unreadable value outside it. Only the second is left out, as its start is
  // no real date.
  const std::string original =
      "<?xml version=\"1.0\"?>\n<content>\n"
      "<dataRec name=\"good\"><date year=\"2024\" month=\"5\" day=\"6\" hour=\"10\" minute=\"0\" second=\"0\" "
      "duration=\"60000\" everyday=\"false\"/><outputArgument type=\"0\" format=\"1\"/></dataRec>\n"
      "<dataRec name=\"garbage start\"><date year=\"2024\" month=\"13\" day=\"0\" hour=\"99\" minute=\"0\" "
      "second=\"1\" duration=\"60000\" everyday=\"false\"/><outputArgument type=\"0\"/></dataRec>\n"
      "<dataRec name=\"loud\"><date year=\"2024\" month=\"5\" day=\"6\" hour=\"12\" minute=\"0\" second=\"0\" "
      "duration=\"60000\" everyday=\"false\"/><outputArgument type=\"1\" quality=\"very high\"/></dataRec>\n"
      "</content>\n";
  testsupport::WriteFileBytes(TaskFile(), original);
  ASSERT_TRUE(manager->LoadTasks(GetTimerTaskXmlPath()));
  ASSERT_EQ(manager->GetTaskCount(), 2);
  EXPECT_EQ(manager->GetTaskAt(0).name, L"good");
  EXPECT_EQ(manager->GetTaskAt(1).name, L"loud");
  EXPECT_EQ(manager->GetTaskAt(1).args.quality, CArgOutput().quality);  // the default in its place

  const std::wstring copy = manager->GetKeptAsidePath();
  ASSERT_FALSE(copy.empty());
  EXPECT_FALSE(manager->KeptAsideWhole());
  EXPECT_EQ(ToFs(copy).filename().string().rfind("data-timer-tasks.xml.damaged-", 0), 0u);
  EXPECT_TRUE(testsupport::ReadFileBytes(ToFs(copy)) == original);

  const std::string log = testsupport::ReadFileBytes(ToFs(GetTimerLogPath()));
  EXPECT_NE(log.find(Utf16Le(L"任务名称：“garbage start”")), std::string::npos);
  // The values appear as they stand in the file, without the two-digit padding of a proper start.
  // Day 0 and hour 99 are out of range too, but the reason below names the first one, the month.
  EXPECT_NE(log.find(Utf16Le(L"开始时间：“2024-13-0 99：0：1”")), std::string::npos);
  EXPECT_NE(log.find(Utf16Le(L"失败原因：“任务的值无法读取：month=\"13\"。原任务文件已保留为：" + copy + L"”")),
            std::string::npos);
  EXPECT_NE(log.find(Utf16Le(L"quality=\"very high\"")), std::string::npos);
  EXPECT_EQ(log.find(Utf16Le(L"客户端未启动")), std::string::npos);  // it never expired

  // The rewrite after a change leaves the copy as it was.
  ASSERT_TRUE(Add(Window(2024, 5, 6, 14, 0, 30), L"later"));
  EXPECT_TRUE(testsupport::ReadFileBytes(ToFs(copy)) == original);
  EXPECT_EQ(testsupport::ReadFileBytes(TaskFile()).find("garbage start"), std::string::npos);

  // A file that reads whole keeps nothing aside.
  manager = std::make_unique<CTimertaskManager>();
  // The rewrite has left out the garbage start and put a readable quality in place of the words,
  // so this load finds nothing to keep aside; the three tasks are good, loud and later.
  ASSERT_TRUE(manager->LoadTasks(GetTimerTaskXmlPath()));
  EXPECT_TRUE(manager->GetKeptAsidePath().empty());
  EXPECT_EQ(manager->GetTaskCount(), 3);
}

TEST(TimertaskInfo, UnreadableValuesAreNamedMissingOnesAreNot) {
  // The expected text is the attribute as written, name and value. A day is checked against its
  // month, so 30 February is named although other months have a 30th; hour 24 is one too many. A
  // number has to fill the whole value: 44.1k is named in spite of its numeric start.
  const struct {
    const char* xml;
    const char* unreadable;
  } cases[] = {
      {"<dataRec><date year=\"2024\" month=\"5\" day=\"6\" hour=\"10\" minute=\"0\" second=\"0\"/></dataRec>", ""},
      {"<dataRec><date year=\"0\" month=\"0\" day=\"0\" hour=\"0\" minute=\"0\" second=\"0\"/></dataRec>", ""},
      {"<dataRec/>", ""},
      {"<dataRec><date year=\"2024\" month=\"2\" day=\"30\"/></dataRec>", "day=\"30\""},
      {"<dataRec><date year=\"2024\" month=\"2\" day=\"29\"/></dataRec>", ""},
      {"<dataRec><date year=\"2024\" month=\"5\" day=\"6\" hour=\"24\"/></dataRec>", "hour=\"24\""},
      {"<dataRec><date year=\"twenty\" month=\"5\" day=\"6\"/></dataRec>", "year=\"twenty\""},
      {"<dataRec><date year=\"2024\" month=\"5\" day=\"6\" duration=\"-5\"/></dataRec>", "duration=\"-5\""},
      {"<dataRec><outputArgument samplerate=\"44.1k\"/></dataRec>", "samplerate=\"44.1k\""},
      {"<dataRec><outputArgument pitchValue=\" 0.8 \" mVolumeValue=\"1\"/></dataRec>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml));
    EXPECT_EQ(CTimertaskInfo::UnreadableValue(doc.first_child()), c.unreadable);
  }
  // The answer goes by the attribute name in front of the value, and the capital letter does not
  // matter. Loading makes the same distinction: a bad window value drops the task, a bad quality
  // leaves it in with the default.
  EXPECT_TRUE(CTimertaskInfo::IsWindowValue("Month=\"13\""));
  EXPECT_FALSE(CTimertaskInfo::IsWindowValue("quality=\"x\""));
}
