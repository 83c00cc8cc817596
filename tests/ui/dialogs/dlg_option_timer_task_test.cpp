// The scheduled-task editor: what it opens with, its length fields, the
// checks and clashes that refuse a new task, what closing keeps for the next
// visit, the failure log, and how it looks at the usual display scales.
#include "ui/dialogs/dlg_option_timer_task.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "audio/format_catalog.h"
#include "foundation/text_codec.h"
#include "platform/kit/kit_clipboard.h"
#include "platform/kit/render_target.h"
#include "platform/kit/scheckbox.h"
#include "platform/kit/scombobox.h"
#include "platform/kit/sheaderctrl.h"
#include "platform/kit/sradiobox.h"
#include "platform/os/launcher.h"
#include "platform/os/window_messages.h"
#include "tests/ui/dialogs/timer_task_dialog_fixture.h"
#include "ui/dialogs/task_duration.h"

namespace {

using namespace timertasktest;
using SOUI::SDlgOptionTimerTask;
using testapp::At;
using testapp::Window;

// FilterDurationText gets the new text, the last accepted text and the field's limit, and answers
// with what to show and what to remember. A number over the limit is not clamped to it but becomes
// 01, so 24 in a field limited to 23 gives 01. An empty text is accepted as it is, which lets a
// user clear the field before typing.
TEST(TaskDuration, TypedTextKeepsItsFieldsLimit) {
  struct Case {
    const wchar_t* typed;
    int limit;
    const wchar_t* shown;
    const wchar_t* accepted;
  };
  const Case cases[] = {
      {L"", 23, L"", L""},        {L"7", 23, L"7", L"7"},      {L"23", 23, L"23", L"23"},
      {L"24", 23, L"01", L"01"},  {L"59", 59, L"59", L"59"},   {L"60", 59, L"01", L"01"},
      {L"99", 59, L"01", L"01"},  {L"1.", 23, L"08", L"08"},   {L"1,5", 23, L"08", L"08"},
      {L"-1", 59, L"08", L"08"},  {L"1-", 59, L"08", L"08"},
  };
  for (const Case& c : cases) {
    // The last accepted text is 08 in each case, a value no other rule here yields, so a result of
    // 08 can only mean that the typed text was turned down.
    const CDurationTextChange change = FilterDurationText(c.typed, L"08", c.limit);
    EXPECT_EQ(change.shown, c.shown) << c.typed;
    EXPECT_EQ(change.accepted, c.accepted) << c.typed;
  }
}

// The three fields are added up to seconds, moved by delta, held between 0 and 86400 and split
// again. 99:99:99 is 362439 seconds, so one step down still lands on 24:00:00. A field that is
// empty or not a number counts as zero, which makes an empty hour, x and 5 plus one come to
// 0:00:06.
TEST(TaskDuration, SpinStaysWithinOneDayAndSplitsIntoFields) {
  struct Case {
    const wchar_t *h, *m, *s;
    int delta;
    int hours, minutes, seconds;
  };
  const Case cases[] = {
      {L"00", L"00", L"00", -1, 0, 0, 0},   {L"00", L"59", L"59", 1, 1, 0, 0},
      {L"01", L"00", L"00", -1, 0, 59, 59}, {L"23", L"59", L"59", 1, 24, 0, 0},
      {L"24", L"00", L"00", 1, 24, 0, 0},   {L"", L"x", L"5", 1, 0, 0, 6},
      {L"99", L"99", L"99", -1, 24, 0, 0},
  };
  for (const Case& c : cases) {
    const CDurationFields f = StepDurationFields(c.h, c.m, c.s, c.delta);
    EXPECT_EQ(f.hours, c.hours) << c.h << ":" << c.m << ":" << c.s << " " << c.delta;
    EXPECT_EQ(f.minutes, c.minutes) << c.h << ":" << c.m << ":" << c.s << " " << c.delta;
    EXPECT_EQ(f.seconds, c.seconds) << c.h << ":" << c.m << ":" << c.s << " " << c.delta;
  }
  const CDurationFields tenMinutes = SplitDurationMs(kDefaultTaskDurationMs);
  EXPECT_EQ(DurationFieldText(tenMinutes.hours) + DurationFieldText(tenMinutes.minutes) +
                DurationFieldText(tenMinutes.seconds),
            L"001000");
  // Splitting has no one-day cap, unlike stepping. The rest of 61999 ms is one minute, one second
  // and 999 ms, and those last milliseconds are dropped, not rounded up.
  const CDurationFields long_ = SplitDurationMs(100 * 3600000LL + 61999);
  EXPECT_EQ(long_.hours, 100);
  EXPECT_EQ(long_.minutes, 1);
  EXPECT_EQ(long_.seconds, 1);
  // 1 hour is 3600000 ms, 2 minutes are 120000 and 3 seconds are 3000. The next line shows that a
  // leading blank is skipped while letters count as zero.
  EXPECT_EQ(DurationMsOf(L"01", L"02", L"03"), 3723000);
  EXPECT_EQ(DurationMsOf(L"", L"abc", L" 7"), 7000);
}

// The default name and start both come from the test's clock, which stands at 10:00:00 on 6 May
// 2024: the name carries that moment and the start is one hour later. The stored task is there
// before the dialog opens, so the first row shows that the list fills on opening.
TEST_F(TimerTaskEditorTest, OpensOnTheDefaultsWithTheListBound) {
  Defaults().durationMs = 0;  // none stored yet
  Defaults().everyday = true;
  ASSERT_TRUE(Store(L"Concert", Window(2024, 5, 7, 20, 30, 90)));
  const INT_PTR code = Open([&](SDlgOptionTimerTask& dlg) {
    // The main view's slot points to the dialog's window handle while the dialog is up, and it has
    // to be null again once Open returns.
    const HWND* slot = m_view.slots[ModalSlot::TimerTask];
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, dlg.m_hWnd);

    EXPECT_EQ(driver_->GetText(L"edit_duration_hour"), L"00");
    EXPECT_EQ(driver_->GetText(L"edit_duration_minute"), L"10");
    EXPECT_EQ(driver_->GetText(L"edit_duration_second"), L"00");
    // Opening does more than show ten minutes in place of the zero: it also writes them back to
    // the shared defaults.
    EXPECT_EQ(Defaults().durationMs, kDefaultTaskDurationMs);
    EXPECT_EQ(driver_->GetText(L"edit_name"), L"Task-20240506-100000");
    EXPECT_EQ(driver_->GetText(L"dtp_start"), L"2024-05-06 11:00:00");

    auto* mode = static_cast<SOUI::SComboBox*>(driver_->Find(L"cbb_mode"));
    ASSERT_EQ(mode->GetCount(), 2);
    EXPECT_EQ(mode->GetLBText(0), L"Schedule");
    EXPECT_EQ(mode->GetLBText(1), L"Every day");
    // The item data, not the wording, tells the two modes apart: 0 for a single run and 1 for
    // every day. The row texts are translated and cannot serve as keys.
    EXPECT_EQ(mode->GetItemData(0), 0);
    EXPECT_EQ(mode->GetItemData(1), 1);
    EXPECT_EQ(mode->GetCurSel(), 1);

    EXPECT_EQ(List()->GetVisibleItemCount(), 1);
    EXPECT_EQ(Cell(0, L"txt_name"), L"Concert");
    EXPECT_EQ(Cell(0, L"txt_starttime"), L"2024-05-07 20:30:00");
    EXPECT_EQ(hub_->m_adapterTimerList.observers.Count(), 1u);
    EXPECT_EQ(driver_->Find(L"link_log")->GetTextColor(0), SOUI::RGBA(0x2F, 0x7C, 0xF6, 0xFF));

    // A task the scheduler put in meanwhile shows at the dialog's refresh request.
    ASSERT_TRUE(Store(L"Night", Window(2024, 5, 7, 23, 0, 30)));
    SendMessage(dlg.m_hWnd, SOUI::WM_TIMERTASK_REFRESH, 0, 0);
    driver_->Pump();
    EXPECT_EQ(List()->GetVisibleItemCount(), 2);
    EXPECT_EQ(Cell(1, L"txt_name"), L"Night");
  });
  EXPECT_EQ(code, ID_DLG_CLOSE);
  EXPECT_EQ(m_view.slots[ModalSlot::TimerTask], nullptr);
  // The shared list data no longer points into the closed dialog.
  EXPECT_EQ(hub_->m_adapterTimerList.observers.Count(), 0u);
}

