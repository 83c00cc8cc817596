#include "app/bll_main.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/autorun.h"
#include "app/program_identity.h"
#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "tests/app/fake_clock.h"
#include "tests/app/hub_stand_in.h"
#include "tests/app/recording_stand_in.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"

namespace {

namespace fs = std::filesystem;
using testapp::HubTest;
using testapp::PumpUntil;

fs::path ToFs(const std::wstring& path) { return fs::path(UnicodeToUtf8Str(path)); }

std::vector<std::wstring> StoredPaths() {
  CRecordFileList reloaded;
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < reloaded.Count(); ++i) paths.push_back(reloaded.PathAt(i));
  return paths;
}

CTimerDate WindowAt(int year, int month, int day, int hour, int minute, int64_t durationMs) {
  CTimerDate window;
  window.start.wYear = year;
  window.start.wMonth = month;
  window.start.wDay = day;
  window.start.wHour = hour;
  window.start.wMinute = minute;
  window.durationMs = durationMs;
  return window;
}

// A task an hour ahead, stored and armed in the hub's manager.
CTimertaskInfo AddTaskAhead(CTimertaskManager& manager, int sourceMode) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  CTimerDate window;
  window.start = now;
  window.start.wMilliseconds = 0;
  window.durationMs = 60000;
  FILETIME ft;
  SystemTimeToFileTime(&window.start, &ft);
  uint64_t ticks = (uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) + 3600ull * 10000000ull;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  FileTimeToSystemTime(&ft, &window.start);
  CTimertaskInfo info;
  info.name = L"morning news";
  info.window = window;
  info.args.sourceMode = sourceMode;
  EXPECT_TRUE(manager.AddTask(&window, &info));
  return info;
}

TEST(HubAutoStart, EntryQuotesThePathAndIsRemovedAgain) {
  testsupport::IsolatedEnvironment env;
  const fs::path entry = env.configHome() / "autostart" / "RIRirurOdadudez.desktop";
  EXPECT_EQ(ToFs(GetAutoStartEntryPath()), entry);

  SetAutoStart(true, L"/opt/my apps/rec \"x\" $HOME\\y");
  const std::string text = testsupport::ReadFileBytes(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/my apps/rec \\\\\"x\\\\\" \\\\$HOME\\\\\\\\y\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("\nIcon=") + kDesktopAppId + "\n"), std::string::npos) << text;
  SetAutoStart(false);
  EXPECT_FALSE(fs::exists(entry));

  // The running program's own path.
  SetAutoStart(true);
  EXPECT_NE(testsupport::ReadFileBytes(entry).find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\""),
            std::string::npos);
  SetAutoStart(false);
  EXPECT_FALSE(fs::exists(entry));
  SetAutoStart(false);  // nothing to remove
}

// What a session does with the entry: GIO loads it and starts exactly the
// program at the path, whatever characters the path holds.
TEST(HubAutoStart, TheSessionStartsTheProgramAtAnyPath) {
  testsupport::IsolatedEnvironment env;
  const fs::path entry = env.configHome() / "autostart" / "RIRirurOdadudez.desktop";
  const fs::path ran = env.root().path() / "ran";
  const char* folders[] = {"plain", "blanks and \"quotes\" 'single'", "dollar $HOME and `tick`", "back\\slash",
                           "100% loud %f %u", "录音 程序"};
  for (const char* name : folders) {
    SCOPED_TRACE(name);
    const fs::path program = env.root().path() / name / "recorder";
    fs::create_directories(program.parent_path());
    // Written whole and then renamed, so the file is there only with its text.
    testsupport::WriteFileBytes(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + ran.string() + ".part' && mv '" +
                                             ran.string() + ".part' '" + ran.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    fs::remove(ran);
    SetAutoStart(true, Utf8ToUnicodeStr(program.string()));

    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(app, nullptr) << testsupport::ReadFileBytes(entry);
    gchar* icon = g_desktop_app_info_get_string(app, "Icon");
    EXPECT_STREQ(icon, kDesktopAppId);
    g_free(icon);
    GError* err = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(app), nullptr, nullptr, &err)) << (err ? err->message : "");
    if (err) g_error_free(err);
    g_object_unref(app);
    // The session's launch starts it on its own time: far beyond what a busy machine needs.
    for (int i = 0; i < 2400 && !fs::exists(ran); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(testsupport::ReadFileBytes(ran), program.string());

    gchar* validator = g_find_program_in_path("desktop-file-validate");
    if (validator) {
      gint status = -1;
      gchar* argv[] = {validator, const_cast<gchar*>(entry.c_str()), nullptr};
      gchar* text = nullptr;
      g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &text, nullptr, &status,
                   nullptr);
      EXPECT_EQ(status, 0) << (text ? text : "");
      g_free(text);
      g_free(validator);
    }
  }
  SetAutoStart(false);
}

