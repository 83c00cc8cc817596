// The tag dialog and its write task on real files made by FFmpeg: the tags
// are read back by the media probe and by ffprobe, the audio packets are
// compared by checksum, and a write that fails or is cancelled must leave
// the original byte for byte.
#include "ui/dialogs/dlg_option_id3.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/media_probe.h"
#include "foundation/text_codec.h"
#include "tests/convert/media_maker.h"
#include "tests/support/mode_override.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialogs/file_dialogs_fixture.h"
#include "ui/controls/ctrl_edit_ex.h"
#include "ui/dialogs/task_id3.h"

namespace {

using namespace SOUI;
namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

constexpr const wchar_t* kLayout = L"LAYOUT:dlg_option_id3";

// The path's bytes are taken as UTF-8, which is how the file's non-ASCII names would have to be
// stored on disk.
std::wstring W(const fs::path& path) { return Utf8ToUnicodeStr(path.string()); }

// One checksum per audio packet, as ffprobe computes them.
std::string PacketHashes(const fs::path& file) {
  // Only packet data goes into the hashes, so rewriting the tags changes the file but not this
  // string. A failed run is recorded without ending the caller and may leave the string empty, so
  // a caller has to rule out empty before comparing two results.
  std::string out;
  EXPECT_TRUE(converttest::RunFfprobe({"-select_streams", "a", "-show_entries", "packet=data_hash", "-show_data_hash",
                                       "md5", "-of", "csv=p=0", file.string()},
                                      &out));
  return out;
}

// The container's and the audio stream's tag of that name, as ffprobe reads it.
std::string ProbedTag(const fs::path& file, const std::string& key) {
  std::string out;
  // The container is asked first and the audio stream second, because Ogg keeps its tags with the
  // stream. The first non-empty answer wins, so `out` is empty again whenever the second query
  // starts.
  for (const char* what : {"format_tags=", "stream_tags="}) {
    EXPECT_TRUE(converttest::RunFfprobe(
        {"-show_entries", std::string(what) + key, "-of", "default=nw=1:nk=1", file.string()}, &out));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (!out.empty()) return out;
  }
  // Empty means the tag is in neither place, which is what the tests for cleared fields compare
  // with.
  return out;
}

// The files beside `file` other than itself (temporary names left behind).
std::vector<std::string> Others(const fs::path& file) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    if (e.path() != file) names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no fixed order, so the names are sorted to make
  // comparisons with a fixed list stable.
  std::sort(names.begin(), names.end());
  return names;
}

class TagDialogTest : public FileDialogsTest {
 protected:
  // Makes a one-second tone in the test's own folder. `codec` is passed on as encoder arguments
  // and may also carry `-metadata` pairs, which is how a case starts with old tags. A failure is
  // recorded here, yet the path is still returned.
  fs::path Tone(const std::string& name, const std::vector<std::string>& codec) {
    const fs::path path = dir_ / name;
    EXPECT_TRUE(converttest::MakeTone(path, 1.0, codec)) << name;
    return path;
  }
  // Opens the dialog on `file`, runs `act` inside it, and waits until the
  // dialog ends (a write runs on the dialog's own thread).
  INT_PTR Run(const fs::path& file, std::function<void(SHostWnd*)> act) {
    SDlgOptionID3 dlg(W(file));
    // The action has to be registered before DoModal, which does not return until the dialog has
    // ended.
    driver_->WhenShown(kLayout, act);
    // A write that never reports back must not hang the test.
    std::atomic<bool> done{false};
    // Gives the dialog 600 waits of 50 ms, about 30 seconds, and then posts WM_CLOSE. Posting
    // leaves the closing to the dialog's own thread. A dialog closed this way shows up in the
    // caller's check of the return code.
    std::thread guard([&] {
      for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!done) ::PostMessage(dlg.m_hWnd, WM_CLOSE, 0, 0);
    });
    const INT_PTR code = dlg.DoModal(owner_->m_hWnd);
    done = true;
    // The thread reads `dlg` and `done`, both locals of this call, so it must be finished before
    // they go. Since `done` is already set, the join waits for one sleep at most.
    guard.join();
    return code;
  }
  // Runs `action` once the dialog takes input again (its message box gone).
  void WhenEnabled(SHostWnd* dlg, std::function<void()> action) {
    // Each look is a new posted message that posts the next one while the dialog is still
    // disabled, so the message loop keeps running and can close the box in between. The captures
    // are copies because this call has returned by the time the message is served. `dlg` itself
    // must stay alive until then.
    driver_->Post([this, dlg, action] {
      if (dlg->IsWindowEnabled()) {
        action();
      } else {
        WhenEnabled(dlg, action);
      }
    });
  }
  void Type(const wchar_t* edit, const wchar_t* text) {
    auto* e = static_cast<SEdit*>(driver_->Find(edit));
    // Selects the whole text, so that typing replaces what the field was filled with instead of
    // adding to it.
    e->SetSel(0, -1);
    driver_->TypeText(edit, text);
  }

  TempDir dir_;
};