// The start's calendar names its months in the interface's language.
TEST_F(TimerTaskEditorTest, TheCalendarSpeaksTheInterfacesLanguage) {
  // English has to come first, because UninstallAll takes the translations away for the rest of
  // the test. Without them the interface falls back to its own Chinese texts.
  for (const bool english : {true, false}) {
    if (!english) app_->GetTranslator().UninstallAll();
    Open([&](SDlgOptionTimerTask&) {
      ASSERT_NE(Picker()->GetCalendar(), nullptr);
      EXPECT_EQ(Picker()->GetCalendar()->IsEnglish(), english);
      EXPECT_EQ(driver_->GetText(L"btn_ok"), english ? L"Create" : L"创建");
    });
  }
}

TEST_F(TimerTaskEditorTest, LengthFieldsTakeDigitsWithinTheirLimits) {
  Open([&](SDlgOptionTimerTask& dlg) {
    // Joins the three fields as they stand on screen, so that a carry from one field into the next
    // is checked in a single comparison.
    auto shown = [&] {
      return std::wstring(driver_->GetText(L"edit_duration_hour").c_str()) + L":" +
             driver_->GetText(L"edit_duration_minute").c_str() + L":" +
             driver_->GetText(L"edit_duration_second").c_str();
    };
    Retype(L"edit_duration_hour", L"24");
    EXPECT_EQ(driver_->GetText(L"edit_duration_hour"), L"01");
    Retype(L"edit_duration_minute", L"60");
    EXPECT_EQ(driver_->GetText(L"edit_duration_minute"), L"01");
    Retype(L"edit_duration_hour", L"7");
    // Pasted text with a point or a sign gives the last accepted text back.
    for (const wchar_t* pasted : {L"1.5", L"-3"}) {
      auto* hour = static_cast<SOUI::SEdit*>(driver_->Find(L"edit_duration_hour"));
      // Selecting everything makes the paste replace the 7. Without it the pasted text would join
      // the digit already there, and another string than the one listed would be judged.
      hour->SelectAll();
      SOUI::SetClipboardText(pasted);
      hour->Paste();
      EXPECT_EQ(driver_->GetText(L"edit_duration_hour"), L"7") << pasted;
    }
    // The hour is the 7 that survived both pastes, the minute is the 01 that 60 turned into, and
    // the second is still the default 00, which makes 25260000 ms.
    EXPECT_EQ(dlg.GetDurationMs(), 7 * 3600000 + 60000);

    // The spin buttons, a second a click.
    SetDuration(L"00", L"00", L"00");
    // At zero a click down must leave the fields alone, with no borrowing into 23:59:59 or a
    // negative length.
    driver_->Click(L"btn_duration_down");
    EXPECT_EQ(shown(), L"00:00:00");
    SetDuration(L"00", L"59", L"59");
    driver_->Click(L"btn_duration_up");
    EXPECT_EQ(shown(), L"01:00:00");
    driver_->Click(L"btn_duration_down");
    EXPECT_EQ(shown(), L"00:59:59");
    // 24:00:00 is past the hour field's limit, which then shows 01.
    SetDuration(L"23", L"59", L"59");
    driver_->Click(L"btn_duration_up");
    EXPECT_EQ(shown(), L"01:00:00");
  });
}

