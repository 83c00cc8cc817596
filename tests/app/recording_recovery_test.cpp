#include "app/recording_recovery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/bll_main.h"
#include "app/recording_journal.h"
#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "tests/app/hub_stand_in.h"
#include "tests/app/recording_stand_in.h"
#include "tests/support/killed_encoding.h"
#include "tests/support/media_decode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"

namespace {

namespace fs = std::filesystem;

fs::path ToFs(const std::wstring& path) { return fs::path(UnicodeToUtf8Str(path)); }
std::wstring Wide(const fs::path& path) { return Utf8ToUnicodeStr(path.string()); }

double HmsSeconds(const std::wstring& text) {
  int h = 0, m = 0, s = 0;
  return std::swscanf(text.c_str(), L"%d:%d:%d", &h, &m, &s) == 3 ? h * 3600.0 + m * 60.0 + s : -1;
}

}  // namespace

TEST(RecordingJournal, NotesOutliveTheProcessAndAnEmptyJournalLeavesNoFile) {
  testsupport::TempDir dir;
  const fs::path path = dir / "journal.txt";
  const std::wstring odd = L"/home/u/录音\\take\nnew line.wav";
  {
    CRecordingJournal journal(Wide(path));
    EXPECT_TRUE(journal.Files().empty());
    ASSERT_TRUE(journal.Add(L"/r/a.mp3"));
    ASSERT_TRUE(journal.Add(odd));
    ASSERT_TRUE(journal.Add(L"/r/a.mp3"));  // once
  }
  CRecordingJournal again(Wide(path));
  EXPECT_EQ(again.Files(), (std::vector<std::wstring>{L"/r/a.mp3", odd}));
  ASSERT_TRUE(again.Remove(L"/r/a.mp3"));
  ASSERT_TRUE(again.Remove(L"/not/noted.mp3"));
  EXPECT_EQ(CRecordingJournal(Wide(path)).Files(), std::vector<std::wstring>{odd});
  ASSERT_TRUE(again.Remove(odd));
  EXPECT_FALSE(fs::exists(path));
  // A note cut short, or one that is no UTF-8, names nothing.
  EXPECT_EQ(CRecordingJournal::Decode("/r/whole.wav\n/r/cut"), std::vector<std::wstring>{L"/r/whole.wav"});
  EXPECT_EQ(CRecordingJournal::Decode("\xFF\xFE\n/r/b.wav\n"), std::vector<std::wstring>{L"/r/b.wav"});
}

class RecoveryTest : public testapp::HubTest {};

// Recordings a kill left out of the list enter it at the next start, with
// their length repaired, the duration their audio has and the time they were
// made; files listed already or gone are not added, and a second start adds
// nothing.
TEST_F(RecoveryTest, CutRecordingsEnterTheListAtTheNextStartOnce) {
  window.reset();
  CBllMain::DestroyInstance();
  const fs::path folder = env.home() / "recordings";
  fs::create_directories(folder);
  const fs::path wav = folder / "2026-01-02__10-00-00-0000.wav";
  const fs::path flac = folder / "2026-01-02__11-00-00-0000.flac";
  const fs::path listed = folder / "listed.wav";
  ASSERT_TRUE(testsupport::EncodeAndKill("wav", wav, 0.6));
  ASSERT_TRUE(testsupport::EncodeAndKill("flac", flac, 0.6));
  testsupport::WriteSilentWav(listed);
  const std::wstring wavDate = FileDateText(Wide(wav));
  {
    CRecordFileList list;
    CAdpaterFilelist adapter;
    adapter.SetStore(&list);
    ASSERT_TRUE(adapter.AddFile(Wide(listed)));
  }
  {
    CRecordingJournal journal(GetRecordingJournalPath());
    for (const fs::path& p : {wav, folder / "gone.mp3", listed, flac}) ASSERT_TRUE(journal.Add(Wide(p)));
  }

  hub = CBllMain::GetInstance();
  window = std::make_unique<testapp::HubMainWindow>(hub);
  // Once the list is read, in a turn of the window's loop.
  ASSERT_TRUE(testapp::PumpUntil([&] { return hub->m_files.recordFiles.IsLoaded(); }));
  EXPECT_EQ(hub->m_recovered, (std::vector<std::wstring>{Wide(wav), Wide(flac)}));
  const CRecordFileList& store = hub->m_files.recordFiles;
  ASSERT_EQ(store.Count(), 3u);
  EXPECT_EQ(store.PathAt(0), Wide(flac));  // the newest first
  EXPECT_EQ(store.PathAt(1), Wide(wav));
  EXPECT_EQ(store.PathAt(2), Wide(listed));
  EXPECT_EQ(store.At(1).date, wavDate);
  for (size_t i : {0u, 1u}) {
    SCOPED_TRACE(UnicodeToUtf8Str(store.PathAt(i)));
    const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(ToFs(store.PathAt(i)));
    ASSERT_TRUE(audio.ok()) << audio.error;
    EXPECT_GT(audio.duration(), 1.0);
    EXPECT_NEAR(audio.containerDuration, audio.duration(), 0.05);  // the header tells it now
    EXPECT_LE(std::abs(HmsSeconds(store.At(i).duration) - audio.duration()), 0.5) << UnicodeToUtf8Str(store.At(i).duration);
    EXPECT_EQ(store.At(i).size, FormatFileSizeText(static_cast<double>(fs::file_size(ToFs(store.PathAt(i))))));
  }
  EXPECT_TRUE(hub->m_journal.Files().empty());
  EXPECT_FALSE(fs::exists(ToFs(GetRecordingJournalPath())));

  window.reset();
  CBllMain::DestroyInstance();
  hub = CBllMain::GetInstance();
  window = std::make_unique<testapp::HubMainWindow>(hub);
  ASSERT_TRUE(testapp::PumpUntil([&] { return hub->m_files.recordFiles.IsLoaded(); }));
  EXPECT_TRUE(hub->m_recovered.empty());
  EXPECT_EQ(hub->m_files.recordFiles.Count(), 3u);
}