TEST(TagFileExtension, TheDialogRefusesOnlyTheFormatsWithoutTagsAsWritten) {
  struct Case {
    const wchar_t* path;
    const wchar_t* ext;
    bool refused;
  };
  // The extension is what follows the last dot of the file name, in its original case: "x.tar.mp3"
  // gives "mp3", and the dot in "/rec.d/noext" belongs to the folder and gives an empty one. The
  // refusal compares case as well, so "amr" is refused but "AMR" is not, and an empty extension is
  // refused.
  const Case cases[] = {
      {L"/rec/x.amr", L"amr", true},   {L"/rec/x.AMR", L"AMR", false}, {L"/rec/x.ac3", L"ac3", true},
      {L"/rec/x.mp2", L"mp2", true},   {L"/rec/noext", L"", true},     {L"/rec.d/noext", L"", true},
      {L"/rec/x.m4r", L"m4r", false},  {L"/rec/x.tar.mp3", L"mp3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TagFileExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(IsTagFormatUnsupported(c.path), c.refused) << c.path;
  }
}

TEST_F(TagDialogTest, EditedTagsAreWrittenWithTheAudioPacketsUntouched) {
  struct Case {
    const char* name;
    std::vector<std::string> codec;
  };
  // Only the mp3 starts with a title and only the flac with an artist, so the cue checks below see
  // both a filled and an empty field.
  const Case cases[] = {
      {"take.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "title=old title"}},
      {"take.m4a", {"-c:a", "aac", "-b:a", "96k"}},
      {"take.flac", {"-c:a", "flac", "-metadata", "artist=someone"}},
      {"take.m4r", {"-c:a", "aac", "-b:a", "96k", "-f", "ipod"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Tone(c.name, c.codec);
    // Taken before the dialog opens, as the baseline for the packets after the write. The check
    // for empty keeps two failed ffprobe runs from passing as equal.
    const std::string packets = PacketHashes(file);
    ASSERT_FALSE(packets.empty());
    SStringW titleCue, yearCue;
    // The cues are read before anything is typed and copied out, because the edits no longer exist
    // once Run returns. A cue shows the file's present tag, or "None" where there is none.
    const INT_PTR code = Run(file, [&](SHostWnd*) {
      titleCue = static_cast<SEdit*>(driver_->Find(L"id3_edit_title"))->GetCueText();
      yearCue = static_cast<SEdit*>(driver_->Find(L"id3_edit_year"))->GetCueText();
      Type(L"id3_edit_title", L"会议 记录");
      Type(L"id3_edit_artist", L"Zoë");
      Type(L"id3_edit_album", L"Q2 'review'");
      Type(L"id3_edit_year", L"2025");
      driver_->Click(L"btn_ok");
    });
    EXPECT_EQ(code, ID_DLG_OK);
    EXPECT_EQ(titleCue, std::string(c.name) == "take.mp3" ? L"old title" : L"None");
    EXPECT_EQ(yearCue, L"None");

    // The same tags are read twice, by the program's own probe and by ffprobe, so an error shared
    // by the program's writer and reader would still show.
    MCMediaProbe probe;
    const auto info = probe.Open(file.string().c_str());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->tagInfo.tags[L"TITLE"], L"会议 记录");
    EXPECT_EQ(info->tagInfo.tags[L"ARTIST"], L"Zoë");
    EXPECT_EQ(info->tagInfo.tags[L"ALBUM"], L"Q2 'review'");
    EXPECT_EQ(info->tagInfo.GetYear(L""), L"2025");
    // Lossy encoders fill up whole frames, so the length may differ from one second by a little.
    EXPECT_NEAR(info->duration, 1.0, 0.1);
    EXPECT_EQ(ProbedTag(file, "title"), "会议 记录");
    EXPECT_EQ(ProbedTag(file, "artist"), "Zoë");
    EXPECT_EQ(ProbedTag(file, "album"), "Q2 'review'");
    // ffprobe reports the year under the key "date".
    EXPECT_EQ(ProbedTag(file, "date"), "2025");
    EXPECT_EQ(PacketHashes(file), packets);
    EXPECT_TRUE(Others(file).empty());
    // Others() lists everything beside the file, so a file left from this round would fail that
    // check in the next one.
    fs::remove(file);
  }
}

// A field left or made empty is no tag in the file: no empty frame (an
// empty ID3 genre reads as "(255)"), and a cleared tag is gone, also where
// the format keeps its tags with the audio stream (Ogg).
TEST_F(TagDialogTest, EmptyFieldsWriteNoTag) {
  struct Case {
    const char* name;
    std::vector<std::string> codec;
  };
  const Case cases[] = {
      {"take.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "album=old album"}},
      {"take.ogg", {"-c:a", "libvorbis", "-metadata", "album=old album", "-metadata", "genre=Jazz"}},
      {"take.flac", {"-c:a", "flac", "-metadata", "genre=Jazz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Tone(c.name, c.codec);
    const INT_PTR code = Run(file, [&](SHostWnd*) {
      // The title is the one field given a value. Album, genre and artist are emptied whether or
      // not the file had them, and the year is never touched, so both ways of having no value are
      // covered.
      Type(L"id3_edit_title", L"Interview");
      for (const wchar_t* cleared : {L"id3_edit_album", L"id3_edit_genre", L"id3_edit_artist"})
        driver_->Find(cleared)->SetWindowText(L"");
      driver_->Click(L"btn_ok");
    });
    EXPECT_EQ(code, ID_DLG_OK);
    EXPECT_EQ(ProbedTag(file, "title"), "Interview");
    for (const char* key : {"album", "genre", "artist", "date"}) EXPECT_EQ(ProbedTag(file, key), "") << key;
    // An empty frame could still read as no tag through ffprobe, so the raw bytes are searched for
    // the ID3v2 frame names of album, genre, artist and year. Finding TIT2, the title's frame,
    // shows that the search does see the frames of this file.
    if (std::string(c.name) == "take.mp3") {
      const std::string bytes = ReadFileBytes(file);
      for (const char* frame : {"TALB", "TCON", "TPE1", "TYER", "TDRC"})
        EXPECT_EQ(bytes.find(frame), std::string::npos) << frame;
      EXPECT_NE(bytes.find("TIT2"), std::string::npos);
    }
    fs::remove(file);
  }
}

TEST_F(TagDialogTest, TheYearTakesNoSeparatorsAndTheEditKeepsItsText) {
  const fs::path file = Tone("take.mp3", {"-c:a", "libmp3lame", "-metadata", "date=2024"});
  SStringW year;
  int caret = -1;
  Run(file, [&](SHostWnd*) {
    auto* edit = static_cast<SEdit*>(driver_->Find(L"id3_edit_year"));
    EXPECT_EQ(edit->GetWindowText(), L"2024");
    // The caret stands between "20" and "24" without a selection. Each refused character must
    // leave both the text and the caret at 2, which is checked after the dialog has closed.
    edit->SetSel(2, 2);
    for (const wchar_t* refused : {L"-", L".", L","}) edit->ReplaceSel(refused);
    year = edit->GetWindowText();
    caret = edit->GetCaretPos();
    // A digit is still accepted at the end and makes five of them, so the field refuses separators
    // but does not hold the year to four digits. The tooltip follows the edit.
    edit->SetSel(4, 4);
    edit->ReplaceSel(L"9");
    EXPECT_EQ(edit->GetWindowText(), L"20249");
    EXPECT_EQ(edit->GetToolTipText(), L"20249");
    driver_->Click(L"btn_no");
  });
  EXPECT_EQ(year, L"2024");
  EXPECT_EQ(caret, 2);
}

TEST_F(TagDialogTest, AFormatWithoutTagsIsToldAndTheDialogCloses) {
  const fs::path file = dir_ / "take.amr";
  // A bare header will do, since the refusal goes by the extension in the path.
  testsupport::WriteFileBytes(file, "#!AMR\n");
  SStringW line;
  driver_->WhenShown(L"LAYOUT:dlg_myTip", [&](SHostWnd* tip) {
    line = tip->FindChildByName(L"wnd_tip")->Children().front()->GetWindowText();
    driver_->Click(tip->FindChildByName(L"btn_ok"));
  });
  SDlgOptionID3 dlg(W(file));
  EXPECT_NE(dlg.DoModal(owner_->m_hWnd), ID_DLG_OK);
  EXPECT_EQ(line, L"This file format does not support ID3 tags");
  EXPECT_EQ(ReadFileBytes(file), "#!AMR\n");
}

TEST_F(TagDialogTest, AWriteIntoAReadOnlyFolderFailsIsToldAndLeavesTheOriginal) {
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  const fs::path file = locked / "take.mp3";
  ASSERT_TRUE(converttest::MakeTone(file, 1.0, {"-c:a", "libmp3lame"}));
  const std::string before = ReadFileBytes(file);
  // Without write permission no entry can be created, renamed or removed in the folder, while the
  // file in it can still be read.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  std::vector<std::wstring> lines;
  // Starts false, so the check at the end also fails if the callback that sets it never runs.
  bool stillOpen = false;
  {
    // Root passes the mode checks, so the read-only folder would stop nothing in a test run by
    // root. The scope ends before the permissions are put back.
    testsupport::WithoutModeOverride readOnlyForRoot;
    // This callback returns long before the message box appears, so the nested callbacks copy its
    // `dlg` parameter. What they capture by reference lives in the test body, which waits in Run.
    const INT_PTR code = Run(file, [&](SHostWnd* dlg) {
      // The failure is told; afterwards the dialog is open with the entries.
      driver_->WhenShown(L"LAYOUT:dlg_myTip", [&, dlg](SHostWnd* tip) {
        for (SWindow* l : tip->FindChildByName(L"wnd_tip")->Children()) lines.push_back(l->GetWindowText().c_str());
        driver_->Click(tip->FindChildByName(L"btn_ok"));
        WhenEnabled(dlg, [&, dlg] {
          stillOpen = !driver_->Find(dlg, L"wnd_loading")->IsVisible() &&
                      driver_->Find(dlg, L"id3_edit_title")->GetWindowText() == L"new";
          driver_->Click(driver_->Find(dlg, L"btn_close"));
        });
      });
      Type(L"id3_edit_title", L"new");
      driver_->Click(L"btn_ok");
    });
    EXPECT_EQ(code, ID_DLG_CLOSE);
  }
  // The folder must be writable again before the temporary directory can be removed.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(lines, std::vector<std::wstring>{L"Could not change the ID3 tags."});
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_TRUE(Others(file).empty());
}

// Stops the task from inside the conversion, as the cancel button does.
class StopOnFirstProgress : public IConvertProgress {
 public:
  bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return Stop(); }
  bool OnWriteProgress(const std::wstring&, int64_t, int64_t) override { return Stop(); }
  // Must be set before the task runs, since Stop() uses it unchecked.
  CTaskId3* task = nullptr;
  int calls = 0;

 private:
  bool Stop() {
    // The count is compared before it is raised, so only the first report, whether of reading or
    // writing, stops the task. The callback goes on returning true, so the cancel comes from the
    // task's own Stop() and not from the answer given here.
    if (calls++ == 0) task->Stop();
    return true;
  }
};

TEST_F(TagDialogTest, ACancelledOrFailedWriteKeepsTheOriginalByteForByte) {
  const fs::path file = Tone("take.mp3", {"-c:a", "libmp3lame"});
  const std::string before = ReadFileBytes(file);
  MCTagInfo tags;
  tags.tags[L"TITLE"] = L"never";

  // The task is run directly on the test's thread, without a dialog, so its result is final when
  // Run returns. Task and stopper point at each other, and both links are set before the start.
  CTaskId3 cancelled(W(file), tags, nullptr, FILE_TYPE_MP3);
  StopOnFirstProgress stopper;
  stopper.task = &cancelled;
  cancelled.m_pProgress = &stopper;
  cancelled.Run();
  // Shows that the conversion had really begun when it was stopped; otherwise an untouched file
  // would prove little.
  EXPECT_GT(stopper.calls, 0);
  EXPECT_EQ(cancelled.GetResult(), ID3_TASK_CANCELLED);
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_TRUE(Others(file).empty());

  // A file that is no media at all.
  const fs::path junk = dir_ / "junk.mp3";
  testsupport::WriteFileBytes(junk, "not audio");
  CTaskId3 junkTask(W(junk), tags, nullptr, FILE_TYPE_MP3);
  junkTask.Run();
  EXPECT_EQ(junkTask.GetResult(), ID3_TASK_FAILED);
  EXPECT_EQ(ReadFileBytes(junk), "not audio");
  // Both files share one folder, so this one check finds temporary files left by either task.
  EXPECT_EQ(Others(file), std::vector<std::string>{"junk.mp3"});
}

// The fields and the overlay at the scales of common screens.
TEST_F(TagDialogTest, FieldsAndOverlayKeepTheirPlacesAtEachScale) {
  const fs::path file = Tone("take.mp3", {"-c:a", "libmp3lame", "-metadata", "title=Weekly meeting",
                                          "-metadata", "artist=Team", "-metadata", "date=2024"});
  for (int scale : {100, 150, 200}) {
    SCOPED_TRACE(scale);
    // Lives for one round and is created before the dialog, which therefore opens at this scale.
    AtScale at(this, scale);
    SDlgOptionID3 dlg(W(file));
    driver_->WhenShown(kLayout, [&](SHostWnd* host) {
      EXPECT_EQ(host->GetScale(), scale);
      const CRect box = driver_->Find(host, L"win_id3_box")->GetWindowRect();
      CRect above;
      // The names stand in their order on screen from top to bottom, as each field is compared
      // with the bottom of the one before. `above` starts as an empty rectangle.
      for (const wchar_t* name :
           {L"id3_edit_title", L"id3_edit_artist", L"id3_edit_genre", L"id3_edit_album", L"id3_edit_year"}) {
        const CRect edit = driver_->Find(host, name)->GetWindowRect();
        // The intersection equals the field only if the field lies wholly inside the box.
        EXPECT_EQ(edit & box, edit) << name;
        // The height is 32 at 100 percent, so 48 at 150 and 64 at 200.
        EXPECT_EQ(edit.Height(), 32 * scale / 100) << name;
        EXPECT_GE(edit.top, above.bottom) << name;
        above = edit;
      }
      EXPECT_LE(above.bottom, driver_->Find(host, L"btn_ok")->GetWindowRect().top);
      driver_->Screenshot(host, ScreenshotPath("tags_" + std::to_string(scale)));
      SWindow* loading = driver_->Find(host, L"wnd_loading");
      // The overlay is switched on by hand, so it can be measured and pictured without a write
      // running. It must cover the whole box.
      loading->SetVisible(TRUE, TRUE);
      EXPECT_EQ(loading->GetWindowRect() & box, box);
      driver_->Screenshot(host, ScreenshotPath("tags_writing_" + std::to_string(scale)));
      loading->SetVisible(FALSE, TRUE);
      driver_->Click(driver_->Find(host, L"btn_no"));
    });
    EXPECT_EQ(dlg.DoModal(owner_->m_hWnd), ID_DLG_CLOSE);
  }
}

}  // namespace