// The cases run in order against one task store, and accepted tasks stay in it. Their windows
// therefore must not meet: e runs from 23:00:00 to 23:59:59, f from 10:00:01 to 10:01:01 and the
// daily g from 08:00 to 09:00. The name f can appear twice because its first use is refused and
// stores nothing.
TEST_F(TimerTaskEditorTest, CreateChecksTheEntries) {
  const std::wstring startPast = L"The start time of a scheduled task must be later than now.";
  struct Case {
    const char* what;
    std::wstring name;
    bool everyDay;
    SYSTEMTIME start;
    const wchar_t *h, *m, *s;
    std::vector<std::wstring> refusal;  // empty: the task is added
  };
  // A refusal over the start or the length opens with this general line and gives the reason on
  // the next one. A missing name is told by its own line alone.
  const std::wstring failed = L"Could not add the task!";
  // The end of the day is exclusive: 23:00 plus one hour reaches 24:00:00 and is refused, while 59
  // minutes and 59 seconds end at 23:59:59 and pass. The start must lie strictly after the clock's
  // 10:00:00, except for a daily task, whose next run can be tomorrow.
  const Case cases[] = {
      {"no name", L"", false, At(2024, 5, 6, 11, 0), L"00", L"10", L"00", {L"The task name must not be empty."}},
      {"blank name", L"  ", false, At(2024, 5, 6, 11, 0), L"00", L"10", L"00", {L"The task name must not be empty."}},
      {"a second ago", L"a", false, At(2024, 5, 6, 9, 59, 59), L"00", L"10", L"00", {failed, startPast}},
      {"no length", L"b", false, At(2024, 5, 6, 11, 0), L"00", L"00", L"00",
       {failed, L"A scheduled task must record for longer than zero seconds."}},
      {"no length, daily", L"c", true, At(2024, 5, 6, 11, 0), L"", L"0", L"00",
       {failed, L"A scheduled task must record for longer than zero seconds."}},
      {"past the day's end", L"d", false, At(2024, 5, 6, 23, 0), L"01", L"00", L"00",
       {failed, L"A scheduled task must end on the day it starts."}},
      {"up to the day's end", L"e", false, At(2024, 5, 6, 23, 0), L"00", L"59", L"59", {}},
      // The scheduler would no longer take a window that has begun.
      {"starting now", L"f", false, At(2024, 5, 6, 10, 0), L"00", L"01", L"00", {failed, startPast}},
      {"a second ahead", L"f", false, At(2024, 5, 6, 10, 0, 1), L"00", L"01", L"00", {}},
      {"daily, its time passed today", L"g", true, At(2024, 5, 6, 8, 0), L"01", L"00", L"00", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tips.clear();
    // Earlier cases may have left tasks behind, so the checks compare with this count and not with
    // zero.
    const int before = Tasks().GetTaskCount();
    Open([&](SDlgOptionTimerTask&) {
      ChooseMode(c.everyDay ? 1 : 0);
      // The answer has to be arranged before Create, since the message box opens while Create is
      // still pressing the button and would otherwise wait with nobody to close it.
      if (!c.refusal.empty()) AnswerNextTip();
      Create(c.name, c.start, c.h, c.m, c.s);
      if (c.refusal.empty()) {
        EXPECT_TRUE(tips.empty());
        // A new default name for the next task; the other fields stay.
        EXPECT_EQ(driver_->GetText(L"edit_name"), L"Task-20240506-100000");
        EXPECT_EQ(driver_->GetText(L"edit_duration_minute"), c.m);
        EXPECT_EQ(List()->GetVisibleItemCount(), before + 1);
      } else {
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0].title, L"Tips");
        EXPECT_EQ(tips[0].lines, c.refusal);
        EXPECT_EQ(tips[0].ok, L"OK");
        EXPECT_EQ(tips[0].cancel, L"");
        // A refusal leaves the entries as typed, so the user can correct one field and try again.
        EXPECT_EQ(driver_->GetText(L"edit_name"), c.name);
        if (c.name.empty()) {
          EXPECT_TRUE(driver_->Find(L"edit_name")->IsFocused());
        }
      }
    });
    // Counted again after the dialog has closed, so a task added or lost by the closing itself
    // would show as well.
    EXPECT_EQ(Tasks().GetTaskCount(), before + (c.refusal.empty() ? 1 : 0));
  }
  // What was added, as stored (the daily one moved on to tomorrow) and
  // written to the task file at once.
  ASSERT_EQ(TaskNames(), (std::vector<std::wstring>{L"f", L"e", L"g"}));
  // Tasks are kept by start time, not in the order they were added: f at 10:00:01 today, e at
  // 23:00 today, then g, whose 08:00 had passed and which therefore starts on the 7th. Index 2
  // relies on that order.
  const CTimertaskInfo daily = Tasks().GetTaskAt(2);
  EXPECT_EQ(daily.window.everyday, 1);
  EXPECT_EQ(daily.window.start.wDay, 7);
  EXPECT_EQ(daily.window.durationMs, 3600000);
  // The stored state keeps the untranslated wording; its translation is made for the list only.
  EXPECT_EQ(daily.state, L"等待");
  pugi::xml_document file;
  // The file is parsed from disk while the store is still alive, so the names in it cannot come
  // from a save at shutdown.
  ASSERT_TRUE(file.load_file(UnicodeToUtf8Str(GetTimerTaskXmlPath()).c_str()));
  std::vector<std::string> stored;
  for (pugi::xml_node rec : file.child("content").children("dataRec")) stored.push_back(rec.attribute("name").value());
  EXPECT_EQ(stored, (std::vector<std::string>{"f", "e", "g"}));
}