// A recording cut before its first audio reached the disk leaves a file that
// no player opens (nothing at all, or its format's header alone), in every
// format: the next start removes it with its note. A noted file with audio
// is listed, and a file the journal does not name stays as it was.
TEST_F(RecoveryTest, ANotedFileWithoutAudioIsRemovedAndNothingElse) {
  window.reset();
  CBllMain::DestroyInstance();
  const fs::path folder = env.home() / "recordings";
  fs::create_directories(folder);
  std::vector<fs::path> empty;
  for (const char* format : {"mp3", "wav", "m4a", "m4r", "aac", "ogg", "flac", "wma", "ac3", "mp2", "amr", "au", "aiff"}) {
    empty.push_back(folder / (std::string("cut.") + format));
    ASSERT_TRUE(testsupport::EncodeAndKillBeforeAudio(format, empty.back())) << format;
    const testsupport::DecodedAudio left = testsupport::DecodeAudioFile(empty.back());
    EXPECT_TRUE(!left.ok() || left.duration() == 0) << format;
  }
  empty.push_back(folder / "reserved.mp3");  // a start reserves the name with an empty file
  testsupport::WriteFileBytes(empty.back(), "");
  const fs::path withAudio = folder / "kept.mp3";
  ASSERT_TRUE(testsupport::EncodeAndKill("mp3", withAudio, 0.1));
  const fs::path unnoted = folder / "unnoted.mp3";
  ASSERT_TRUE(testsupport::EncodeAndKillBeforeAudio("mp3", unnoted));
  const std::string unnotedBytes = testsupport::ReadFileBytes(unnoted);
  {
    CRecordingJournal journal(GetRecordingJournalPath());
    for (const fs::path& p : empty) ASSERT_TRUE(journal.Add(Wide(p)));
    ASSERT_TRUE(journal.Add(Wide(withAudio)));
  }

  hub = CBllMain::GetInstance();
  window = std::make_unique<testapp::HubMainWindow>(hub);
  ASSERT_TRUE(testapp::PumpUntil([&] { return hub->m_files.recordFiles.IsLoaded(); }));
  for (const fs::path& p : empty) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_EQ(hub->m_recovered, std::vector<std::wstring>{Wide(withAudio)});
  EXPECT_EQ(hub->m_files.recordFiles.Count(), 1u);
  EXPECT_TRUE(testsupport::DecodeAudioFile(withAudio).ok());
  EXPECT_EQ(testsupport::ReadFileBytes(unnoted), unnotedBytes);
  EXPECT_TRUE(hub->m_journal.Files().empty());
}

// A file of a recording is noted before it is written and its note goes
// once it is listed; listing it twice adds it once.
TEST_F(RecoveryTest, AListedFileLeavesTheJournal) {
  const fs::path file = env.root() / "done.wav";
  testsupport::WriteSilentWav(file);
  ASSERT_TRUE(hub->m_journal.Add(Wide(file)));
  EXPECT_TRUE(hub->ListRecordedFile(Wide(file)));
  EXPECT_TRUE(hub->m_journal.Files().empty());
  ASSERT_TRUE(hub->m_journal.Add(Wide(file)));
  EXPECT_FALSE(hub->ListRecordedFile(Wide(file)));
  EXPECT_TRUE(hub->m_journal.Files().empty());
  EXPECT_EQ(hub->m_files.recordFiles.Count(), 1u);
}