TEST(HubTimerTaskArgs, TaskSettingsOverTheCurrentOnesNamedAfterTheStart) {
  CArgOutput current;
  current.outputDir = L"/music/";
  current.micName = L"USB mic";
  current.id3Artist = L"me";
  current.sourceMode = SOURCE_MODE_BOTH;
  CTimertaskInfo task;
  task.semaphore = std::make_shared<CBinarySignal>();
  task.window = WindowAt(2026, 3, 5, 8, 0, 2000);
  task.args.sourceMode = SOURCE_MODE_MIC;
  task.args.formatId = 1;
  task.args.sampleRate = 48000;
  task.args.channels = 1;
  task.args.quality = 128.0;
  task.args.micEffects.emplace_back(true, 6, nullptr);

  CArgOutput args = MakeTimerTaskArgs(current, task);
  EXPECT_EQ(args.fileName, L"2026-03-05__08-00-00-0000.mp3");
  EXPECT_EQ(args.sourceMode, SOURCE_MODE_MIC);
  EXPECT_EQ(args.sampleRate, 48000);
  EXPECT_EQ(args.channels, 1);
  EXPECT_EQ(args.quality, 128.0);
  EXPECT_EQ(args.micEffects.size(), 1u);
  EXPECT_EQ(args.outputDir, L"/music/");
  EXPECT_EQ(args.micName, L"USB mic");
  EXPECT_EQ(args.id3Artist, L"me");
  EXPECT_TRUE(args.byTimerTask);
  EXPECT_EQ(args.userData, task.semaphore.get());

  task.args.formatId = 999;  // no such file type: MP3, never a name ending in "."
  args = MakeTimerTaskArgs(current, task);
  EXPECT_EQ(args.formatId, 1);
  EXPECT_EQ(args.fileName, L"2026-03-05__08-00-00-0000.mp3");
}

TEST_F(HubTest, ScheduledStartWhileRecordingIsRefusedLoggedAndRemoved) {
  CTimertaskInfo task = AddTaskAhead(hub->m_timerTaskMgr, SOURCE_MODE_BOTH);
  ASSERT_EQ(hub->m_timerTaskMgr.GetTaskCount(), 1);
  hub->m_recorder.state = REC_STATE_RECORDING;  // as while a manual recording runs

  EXPECT_EQ(hub->StartTimerTaskRecord(true, task), -1);
  hub->m_recorder.state = 0;
  EXPECT_EQ(hub->m_timerTaskMgr.GetTaskCount(), 0);
  EXPECT_FALSE(task.semaphore->TryAcquire());  // the scheduler does not wait for a refused start
  EXPECT_TRUE(window->tips.empty());
  // The failure log holds the busy reason (UTF-16LE).
  const std::string log = testsupport::ReadFileBytes(ToFs(GetTimerLogPath()));
  const std::wstring reason = L"当前有任务正在执行";
  std::string utf16;
  for (wchar_t c : reason) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_NE(log.find(utf16), std::string::npos);
  // Nothing of it is left armed: its window takes a task again.
  CTimerDate again = task.window;
  CTimertaskInfo copy = task;
  EXPECT_TRUE(hub->m_timerTaskMgr.AddTask(&again, &copy));
}

// Runs once, at the first change of the list it observes.
struct OnFirstChange : IDataSetObserver {
  void OnDataSetChanged() override {
    if (!action) return;
    auto run = std::move(action);
    action = nullptr;
    run();
  }
  std::function<void()> action;
};

struct FailedStartCase {
  const char* name;
  bool busy;  // another recording runs; else no device at all
  bool everyday;
};
void PrintTo(const FailedStartCase& c, std::ostream* os) { *os << c.name; }