// Enter in the name field does what "创建" does: the task is added, or
// the refusal is told; Enter in the refusal's message box answers it.
TEST_F(TimerTaskEditorTest, EnterInTheNameFieldCreatesTheTask) {
  Open([&](SDlgOptionTimerTask&) {
    // The start and the length are set before the name because Retype leaves the focus in the
    // field it typed into, and the Enter below goes to whatever has the focus.
    Picker()->SetTime(At(2024, 5, 6, 11, 0));
    SetDuration(L"00", L"10", L"00");
    Retype(L"edit_name", L"keyed");
    ASSERT_TRUE(driver_->Find(L"edit_name")->IsFocused());
    driver_->KeyPress(VK_RETURN);
    EXPECT_EQ(TaskNames(), std::vector<std::wstring>{L"keyed"});

    // An empty name is refused; the box goes with Enter, the focus back to the name.
    int boxes = 0;
    // The callback is registered before the key is pressed, since the box runs inside that key
    // press. Its own Enter is a nested one and must end only the box.
    driver_->WhenShown(L"LAYOUT:dlg_myTip", [&](SOUI::SHostWnd*) {
      ++boxes;
      driver_->KeyPress(VK_RETURN);
    });
    Retype(L"edit_name", L"");
    driver_->KeyPress(VK_RETURN);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(driver_->Find(L"edit_name")->IsFocused());
    EXPECT_EQ(TaskNames(), std::vector<std::wstring>{L"keyed"});
  });
}

// Windows are closed at both ends, so a task from 11:50 to 12:00 clashes with one that starts at
// 12:00. Daily windows wrap past midnight: 23:30 plus an hour covers 00:15 but is over by 00:45.
// Each kind of clash gets one line, which names its tasks by start time: B is stored first, yet A
// at 12:05 is told before B at 12:20.
TEST_F(TimerTaskEditorTest, ClashesWithStoredTasksAreToldByName) {
  const std::wstring conflicts = L"conflicts with";
  struct Case {
    const char* what;
    std::vector<std::pair<std::wstring, CTimerDate>> stored;
    std::wstring name;
    bool everyDay;
    SYSTEMTIME start;
    const wchar_t* minutes;
    std::vector<std::wstring> lines;  // empty: accepted
  };
  const Case cases[] = {
      {"same name, apart", {{L"News", Window(2024, 5, 6, 10, 30, 10)}}, L"News", false, At(2024, 5, 6, 12, 0), L"10",
       {L"The task name conflicts with【News】."}},
      {"same start",
       {{L"Early", Window(2024, 5, 6, 11, 0, 30)}, {L"Noon", Window(2024, 5, 6, 12, 0, 5)}},
       L"New", false, At(2024, 5, 6, 12, 0), L"10",
       {L"The start time conflicts with【Noon】.", L"The recording time conflicts with【Noon】."}},
      {"ends as the new one starts, and a name", {{L"New", Window(2024, 5, 6, 11, 50, 10)}}, L"New", false,
       At(2024, 5, 6, 12, 0), L"10",
       {L"The task name conflicts with【New】.", L"The recording time conflicts with【New】."}},
      {"one-off inside a daily one", {{L"Daily", Window(2024, 5, 6, 12, 5, 30, true)}}, L"Once", false,
       At(2024, 5, 6, 12, 0), L"10", {L"The recording time conflicts with【Daily】."}},
      {"daily across midnight", {{L"Late", Window(2024, 5, 6, 23, 30, 60, true)}}, L"Early", true,
       At(2024, 5, 6, 0, 15), L"10", {L"The recording time conflicts with【Late】."}},
      {"daily after one across midnight", {{L"Late", Window(2024, 5, 6, 23, 30, 60, true)}}, L"Early", true,
       At(2024, 5, 6, 0, 45), L"10", {}},
      {"in date order", {{L"B", Window(2024, 5, 6, 12, 20, 10)}, {L"A", Window(2024, 5, 6, 12, 5, 10)}}, L"C",
       false, At(2024, 5, 6, 12, 0), L"30", {L"The recording time conflicts with【A】【B】."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tips.clear();
    // Deleting from the back keeps the remaining indices valid. Going forward, each deletion would
    // shift the next task into the place just visited and skip it.
    for (int i = Tasks().GetTaskCount() - 1; i >= 0; --i) Tasks().DeleteTask(Tasks().GetTaskAt(i).window);
    for (const auto& [name, window] : c.stored) ASSERT_TRUE(Store(name, window));
    Open([&](SDlgOptionTimerTask& dlg) {
      dlg.m_task.args.formatId = FILE_TYPE_WAV;  // as the panel does
      ChooseMode(c.everyDay ? 1 : 0);
      if (!c.lines.empty()) AnswerNextTip();
      Create(c.name, c.start, L"00", c.minutes, L"00");
    });
    // The defaults take the settings whether or not the task was added.
    EXPECT_EQ(Defaults().args.formatId, FILE_TYPE_WAV);
    // Put back so that the next case's WAV must come from its own dialog and not from what this
    // one left in the defaults.
    Defaults().args.formatId = FILE_TYPE_MP3;
    if (c.lines.empty()) {
      EXPECT_TRUE(tips.empty());
      EXPECT_EQ(Tasks().GetTaskCount(), static_cast<int>(c.stored.size()) + 1);
      continue;
    }
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].title, L"Tips");
    EXPECT_EQ(tips[0].lines, c.lines);
    EXPECT_EQ(tips[0].ok, L"OK");
    EXPECT_EQ(tips[0].cancel, L"");
    EXPECT_EQ(Tasks().GetTaskCount(), static_cast<int>(c.stored.size()));
  }
}

// The five ways out share one outcome: the dialog ends with ID_DLG_CLOSE, the mode, length and
// output settings are in the defaults, and the list data has no observer left.
TEST_F(TimerTaskEditorTest, EveryWayOfClosingKeepsTheDefaultsAndAddsNothing) {
  const char* closers[] = {"btn_close", "btn_no", "escape", "WM_CLOSE", "recall"};
  for (const char* closer : closers) {
    SCOPED_TRACE(closer);
    // Each pass starts from other values than it will choose, or the defaults kept by the previous
    // way of closing would let this one pass without saving anything.
    Defaults().everyday = false;
    Defaults().durationMs = 0;
    Defaults().args.formatId = FILE_TYPE_MP3;
    const INT_PTR code = Open([&](SDlgOptionTimerTask& dlg) {
      ChooseMode(1);
      // The mode reaches the defaults as soon as it is chosen, while the dialog is still open. The
      // length and the format are looked at only after closing.
      EXPECT_TRUE(Defaults().everyday);
      SetDuration(L"01", L"02", L"03");
      dlg.m_task.args.formatId = FILE_TYPE_FLAC;
      const std::string how = closer;
      if (how == "btn_close" || how == "btn_no") driver_->Click(SOUI::SStringW::FromUtf8(closer));
      else if (how == "escape") driver_->KeyPress(VK_ESCAPE);
      else if (how == "WM_CLOSE") PostMessage(dlg.m_hWnd, WM_CLOSE, 0, 0);
      else EXPECT_EQ(dlg.Recall(), ID_DLG_RECALLED);
      // WM_CLOSE is merely posted above, so it takes effect when the queue is served here.
      driver_->Pump();
    });
    EXPECT_EQ(code, ID_DLG_CLOSE);
    EXPECT_TRUE(Defaults().everyday);
    EXPECT_EQ(Defaults().durationMs, 3723000);
    EXPECT_EQ(Defaults().args.formatId, FILE_TYPE_FLAC);
    EXPECT_EQ(Tasks().GetTaskCount(), 0);
    EXPECT_EQ(hub_->m_adapterTimerList.observers.Count(), 0u);
  }
  // The next visit opens on them.
  Open([&](SDlgOptionTimerTask& dlg) {
    // 3723000 ms split back into 01, 02 and 03, which ties what closing stored to what opening
    // shows.
    EXPECT_EQ(driver_->GetText(L"edit_duration_hour"), L"01");
    EXPECT_EQ(driver_->GetText(L"edit_duration_second"), L"03");
    EXPECT_EQ(static_cast<SOUI::SComboBox*>(driver_->Find(L"cbb_mode"))->GetCurSel(), 1);
    EXPECT_EQ(dlg.m_task.args.formatId, FILE_TYPE_FLAC);
  });
}

TEST_F(TimerTaskEditorTest, EscapeAndReturnInAnOpenDropDownCloseOnlyTheDropDown) {
  const INT_PTR code = Open([&](SDlgOptionTimerTask& dlg) {
    // Asks the list of modal windows for the dialog's address instead of asking the dialog itself,
    // so the question can be put even after the editor has closed.
    auto editorOpen = [&] {
      const auto& open = CMgrDlgRecall::GetInstance()->ModalWindows();
      return std::find(open.begin(), open.end(), &dlg) != open.end();
    };
    auto* mode = static_cast<SOUI::SComboBox*>(driver_->Find(L"cbb_mode"));
    ASSERT_NE(mode, nullptr);
    for (UINT key : {VK_ESCAPE, VK_RETURN}) {
      SCOPED_TRACE(key == VK_ESCAPE ? "escape" : "return");
      driver_->Click(mode);
      ASSERT_TRUE(mode->IsDroppedDown());
      driver_->KeyPress(key);
      // This has to stop the test before the next line: if the key had closed the editor, the
      // controls would no longer be there to question.
      ASSERT_TRUE(editorOpen());
      EXPECT_FALSE(mode->IsDroppedDown());

      // The click aims at the drop button's centre because a click elsewhere on the picker would
      // land in its date text.
      driver_->ClickAt(&dlg, Picker()->GetDropButtonRect().CenterPoint());
      ASSERT_TRUE(Picker()->IsDroppedDown());
      driver_->KeyPress(key);
      ASSERT_TRUE(editorOpen());
      EXPECT_FALSE(Picker()->IsDroppedDown());
    }
    // Return in a list chose its row; it did not create a task.
    EXPECT_EQ(Tasks().GetTaskCount(), 0);
    // With nothing open, Escape is the editor's again.
    driver_->KeyPress(VK_ESCAPE);
    EXPECT_FALSE(editorOpen());
  });
  EXPECT_EQ(code, ID_DLG_CLOSE);
}

// Pixels of `picture` in `rc` whose colour is near `rgb`.
int PixelsNear(SOUI::SBitmap* picture, const SOUI::CRect& rc, uint32_t rgb, int tolerance = 24) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) {
      const uint32_t p = picture->PixelAt(x, y);
      bool near = true;
      // Each colour channel is compared by itself and the alpha byte is left out. With a tolerance
      // of 8, a red of 0xD5 matches anything from 0xCD to 0xDD.
      for (int shift : {16, 8, 0}) near = near && std::abs(int(p >> shift & 0xFF) - int(rgb >> shift & 0xFF)) <= tolerance;
      n += near;
    }
  }
  return n;
}