class HubFailedStartTest : public HubTest, public ::testing::WithParamInterface<FailedStartCase> {
 protected:
  void TearDown() override {
    hub->m_adapterTimerList.observers.Unregister(&onListChange);
    hub->m_recorder.state = 0;
    HubTest::TearDown();
  }
  int Count(WPARAM what) const {
    int n = 0;
    for (auto& m : window->timerMessages) n += m.what == what;
    return n;
  }

  testapp::FakeClock clock{testapp::At(2024, 5, 6, 9, 59)};
  OnFirstChange onListChange;
};

// A scheduled start that fails frees its window at once: a task that the
// user adds as soon as the list shows the failed one gone is armed and kept,
// even where it overlaps, and a daily task still comes back the next day.
TEST_P(HubFailedStartTest, FreesItsWindowAtOnce) {
  const FailedStartCase& c = GetParam();
  CTimertaskManager& tasks = hub->m_timerTaskMgr;
  if (c.busy) hub->m_recorder.state = REC_STATE_RECORDING;
  CTimerDate first = testapp::Window(2024, 5, 6, 10, 0, 30, c.everyday);
  CTimertaskInfo firstInfo;
  firstInfo.name = L"first";
  firstInfo.window = first;
  ASSERT_TRUE(tasks.AddTask(&first, &firstInfo));

  const CTimerDate second = testapp::Window(2024, 5, 6, 10, 20, 20);
  bool secondAdded = false;
  onListChange.action = [&] {
    CTimerDate secondWindow = second;
    CTimertaskInfo info;
    info.name = L"second";
    info.window = second;
    secondAdded = tasks.AddTask(&secondWindow, &info);
  };
  hub->m_adapterTimerList.observers.Register(&onListChange);

  clock.Set(testapp::At(2024, 5, 6, 10, 0, 1));
  ASSERT_TRUE(PumpUntil([&] { return Count(TIMERTASK_FINISHED) == 1; }));
  EXPECT_EQ(Count(TIMERTASK_STOP), 0);
  EXPECT_TRUE(secondAdded);
  // The failed task's end report leaves the new task alone.
  EXPECT_EQ(tasks.GetTask(second).name, L"second");
  EXPECT_EQ(tasks.GetTaskCount(), c.everyday ? 2 : 1);
  if (!c.busy) {
    EXPECT_EQ(window->tips.size(), 1u);
  }

  clock.Set(testapp::At(2024, 5, 6, 10, 20, 1));
  ASSERT_TRUE(PumpUntil([&] { return Count(TIMERTASK_FINISHED) == 2; }));
  EXPECT_EQ(Count(TIMERTASK_START), 2);
  if (c.everyday) {
    EXPECT_EQ(tasks.GetTask(testapp::Window(2024, 5, 7, 10, 0, 30, true)).name, L"first");
    clock.Set(testapp::At(2024, 5, 7, 10, 0, 1));
    ASSERT_TRUE(PumpUntil([&] { return Count(TIMERTASK_FINISHED) == 3; }));
    EXPECT_EQ(Count(TIMERTASK_START), 3);
    EXPECT_EQ(tasks.GetTask(testapp::Window(2024, 5, 8, 10, 0, 30, true)).name, L"first");
  }
  EXPECT_EQ(tasks.GetTaskCount(), c.everyday ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HubFailedStartTest,
                         ::testing::Values(FailedStartCase{"BusyOneOff", true, false},
                                           FailedStartCase{"BusyDaily", true, true},
                                           FailedStartCase{"NoDeviceOneOff", false, false},
                                           FailedStartCase{"NoDeviceDaily", false, true}),
                         [](const ::testing::TestParamInfo<FailedStartCase>& param) { return param.param.name; });

TEST_F(HubTest, NoStartWhileClosing) {
  hub->m_bExiting = true;
  EXPECT_EQ(hub->StartRecord(true), 0);
  EXPECT_EQ(hub->m_recorder.state.load() & REC_STATE_RECORDING, 0);
  EXPECT_TRUE(hub->m_bStartRequested);
}

TEST_F(HubTest, FinishedFileReachesTheListAndIsSavedAtOnce) {
  const fs::path file = env.root() / "take one.wav";
  testsupport::WriteSilentWav(file);
  IOutputCall::COutputCallInfo done;
  done.event = IOutputCall::OUTPUT_EVENT_FILE_DONE;
  done.path = Utf8ToUnicodeStr(file.string());
  hub->OnOutputCall(&done);
  ASSERT_TRUE(PumpUntil([&] { return !window->results.empty(); }));
  EXPECT_EQ(window->results[0].path, done.path);

  const auto& store = hub->m_files.recordFiles;
  ASSERT_EQ(store.Count(), 1u);
  EXPECT_EQ(store.At(0).fileName, L"take one.wav");
  EXPECT_EQ(store.At(0).duration, L"00:00:01");
  EXPECT_EQ(store.At(0).size, L"15.67KB");
  EXPECT_EQ(StoredPaths(), std::vector<std::wstring>{done.path});  // saved before exit

  // A failed file and a file that is no media are not listed.
  IOutputCall::COutputCallInfo failed = done;
  failed.event = IOutputCall::OUTPUT_EVENT_NONE;
  failed.result = IOutputCall::OUTPUT_RESULT_FAIL;
  EXPECT_FALSE(hub->HandleOutputResult(failed));
  testsupport::WriteFileBytes(env.root() / "junk.mp3", "not audio");
  IOutputCall::COutputCallInfo junk = done;
  junk.path = Utf8ToUnicodeStr((env.root() / "junk.mp3").string());
  EXPECT_FALSE(hub->HandleOutputResult(junk));
  EXPECT_EQ(store.Count(), 1u);
}

TEST_F(HubTest, ReportsThatFindNoWindowStillListTheirFilesAtExit) {
  const fs::path file = env.root() / "late.wav";
  testsupport::WriteSilentWav(file);
  window->Close();
  IOutputCall::COutputCallInfo done;
  done.event = IOutputCall::OUTPUT_EVENT_FILE_DONE;
  done.path = Utf8ToUnicodeStr(file.string());
  hub->OnOutputCall(&done);  // nowhere to post: freed, the file kept
  IOutputCall::COutputCallInfo end;
  end.event = IOutputCall::OUTPUT_EVENT_FINISHED;
  hub->m_bStartRequested = true;
  hub->OnOutputCall(&end);
  EXPECT_FALSE(hub->m_bStartRequested);

  CBllMain::DestroyInstance();
  window.reset();
  EXPECT_EQ(StoredPaths(), std::vector<std::wstring>{done.path});
  hub = CBllMain::GetInstance();
  window = std::make_unique<testapp::HubMainWindow>(hub);
}

// The list is read on a thread of its own and taken over in a turn of the
// main window's loop: a recording's file listed before then waits for the
// list, enters it once, at the front, and leaves the journal; a file the
// stored list holds already is not listed again.
TEST_F(HubTest, FilesListedBeforeTheListIsReadEnterItOnceItIsRead) {
  window.reset();
  CBllMain::DestroyInstance();
  const fs::path a = env.root() / "a.wav", b = env.root() / "b.wav", c = env.root() / "c.wav";
  for (const fs::path& f : {a, b, c}) testsupport::WriteSilentWav(f);
  const auto wide = [](const fs::path& f) { return Utf8ToUnicodeStr(f.string()); };
  {
    CRecordFileList stored;
    CAdpaterFilelist adapter;
    adapter.SetStore(&stored);
    ASSERT_TRUE(adapter.AddFile(wide(b)));
    ASSERT_TRUE(adapter.AddFile(wide(a)));
  }
  hub = CBllMain::GetInstance();
  window = std::make_unique<testapp::HubMainWindow>(hub);
  CRecordFileList& list = hub->m_files.recordFiles;
  // Nothing took the rows over yet: the posted call has not run.
  ASSERT_FALSE(list.IsLoaded());
  ASSERT_TRUE(hub->m_journal.Add(wide(c)));
  hub->ListRecordedFileWhenLoaded(wide(c));
  hub->ListRecordedFileWhenLoaded(wide(a));  // listed already
  hub->ListRecordedFileWhenLoaded(wide(c));  // reported twice
  EXPECT_FALSE(list.IsLoaded()) << "listing waited for the read";
  EXPECT_EQ(hub->m_adapterFileList.IsLoaded(), false);

  ASSERT_TRUE(PumpUntil([&] { return list.IsLoaded(); }));
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(StoredPaths(), (std::vector<std::wstring>{wide(c), wide(a), wide(b)}));
  EXPECT_TRUE(hub->m_journal.Files().empty());
  // Once read, a file is listed at once.
  const fs::path d = env.root() / "d.wav";
  testsupport::WriteSilentWav(d);
  hub->ListRecordedFileWhenLoaded(wide(d));
  EXPECT_EQ(list.PathAt(0), wide(d));
}

// A recorded-file list kept aside at start-up is told with the first dialog
// the hub gets, once.
TEST_F(HubTest, AListKeptAsideAtStartUpIsToldOnce) {
  EXPECT_TRUE(window->tips.empty());  // a list of its own layout: nothing to tell
  window.reset();
  CBllMain::DestroyInstance();
  fs::remove(ToFs(GetFileListDbPath()));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(UnicodeToUtf8Str(GetFileListDbPath()).c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE RecordInfo(id INTEGER PRIMARY KEY, path TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  hub = CBllMain::GetInstance();
  window = std::make_unique<testapp::HubMainWindow>(hub);
  const std::wstring aside = hub->m_files.recordFiles.KeptAsidePath();
  ASSERT_FALSE(aside.empty());
  EXPECT_TRUE(fs::exists(ToFs(aside)));
  ASSERT_EQ(window->tips.size(), 1u);
  EXPECT_EQ(window->tips[0].lines,
            (std::vector<std::wstring>{L"录制文件列表无法读取，已新建列表。原列表保留为：", aside}));
  hub->SetTipDialog([this](const CTipDialogText& tip) { window->tips.push_back(tip); });
  EXPECT_EQ(window->tips.size(), 1u);
}

TEST_F(HubTest, EndEventReleasesOnlyTheHeldTaskSemaphore) {
  // A stranger's value in userData is never dereferenced.
  CBinarySignal stranger;
  IOutputCall::COutputCallInfo end;
  end.event = IOutputCall::OUTPUT_EVENT_FINISHED;
  end.userData = &stranger;
  hub->OnOutputCall(&end);
  EXPECT_FALSE(stranger.TryAcquire());
  ASSERT_TRUE(PumpUntil([&] { return window->Finished(); }));
}

// The program-data folder holds what tells about the user (tags typed, the
// devices, the list): after a start it and its files are the user's alone,
// also where an older version left them open to others. A link in it is
// neither changed nor followed.
TEST_F(HubTest, AStartMakesTheProgramDataFolderAndItsFilesTheUsersAlone) {
  window.reset();
  CBllMain::DestroyInstance();  // the settings and the list are written
  const fs::path folder = fs::path(UnicodeToUtf8Str(GetProgramDataDir()));
  fs::create_directories(folder / "watermark");
  const fs::path outside = env.root().path() / "outside.txt";
  std::ofstream(outside) << "the user's own";
  ASSERT_EQ(chmod(outside.c_str(), 0644), 0);
  fs::create_symlink(outside, folder / "link.txt");
  auto opened = [](const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
  };
  size_t files = 0;
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) continue;
    ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644), 0);
    files += entry.is_regular_file();
  }
  ASSERT_GE(files, 3u);

  hub = CBllMain::GetInstance();
  window = std::make_unique<testapp::HubMainWindow>(hub);
  EXPECT_EQ(opened(folder), 0700u);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) continue;
    EXPECT_EQ(opened(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
  }
  EXPECT_EQ(opened(outside), 0644u);
}