// An open drop-down list or calendar is framed all round, not bare on the
// dialog; a control focused by the mouse shows no focus mark, and once the
// keyboard moved the focus it shows one round its whole face.
TEST_F(TimerTaskEditorTest, DropDownsAreFramedAndFocusMarksFollowTheKeyboard) {
  Open([&](SDlgOptionTimerTask& dlg) {
    auto* mode = static_cast<SOUI::SComboBox*>(driver_->Find(L"cbb_mode"));
    ASSERT_NE(mode, nullptr);
    auto framed = [&](SOUI::SHostWnd* popup, uint32_t border, const char* what) {
      ASSERT_NE(popup, nullptr) << what;
      // The layout is brought up to date first so that the picture has the popup's final size; the
      // edge strips are cut from that size.
      popup->UpdateLayoutNow();
      SOUI::SAutoRefPtr<SOUI::SBitmap> picture;
      // Attach takes over the reference that Snapshot hands out, so the picture is released when
      // the pointer leaves the scope.
      picture.Attach(popup->Snapshot());
      ASSERT_TRUE(picture) << what;
      const int w = picture->Width(), h = picture->Height();
      ASSERT_GT(w, 2) << what;
      ASSERT_GT(h, 2) << what;
      // Four strips, each one pixel thick, with right and bottom exclusive. The frame counts as
      // closed only when every pixel of a strip has the border colour, so a single gap fails it.
      const SOUI::CRect edges[] = {{0, 0, w, 1}, {0, h - 1, w, h}, {0, 0, 1, h}, {w - 1, 0, w, h}};
      for (const SOUI::CRect& edge : edges)
        EXPECT_EQ(PixelsNear(picture, edge, border, 8), edge.Width() * edge.Height())
            << what << " edge " << edge.left << "," << edge.top;
    };
    driver_->Click(mode);
    ASSERT_TRUE(mode->IsDroppedDown());
    framed(dynamic_cast<SOUI::SHostWnd*>(mode->GetDropDownWnd()), 0xD5D8DE, "mode list");
    driver_->KeyPress(VK_ESCAPE);
    driver_->ClickAt(&dlg, Picker()->GetDropButtonRect().CenterPoint());
    ASSERT_TRUE(Picker()->IsDroppedDown());
    framed(dynamic_cast<SOUI::SHostWnd*>(Picker()->GetDropDown()), 0xC8CDD6, "calendar");
    driver_->KeyPress(VK_ESCAPE);

    // The focus mark: the accent colour round the mode combo's face, looked
    // for in its left half (the drop arrow under the mouse is accent too).
    auto marked = [&] {
      SOUI::SAutoRefPtr<SOUI::SBitmap> picture;
      picture.Attach(dlg.Snapshot());
      SOUI::CRect half = mode->GetWindowRect();
      half.right = half.left + half.Width() / 2;
      // Without a picture the answer is -1, which fails both the checks for zero and the check for
      // more than the width.
      return picture ? PixelsNear(picture, half, 0x2F7CF6, 40) : -1;
    };
    driver_->Click(mode);
    // The click opens the list as well as moving the focus. Escape closes it again and leaves the
    // combo focused by the mouse.
    driver_->KeyPress(VK_ESCAPE);
    ASSERT_TRUE(mode->IsFocused());
    EXPECT_EQ(marked(), 0) << "a mark after a click";
    // Tab from the name field, the one before it.
    driver_->Click(L"edit_name");
    driver_->KeyPress(VK_TAB);
    ASSERT_TRUE(mode->IsFocused()) << "Tab from the name went elsewhere";
    // The left half of a closed frame holds half the top, half the bottom and the whole left side.
    // For a face of 200 by 30 that is 100 + 100 + 28 pixels, more than the width of 200, so a mark
    // with a missing side falls short.
    EXPECT_GT(marked(), mode->GetWindowRect().Width()) << "no mark round the face after Tab";
    driver_->Click(mode);
    driver_->KeyPress(VK_ESCAPE);
    EXPECT_EQ(marked(), 0) << "the mark stayed after a click";
  });
}

// The main window as the panel could reach it: its floating ball records
// what is posted to it.
class BallView : public settingstest::FakeMainView, public IMessageTarget {
 public:
  // The ball is a message window that reports to this object, so the destructor takes it down
  // before the object is gone.
  BallView() : ball(CreateMessageWindow(this)) {}
  ~BallView() override { DestroyMessageWindow(ball); }
  HWND GetFlowHwnd() override { return ball; }
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override { ++refreshes; }
  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM, LPARAM) override {
    // Counts only the device list message; other messages to the ball are swallowed without a
    // trace.
    if (msg == WM_DEVICE_LIST) ++posted;
    return 0;
  }
  HWND ball;
  int posted = 0;
  int refreshes = 0;
};

// Finds a row by its item data, so the tests depend neither on the order of the rows nor on their
// wording. A missing combo or value gives -1, which the callers check before selecting.
int ItemOf(const wchar_t* combo, LPARAM data, SOUI::SKitTestDriver& driver) {
  auto* c = static_cast<SOUI::SComboBox*>(driver.Find(combo));
  for (int i = 0; c && i < c->GetCount(); ++i)
    if (c->GetItemData(i) == data) return i;
  return -1;
}