TEST_F(HubTest, PauseSetsAndClearsOnlyThePauseBit) {
  hub->m_recorder.state = REC_STATE_RECORDING;
  hub->SetPause(true);
  EXPECT_EQ(hub->m_recorder.state.load(), REC_STATE_RECORDING | REC_STATE_PAUSED);
  hub->SetPause(false);
  EXPECT_EQ(hub->m_recorder.state.load(), REC_STATE_RECORDING);
  EXPECT_EQ(window->stateUpdates, 2);
  hub->m_recorder.state = 0;
}

// Other threads (the device test, the device-watch threads) read the list
// while the UI thread replaces it: each gets a copy of one whole list, whose
// devices stay alive however often the hub's list changes meanwhile.
TEST_F(HubTest, TheDeviceListIsHandedOutAsACopyOfOneWholeList) {
  auto makeList = [](int size, int type) {
    CDeviceList list;
    for (int i = 0; i < size; ++i) {
      auto device = std::make_shared<CqAudioDev>();
      device->ModifyInfo([type](CqDevInfo& info) {
        info.type = type;
        info.inChannels = 2;
      });
      list.push_back(device);
    }
    return list;
  };
  const CDeviceList mics = makeList(3, DEV_TYPE_MIC);
  hub->SetDeviceList(mics);
  CDeviceList copy = hub->GetDeviceList();
  EXPECT_EQ(copy, mics);
  copy.clear();  // the hub's own list is untouched
  EXPECT_EQ(hub->GetDeviceList().size(), 3u);

  std::atomic<bool> done{false};
  std::thread replacer([&] {
    for (int i = 0; i < 2000; ++i) hub->SetDeviceList(makeList(i % 2 ? 3 : 5, i % 2 ? DEV_TYPE_MIC : DEV_TYPE_LOOPBACK));
    done = true;
  });
  bool whole = true;
  while (!done) {
    const CDeviceList seen = hub->GetDeviceList();
    const int micCount = CBllMain::CountDevices(DEV_TYPE_MIC, seen);
    const int loopbackCount = CBllMain::CountDevices(DEV_TYPE_LOOPBACK, seen);
    whole = whole && ((micCount == 3 && loopbackCount == 0) || (micCount == 0 && loopbackCount == 5));
  }
  replacer.join();
  EXPECT_TRUE(whole);
  hub->SetDeviceList({});
}

}  // namespace