TEST_F(TimerTaskEditorTest, TheTasksSettingsLeaveTheMainWindowsAlone) {
  BallView view;
  view.hwnd = owner_->m_hWnd;
  hub_->m_pViewMain = &view;
  SetDevices({{DEV_TYPE_MIC, L"mic1", L"Microphone"}, {DEV_TYPE_LOOPBACK, L"spk", L"Speakers (loopback)"}});
  // A copy taken before the dialog opens. The comparison at the end sets it against a reference to
  // the live record, so any change in between shows.
  const CArgOutput main = hub_->m_files.outputArgument.args;
  // The test needs a start that differs from the WAV and microphone chosen later; otherwise a leak
  // into the main window's record could go unseen.
  ASSERT_EQ(main.formatId, FILE_TYPE_MP3);
  ASSERT_EQ(main.sourceMode, SOURCE_MODE_BOTH);
  Defaults().args = main;

  Open([&](SDlgOptionTimerTask& dlg) {
    // The panel shows the task's record: the defaults' copy.
    EXPECT_TRUE(driver_->IsChecked(L"rb_mix"));
    EXPECT_EQ(driver_->GetText(L"type_cb"), L"mp3");
    auto* format = static_cast<SOUI::SComboBox*>(driver_->Find(L"type_cb"));
    const int wav = ItemOf(L"type_cb", FILE_TYPE_WAV, *driver_);
    ASSERT_GE(wav, 0);
    // A selection set from code must reach the panel's handler as a user's choice does, because
    // the task's record is expected to hold WAV further down.
    format->SetCurSel(wav);
    const int rate = ItemOf(L"hz_cb", 22050, *driver_);
    ASSERT_GE(rate, 0);
    static_cast<SOUI::SComboBox*>(driver_->Find(L"hz_cb"))->SetCurSel(rate);
    driver_->Click(L"rb_mic");
    driver_->Click(L"rb_channel1");
    EXPECT_EQ(dlg.m_task.args.formatId, FILE_TYPE_WAV);
    EXPECT_EQ(dlg.m_task.args.sampleRate, 22050);
    EXPECT_EQ(dlg.m_task.args.sourceMode, SOURCE_MODE_MIC);
    EXPECT_EQ(dlg.m_task.args.channels, 1);
    Create(L"Interview", At(2024, 5, 6, 12, 0), L"00", L"30", L"00");
  });
  ASSERT_EQ(Tasks().GetTaskCount(), 1);
  const CArgOutput task = Tasks().GetTaskAt(0).args;
  EXPECT_EQ(task.formatId, FILE_TYPE_WAV);
  EXPECT_EQ(task.sampleRate, 22050);
  EXPECT_EQ(task.sourceMode, SOURCE_MODE_MIC);
  EXPECT_EQ(task.channels, 1);
  EXPECT_EQ(Defaults().args.formatId, FILE_TYPE_WAV);

  // The main window's own record, its ball and its view saw nothing of it.
  const CArgOutput& after = hub_->m_files.outputArgument.args;
  EXPECT_EQ(after.formatId, main.formatId);
  EXPECT_EQ(after.sampleRate, main.sampleRate);
  EXPECT_EQ(after.sourceMode, main.sourceMode);
  EXPECT_EQ(after.channels, main.channels);
  EXPECT_EQ(after.quality, main.quality);
  // Messages to the ball are posted, so the queue must be served before counting. Without this the
  // count would be zero even if something had been sent.
  driver_->Pump();
  EXPECT_EQ(view.posted, 0);
  EXPECT_EQ(view.refreshes, 0);
  // The hub goes back to the fixture's view because the one used here is local to this test.
  hub_->m_pViewMain = &m_view;
}

TEST_F(TimerTaskEditorTest, TheLogLinkOpensTheFailureLogAndStandsOutAfterAFailure) {
  RecordingLauncher launcher;
  SetLauncher(&launcher);
  CTimertaskInfo missed;
  missed.name = L"missed";
  // Logged before the dialog opens, so that the link already has the failure's red when it is
  // first shown, in place of the usual blue.
  Tasks().LogTaskError(TIMERTASK_ERR_EXPIRED, Window(2024, 5, 6, 9, 0, 10), missed);
  Open([&](SDlgOptionTimerTask&) {
    EXPECT_EQ(driver_->Find(L"link_log")->GetTextColor(0), SOUI::RGBA(0xF0, 0x56, 0x4A, 0xFF));
    driver_->Click(L"link_log");
  });
  const auto calls = launcher.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "open-path");
  EXPECT_EQ(calls[0].target, UnicodeToUtf8Str(GetTimerLogPath()));

  // When it does not open, the box names why: no editor at all, or one that
  // runs in a terminal where none is installed.
  launcher.SetSucceed(false);
  // The empty name stands for no text editor at all; the other case has one that needs a terminal.
  for (const std::string editor : {"", "Vim"}) {
    launcher.SetTerminalApplication(editor);
    tips.clear();
    Open([&](SDlgOptionTimerTask&) {
      AnswerNextTip();
      driver_->Click(L"link_log");
    });
    ASSERT_EQ(tips.size(), 1u);
    // Only the second line, the reason, is compared here, so the box must have at least two.
    ASSERT_GE(tips[0].lines.size(), 2u);
    EXPECT_EQ(tips[0].lines[1], editor.empty()
                                    ? L"No program to open text files (a text editor) is installed."
                                    : L"The program that opens text files (Vim) runs in a terminal, and no terminal "
                                      L"program was found.");
  }
  // The launcher is local to this test and must not stay registered after it.
  SetLauncher(nullptr);
}