namespace {

std::vector<fs::path> KeptAside(const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(ToFs(GetProgramDataDir())))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

}  // namespace

// Settings files that are no text are kept aside byte for byte, the program
// starts from the defaults, and the user is told once, with every file.
TEST_F(HubTest, SettingsFilesThatAreNoTextAreKeptAsideAndToldOnce) {
  window.reset();
  CBllMain::DestroyInstance();
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
  const fs::path output = ToFs(GetProgramDataDir() + L"config-output.ini");
  const fs::path more = ToFs(GetProgramDataDir() + L"config-more.ini");
  testsupport::WriteFileBytes(output, garbage);
  testsupport::WriteFileBytes(more, garbage.substr(0, 100));

  hub = CBllMain::GetInstance();
  window = std::make_unique<testapp::HubMainWindow>(hub);
  EXPECT_EQ(hub->m_files.outputArgument.args.channels, 2);  // defaults
  const std::vector<fs::path> outputAside = KeptAside("config-output.ini.damaged-");
  const std::vector<fs::path> moreAside = KeptAside("config-more.ini.damaged-");
  ASSERT_EQ(outputAside.size(), 1u);
  ASSERT_EQ(moreAside.size(), 1u);
  EXPECT_TRUE(testsupport::ReadFileBytes(outputAside[0]) == garbage);
  EXPECT_TRUE(testsupport::ReadFileBytes(moreAside[0]) == garbage.substr(0, 100));
  ASSERT_EQ(window->tips.size(), 1u);
  EXPECT_EQ(window->tips[0].lines,
            (std::vector<std::wstring>{L"设置文件无法读取，已恢复默认设置。原文件保留为：",
                                       Utf8ToUnicodeStr(outputAside[0].string()),
                                       Utf8ToUnicodeStr(moreAside[0].string())}));

  // Written afresh as text; told only once.
  ASSERT_TRUE(hub->SaveChangedSettings());
  EXPECT_TRUE(CFileIni::IsIniText(testsupport::ReadFileBytes(output)));
  EXPECT_NE(testsupport::ReadFileBytes(output).find(std::string("o\0u\0t\0p\0u\0t\0_\0c\0h\0a\0n\0n\0e\0l\0", 28)),
            std::string::npos);
  hub->SetTipDialog([this](const CTipDialogText& tip) { window->tips.push_back(tip); });
  EXPECT_EQ(window->tips.size(), 1u);
}

// A task file that does not parse is told once the main window runs, not
// from inside its initialisation.
TEST_F(HubTest, AKeptAsideTaskFileIsToldOverTheRunningWindow) {
  testsupport::WriteFileBytes(ToFs(GetTimerTaskXmlPath()), "<content><dataRec name=\"cut off");
  hub->LoadTimerTasks();
  EXPECT_TRUE(window->tips.empty());
  ASSERT_TRUE(PumpUntil([&] { return !window->tips.empty(); }));
  const std::vector<fs::path> aside = KeptAside("data-timer-tasks.xml.damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(window->tips[0].lines,
            (std::vector<std::wstring>{L"定时任务文件无法读取，已保留为：", Utf8ToUnicodeStr(aside[0].string())}));
}