// Every control of the editor lies inside the dialog and texts fit their
// controls at 100, 150 and 200 percent, the list's too: its headers clear of
// their columns' edges, and a default task name, a running task's state and
// both sources whole in their cells. The screenshots are kept.
TEST_F(TimerTaskEditorTest, LayoutHoldsAtEveryScale) {
  // With dp as the default unit, sizes given without one grow with the display scale, which the
  // width check below depends on.
  SOUI::attr::SetDefaultUnit(SOUI::LayoutUnit::dp);
  ASSERT_TRUE(Store(L"早间新闻", Window(2024, 5, 7, 8, 30, 90, true)));
  {
    // 6000 minutes are 100 hours, which gives the duration cell a wide text to hold. The task goes
    // straight to the store, since the editor would refuse a window that ends on another day.
    CTimerDate window = Window(2024, 5, 7, 20, 30, 6000);
    CTimertaskInfo running;
    running.name = L"Task-20240507-203000";  // the default name's form
    running.window = window;
    running.state = kTaskStateRunning;
    running.args.sourceMode = SOURCE_MODE_BOTH;
    ASSERT_TRUE(Tasks().AddTask(&window, &running));
  }
  const wchar_t* controls[] = {
      L"edit_name", L"cbb_mode", L"dtp_start", L"edit_duration_hour", L"edit_duration_minute",
      L"edit_duration_second", L"btn_duration_up", L"btn_duration_down", L"rb_mix", L"rb_speaker", L"rb_mic",
      L"rb_channel1", L"rb_channel2", L"type_cb", L"hz_cb", L"quality_cb", L"check_mic_pitch", L"mb_btn_pitch",
      L"link_log", L"lv_task", L"btn_ok", L"btn_no", L"btn_close", L"win_tm_tb00", L"win_tm_tb01", L"win_tm_tb02",
      L"win_tm_tb03", L"win_tm_tb04", L"win_txt_tb00", L"win_txt_tb01", L"win_txt_tb02", L"win_txt_tb03",
      L"win_txt_tb04",
  };
  // A screen that holds the editor at each scale (a smaller one draws it smaller).
  Backend()->SetScreens({SOUI::CRect(0, 0, 3840, 2160)});
  for (int scale : {100, 150, 200}) {
    Backend()->SetDpiScale(scale);
    Open([&](SDlgOptionTimerTask&) {
      SOUI::SHostWnd* host = driver_->TopHost();
      host->UpdateLayoutNow();
      const SOUI::CRect dialog = host->GetRoot()->GetWindowRect();
      // The dialog is 700 units wide, so 1050 pixels at 150 percent and 1400 at 200.
      EXPECT_EQ(dialog.Width(), 700 * scale / 100) << scale;
      driver_->Screenshot(host, ::testing::TempDir() + "/timer_task_" + std::to_string(scale) + ".png");
      for (const wchar_t* name : controls) {
        SOUI::SWindow* w = driver_->Find(name);
        ASSERT_NE(w, nullptr) << name;
        const SOUI::CRect rc = w->GetWindowRect();
        // An empty rectangle has to be ruled out first, because the containment check below would
        // accept it anywhere.
        EXPECT_FALSE(rc.IsRectEmpty()) << name << " " << scale;
        for (SOUI::SWindow* up = w->GetParent(); up; up = up->GetParent()) {
          const SOUI::CRect outer = up->GetWindowRect();
          // The union of two rectangles equals the outer one exactly when the inner one lies
          // within it. Going up through all the parents also catches a control that fits its group
          // but is cut off further out.
          EXPECT_EQ(outer | rc, outer) << name << " in its parent at " << scale;
        }
        // For combo boxes only the position is checked here, and the list's texts are measured by
        // header and by cell below.
        if (dynamic_cast<SOUI::SComboBox*>(w) || w == driver_->Find(L"lv_task")) continue;
        const SOUI::CSize text = SOUI::MeasureTextSize(w->GetFont(), w->GetScale(), w->GetWindowText().c_str());
        // A radio's or check box's text stands beside its mark.
        const bool marked = dynamic_cast<SOUI::SCheckBox*>(w) || dynamic_cast<SOUI::SRadioBox*>(w);
        // Room for the mark is 14 units scaled plus a gap of 4 pixels, so 25 pixels at 150
        // percent. Other controls need none.
        const int box = marked ? 14 * scale / 100 + 4 : 0;
        EXPECT_LE(text.cx + box, rc.Width()) << name << " " << scale;
        EXPECT_LE(text.cy, rc.Height()) << name << " " << scale;
      }
      auto* header = List() ? dynamic_cast<SOUI::SHeaderCtrl*>(List()->GetHeaderCtrl()) : nullptr;
      ASSERT_NE(header, nullptr);
      for (int i = 0; i < header->GetItemCount(); ++i) {
        SOUI::SHDITEM item;
        ASSERT_TRUE(header->GetItem(i, &item));
        const int need = SOUI::MeasureTextSize(header->GetFont(), scale, item.text.c_str()).cx;
        // Each header text needs 8 units free on both sides, which adds 32 pixels at 200 percent.
        EXPECT_LE(need + 2 * (8 * scale / 100), header->GetItemWidth(i))
            << SOUI::SStringW(item.text).ToUtf8().c_str() << " " << scale;
      }
      ASSERT_EQ(Tasks().GetTaskCount(), 2);
      for (int row = 0; row < 2; ++row) {
        SOUI::SItemPanel* panel = List()->GetItemPanel(row);
        ASSERT_NE(panel, nullptr);
        for (const wchar_t* cell : {L"txt_name", L"txt_state", L"txt_starttime", L"txt_duration", L"txt_dev"}) {
          SOUI::SWindow* w = panel->FindChildByName(cell);
          ASSERT_NE(w, nullptr) << cell;
          const SOUI::CSize text = SOUI::MeasureTextSize(w->GetFont(), scale, w->GetWindowText().c_str());
          // The cell's text area is used and not its window rectangle, so padding inside the cell
          // does not count as room for the text.
          EXPECT_LE(text.cx, w->GetTextRect().Width())
              << w->GetWindowText().ToUtf8().c_str() << " in " << SOUI::SStringW(cell).ToUtf8().c_str() << " at "
              << scale;
        }
      }
    });
  }
}

}  // namespace
