/*
 * Drives a date-time picker and its drop-down calendar with simulated mouse and keyboard input,
 * under a fixed clock. Open builds the window, finds the picker and logs its change events;
 * SelectField and OpenCalendar then click on it, and the tests compare the resulting value as
 * text. Input on the picker's face alters the value silently, whereas choices in the calendar
 * travel back to the picker and fire the event. The calendar belongs to the picker but sits in the
 * pop-up's root while open, so its cell rectangles serve as click points there.
 */
#include "ui/controls/date_time_picker_ex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/sbitmap.h"
#include "platform/kit/win_api.h"
#include "platform/os/local_time.h"
#include "tests/app/fake_clock.h"
#include "tests/ui/controls/ui_fixture.h"

namespace {

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::MySCalendarEx;
using SOUI::SDateTimePickerEx;

SYSTEMTIME Time(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return testapp::At(y, m, d, h, mi, s); }

// Zero-padded to a fixed width, so year 2 reads "0002". Six WORD fields of at most five digits and
// five separators take 35 characters, which fits the buffer for any value.
std::string Text(const SYSTEMTIME& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return buf;
}

class DateTimePickerExTest : public UiControlsTest {
 protected:
  void SetUp() override {
    // "Today" of the calendars: Friday 7 March 2025.
    SetLocalTimeSource([] { return Time(2025, 3, 7, 10, 0, 0); });
    // The clock is replaced before anything else is set up, because a new calendar takes its month
    // and selected day from it.
    UiControlsTest::SetUp();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SDateTimePickerEx>();
    app_->GetObjectFactoryMgr().RegisterWindowClass<MySCalendarEx>();
  }
  // The window goes first and the pump lets its pending work finish while the driver still exists.
  // The test's clock is removed last, after everything that might read it.
  void TearDown() override {
    if (host_) host_->DestroyWindow();
    host_.reset();
    driver_->Pump();
    UiControlsTest::TearDown();
    SetLocalTimeSource(nullptr);
  }
  // Replaces host_, so a test that opens a second window destroys the first one before calling
  // this again. Failures here are EXPECTs because the function returns a value; callers have to
  // check the result for null.
  SDateTimePickerEx* Open(const wchar_t* name, int x = 100, int y = 100) {
    host_ = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:wnd_datetimepicker");
    EXPECT_TRUE(host_->Create(nullptr, x, y, 0, 0));
    host_->ShowWindow(SW_SHOW);
    driver_->Pump();
    // Brings the layout up to date at once, since the tests click at rectangles they ask the
    // picker for.
    host_->UpdateLayoutNow();
    auto* p = host_->FindChildByName2<SDateTimePickerEx>(name);
    EXPECT_NE(p, nullptr);
    if (p) {
      p->GetEventSet()->subscribeEvent<SOUI::EventDateTimeChanged>([this](SOUI::EventArgs* e) {
        // Only the new time is kept, as text. Nothing clears the list within a test, so a check on
        // it covers all changes since the fixture was built.
        changes_.push_back(Text(static_cast<SOUI::EventDateTimeChanged*>(e)->newTime));
        return true;
      });
    }
    return p;
  }
  // A failed ASSERT leaves only this helper; the calling test carries on with its next statement.
  void SelectField(SDateTimePickerEx* p, int field) {
    ASSERT_TRUE(driver_->ClickAt(host_.get(), p->GetFieldRect(field).CenterPoint()));
    ASSERT_EQ(p->GetSelectedField(), field);
  }
  // Clicks the drop button, so it expects the calendar to be closed beforehand. The result belongs
  // to this opening only and has to be fetched again after the pop-up has closed.
  SOUI::SDropDownWnd* OpenCalendar(SDateTimePickerEx* p) {
    EXPECT_TRUE(driver_->ClickAt(host_.get(), p->GetDropButtonRect().CenterPoint()));
    EXPECT_TRUE(p->IsDroppedDown());
    return p->GetDropDown();
  }
  // A point of the open calendar in its pop-up's client coordinates.
  static CPoint CellPoint(MySCalendarEx* cal, int cell) { return cal->GetCellRect(cell).CenterPoint(); }

  std::unique_ptr<SOUI::SHostWnd> host_;
  std::vector<std::string> changes_;
};

TEST_F(DateTimePickerExTest, StepsRollOverWithinEachFieldAndClampTheDay) {
  SDateTimePickerEx* p = Open(L"dtp_start");
  ASSERT_NE(p, nullptr);
  enum How { kUp, kDown, kWheelUp, kWheelDown };
  struct Case {
    SYSTEMTIME start;
    int field;
    How how;
    const char* expected;
  };
  // A step changes one field, wraps at that field's ends and carries nothing into the next:
  // December up gives January of the same year, and 23:59 with the minute up gives 23:00.
  // Afterwards the day is cut to the length of the new month, as when 29 February 2024 with the
  // year up becomes 28 February 2025.
  const Case cases[] = {
      {Time(2024, 2, 29), SDateTimePickerEx::FIELD_YEAR, kUp, "2025-02-28 00:00:00"},
      {Time(2024, 2, 29), SDateTimePickerEx::FIELD_MONTH, kDown, "2024-01-29 00:00:00"},
      {Time(2023, 1, 31), SDateTimePickerEx::FIELD_MONTH, kUp, "2023-02-28 00:00:00"},
      {Time(2024, 12, 31), SDateTimePickerEx::FIELD_MONTH, kWheelUp, "2024-01-31 00:00:00"},  // no carry
      {Time(2024, 4, 1), SDateTimePickerEx::FIELD_DAY, kDown, "2024-04-30 00:00:00"},
      {Time(2024, 2, 29), SDateTimePickerEx::FIELD_DAY, kUp, "2024-02-01 00:00:00"},
      {Time(2000, 2, 28), SDateTimePickerEx::FIELD_DAY, kWheelUp, "2000-02-29 00:00:00"},     // leap by 400
      {Time(2100, 2, 28), SDateTimePickerEx::FIELD_DAY, kUp, "2100-02-01 00:00:00"},          // not leap by 100
      {Time(2025, 1, 1, 0), SDateTimePickerEx::FIELD_HOUR, kDown, "2025-01-01 23:00:00"},
      {Time(2025, 1, 1, 23, 59), SDateTimePickerEx::FIELD_MINUTE, kUp, "2025-01-01 23:00:00"},
      {Time(2025, 1, 1, 0, 0, 0), SDateTimePickerEx::FIELD_SECOND, kWheelDown, "2025-01-01 00:00:59"},
      {Time(1, 1, 1), SDateTimePickerEx::FIELD_YEAR, kDown, "0000-01-01 00:00:00"},  // the year has no bound
      // Outside the calendar's years February has 28 days, never 0.
      {Time(1600, 2, 29), SDateTimePickerEx::FIELD_YEAR, kDown, "1599-02-28 00:00:00"},
  };
  for (const Case& c : cases) {
    p->SetTime(c.start);
    // The value is set before the field is clicked, because keys and wheel act on the selected
    // field.
    SelectField(p, c.field);
    switch (c.how) {
      case kUp: driver_->KeyPress(VK_UP); break;
      case kDown: driver_->KeyPress(VK_DOWN); break;
      // 120 is one wheel notch; a positive delta steps up like the up key.
      case kWheelUp: driver_->Wheel(p, 120); break;
      case kWheelDown: driver_->Wheel(p, -120); break;
    }
    EXPECT_EQ(Text(p->GetTime()), c.expected) << Text(c.start) << " field " << c.field;
  }
  // Edits on the face fire nothing.
  EXPECT_TRUE(changes_.empty());
}

TEST_F(DateTimePickerExTest, DigitsAccumulateWithinTheFieldsRange) {
  SDateTimePickerEx* p = Open(L"dtp_start");
  ASSERT_NE(p, nullptr);
  struct Case {
    SYSTEMTIME start;
    int field;
    const wchar_t* typed;
    // One entry for each character of `typed`; a shorter list would be read past its end.
    std::vector<const char*> after;  // the value after each character
    WORD acc;                        // the accumulator at the end
  };
  // A digit is appended to the ones before it as long as the number stays in the field's range;
  // otherwise it starts a new number. For the month "13", 1 gives January, 13 is above 12, and so
  // 3 alone gives March. For "20", 2 gives February, 20 is too large, and 0 alone is no month: the
  // value stays and the accumulator is 0. The day's limit follows the month, so in April "31" ends
  // as 1.
  const Case cases[] = {
      {Time(2025, 3, 31), SDateTimePickerEx::FIELD_MONTH, L"4", {"2025-04-30 00:00:00"}, 4},
      {Time(2025, 5, 10), SDateTimePickerEx::FIELD_MONTH, L"13", {"2025-01-10 00:00:00", "2025-03-10 00:00:00"}, 3},
      {Time(2025, 5, 10), SDateTimePickerEx::FIELD_MONTH, L"20", {"2025-02-10 00:00:00", "2025-02-10 00:00:00"}, 0},
      {Time(2025, 5, 10), SDateTimePickerEx::FIELD_MONTH, L"0", {"2025-05-10 00:00:00"}, 0},
      {Time(2024, 1, 29), SDateTimePickerEx::FIELD_MONTH, L"2", {"2024-02-29 00:00:00"}, 2},  // leap February
      {Time(2025, 1, 1, 7), SDateTimePickerEx::FIELD_HOUR, L"25", {"2025-01-01 02:00:00", "2025-01-01 05:00:00"}, 5},
      {Time(2025, 4, 9), SDateTimePickerEx::FIELD_DAY, L"40", {"2025-04-04 00:00:00", "2025-04-04 00:00:00"}, 0},
      {Time(2025, 4, 9), SDateTimePickerEx::FIELD_DAY, L"31", {"2025-04-03 00:00:00", "2025-04-01 00:00:00"}, 1},
      {Time(2025, 1, 1), SDateTimePickerEx::FIELD_MINUTE, L"75", {"2025-01-01 00:07:00", "2025-01-01 00:05:00"}, 5},
      {Time(2025, 1, 1), SDateTimePickerEx::FIELD_SECOND, L"59a", {"2025-01-01 00:00:05", "2025-01-01 00:00:59",
                                                                     "2025-01-01 00:00:59"}, 59},
      {Time(2025, 1, 1), SDateTimePickerEx::FIELD_YEAR, L"2024",
       {"0002-01-01 00:00:00", "0020-01-01 00:00:00", "0202-01-01 00:00:00", "2024-01-01 00:00:00"}, 2024},
  };
  for (const Case& c : cases) {
    // The rows share one picker, and digits must not leak between them: the minute row types 7
    // after a row that ended with 1 and expects 7, not 17.
    p->SetTime(c.start);
    SelectField(p, c.field);
    std::wstring typed = c.typed;
    for (size_t i = 0; i < typed.size(); ++i) {
      // Typed one character at a time, so that the value in between can be checked as well as the
      // final one.
      driver_->TypeText(L"dtp_start", typed.substr(i, 1).c_str());
      EXPECT_EQ(Text(p->GetTime()), c.after[i]) << Text(c.start) << " after " << i + 1 << " of the typed text";
    }
    // A character that is no digit leaves the accumulator alone: "59a" still ends with 59.
    EXPECT_EQ(p->GetAccumulator(), c.acc) << Text(c.start);
  }
}

TEST_F(DateTimePickerExTest, TheSelectedYearShowsWhatIsTypedSoFar) {
  SDateTimePickerEx* p = Open(L"dtp_start");
  ASSERT_NE(p, nullptr);
  p->SetTime(Time(2025, 3, 7, 9, 5, 0));
  EXPECT_EQ(p->GetFieldText(SDateTimePickerEx::FIELD_YEAR), L"2025");
  SelectField(p, SDateTimePickerEx::FIELD_YEAR);
  // While digits are being entered the field shows them unpadded, although the value behind it is
  // already the year 2, then 20, then 202.
  const wchar_t* shown[] = {L"2", L"20", L"202", L"2024"};
  for (int i = 0; i < 4; ++i) {
    driver_->TypeText(L"dtp_start", std::wstring(1, L"2024"[i]).c_str());
    EXPECT_EQ(p->GetFieldText(SDateTimePickerEx::FIELD_YEAR), shown[i]);
  }
  // Selecting a field does not change its look: the hour keeps its padded "09" until a digit is
  // typed.
  SelectField(p, SDateTimePickerEx::FIELD_HOUR);
  EXPECT_EQ(p->GetFieldText(SDateTimePickerEx::FIELD_HOUR), L"09");
  driver_->TypeText(L"dtp_start", L"1");
  EXPECT_EQ(p->GetFieldText(SDateTimePickerEx::FIELD_HOUR), L"1");
  EXPECT_EQ(p->GetFieldText(SDateTimePickerEx::FIELD_MINUTE), L"05");
  // The whole text is padded throughout, so the hour that the face shows as "1" reads "01" here.
  EXPECT_EQ(p->GetWindowText(), L"2024-03-07 01:05:00");
  EXPECT_TRUE(driver_->Screenshot(host_.get(), ::testing::TempDir() + "/datetimepicker.png"));
}

TEST_F(DateTimePickerExTest, LeftAndRightMoveTheSelectionAndLeftFromNoneLeavesNoField) {
  SDateTimePickerEx* p = Open(L"dtp_start");
  ASSERT_NE(p, nullptr);
  p->SetTime(Time(2025, 3, 7, 9, 5, 0));
  p->SetFocus();
  driver_->KeyPress(VK_LEFT);
  // Left from FIELD_NONE goes one below it, to -1, and a further press stays there. This state is
  // distinct from FIELD_NONE, and it takes one press of Right to get back.
  EXPECT_EQ(p->GetSelectedField(), -1);
  driver_->KeyPress(VK_LEFT);
  EXPECT_EQ(p->GetSelectedField(), -1);
  driver_->TypeText(L"dtp_start", L"4");
  driver_->KeyPress(VK_UP);
  // With no field selected, neither the digit nor the up key may touch the value.
  EXPECT_EQ(Text(p->GetTime()), "2025-03-07 09:05:00");
  driver_->KeyPress(VK_RIGHT);
  EXPECT_EQ(p->GetSelectedField(), SDateTimePickerEx::FIELD_NONE);
  // Relies on the field constants being consecutive from year to second; each press of Right moves
  // on by one.
  for (int f = SDateTimePickerEx::FIELD_YEAR; f <= SDateTimePickerEx::FIELD_SECOND; ++f) {
    driver_->KeyPress(VK_RIGHT);
    EXPECT_EQ(p->GetSelectedField(), f);
  }
  driver_->KeyPress(VK_RIGHT);
  // Unlike the values within a field, the selection does not wrap: it stops at the second and,
  // with Left, at the year.
  EXPECT_EQ(p->GetSelectedField(), SDateTimePickerEx::FIELD_SECOND);
  SelectField(p, SDateTimePickerEx::FIELD_YEAR);
  driver_->KeyPress(VK_LEFT);
  EXPECT_EQ(p->GetSelectedField(), SDateTimePickerEx::FIELD_YEAR);
  // Losing the focus clears the selection.
  host_->GetRoot()->SetFocusable(TRUE);
  host_->GetRoot()->SetFocus();
  EXPECT_EQ(p->GetSelectedField(), SDateTimePickerEx::FIELD_NONE);
}

TEST_F(DateTimePickerExTest, WithoutTheTimeThreeFieldsAndADateText) {
  SDateTimePickerEx* p = Open(L"dtp_date");
  ASSERT_NE(p, nullptr);
  p->SetTime(Time(2025, 3, 7, 13, 14, 15));
  EXPECT_EQ(p->GetWindowText(), L"2025-03-07");
  // A field that is not shown has an empty rectangle, so its centre is no use as a click point.
  EXPECT_TRUE(p->GetFieldRect(SDateTimePickerEx::FIELD_HOUR).IsRectEmpty());
  // A click right of the day (where the time would be) picks the day.
  CRect day = p->GetFieldRect(SDateTimePickerEx::FIELD_DAY);
  ASSERT_TRUE(driver_->ClickAt(host_.get(), CPoint(day.right + 30, day.CenterPoint().y)));
  EXPECT_EQ(p->GetSelectedField(), SDateTimePickerEx::FIELD_DAY);
  // Right still walks into the hidden time fields.
  driver_->KeyPress(VK_RIGHT);
  EXPECT_EQ(p->GetSelectedField(), SDateTimePickerEx::FIELD_HOUR);
  EXPECT_EQ(p->GetCalendar()->GetWeekLabel(0), L"Su");
  // A width that is not a number is still answered with S_OK.
  EXPECT_EQ(p->SetAttribute(L"dropWidth", L"wide"), S_OK);
  EXPECT_EQ(p->SetAttribute(L"timeEnable", L"FALSE"), S_OK);
  EXPECT_EQ(p->SetAttribute(L"timeEnable", L""), S_OK);
  // The time set while it was hidden was kept, so 13:14:15 shows once the time is part of the text
  // again.
  EXPECT_EQ(p->GetWindowText(), L"2025-03-07 13:14:15");
}

TEST_F(DateTimePickerExTest, CalendarFillsItsGridFromTheWeekdayOfTheFirst) {
  // The calendar needs no window or picker for this: its grid is worked out from the date alone.
  MySCalendarEx cal;
  // A new calendar shows today's month with today selected: March 2025 begins on a Saturday.
  EXPECT_EQ(cal.GetShownYear(), 2025);
  EXPECT_EQ(cal.GetShownMonth(), 3);
  // A day's cell is the weekday column of the 1st, counted from Sunday as 0, plus the day less
  // one. Saturday is column 6, so 7 March is in cell 12. The same sum gives the cells in the tests
  // below.
  EXPECT_EQ(cal.GetSelectedCell(), 6 + 7 - 1);
  EXPECT_EQ(cal.GetCellDay(0), 23);  // February 2025 has 28 days: 23..28 come first
  EXPECT_EQ(cal.GetCellMonthOffset(0), -1);
  // March takes cells 6 to 36, so cell 37 is the first one after it: 1 April, with month offset 1.
  EXPECT_EQ(cal.GetCellDay(37), 1);
  EXPECT_EQ(cal.GetCellMonthOffset(37), 1);

  // June 2025 begins on a Sunday: no day of May, day d in cell d - 1.
  ASSERT_TRUE(cal.SetDate(2025, 6, 15, -1, false));
  for (int d = 1; d <= 30; ++d) {
    EXPECT_EQ(cal.GetCellDay(d - 1), d);
    EXPECT_EQ(cal.GetCellMonthOffset(d - 1), 0);
  }
  EXPECT_EQ(cal.GetSelectedCell(), 14);
  // January's month before is December of the year before.
  ASSERT_TRUE(cal.SetDate(2025, 1, 1, -1, false));
  EXPECT_EQ(cal.GetCellDay(0), 29);  // Wednesday the 1st: 29, 30, 31 December
  // Leap February: 29 days, then March.
  ASSERT_TRUE(cal.SetDate(2024, 2, 1, -1, false));
  // February 2024 begins on a Thursday, column 4: its 29th is in cell 32, and cell 33 already
  // holds 1 March.
  EXPECT_EQ(cal.GetCellDay(4 + 28), 29);
  EXPECT_EQ(cal.GetCellDay(4 + 29), 1);
  EXPECT_EQ(cal.GetCellMonthOffset(4 + 29), 1);

  // A refused date changes nothing, so after each one the calendar still shows February 2024 from
  // the last accepted call.
  for (auto bad : {Time(2025, 13, 1), Time(2025, 0, 1), Time(1599, 12, 1), Time(7000, 1, 1)}) {
    EXPECT_FALSE(cal.SetDate(bad.wYear, bad.wMonth, bad.wDay, -1, false));
    EXPECT_EQ(cal.GetShownMonth(), 2);
    EXPECT_EQ(cal.GetShownYear(), 2024);
  }
  EXPECT_EQ(cal.SetAttribute(L"colorSelBg", L""), E_INVALIDARG);
  // Attribute names match whatever their case.
  EXPECT_EQ(cal.SetAttribute(L"COLORHOVERTEXT", L"#FF0000"), S_OK);
}

TEST_F(DateTimePickerExTest, AGreyDayOfTheNextMonthSetsTheValueAndClosesOnRelease) {
  SDateTimePickerEx* p = Open(L"dtp_start", 100, 100);
  ASSERT_NE(p, nullptr);
  p->SetTime(Time(2025, 3, 20, 8, 30, 0));
  // The drop button is hot under the pointer.
  driver_->MoveMouse(host_.get(), p->GetDropButtonRect().CenterPoint());
  // The button's state is 1 under the pointer, 2 while the calendar is open and 0 otherwise.
  EXPECT_EQ(p->GetButtonState(), 1);
  driver_->MoveMouse(host_.get(), p->GetFieldRect(SDateTimePickerEx::FIELD_YEAR).CenterPoint());
  EXPECT_EQ(p->GetButtonState(), 0);
  SOUI::SDropDownWnd* dd = OpenCalendar(p);
  ASSERT_NE(dd, nullptr);
  // The picker keeps one calendar and lends it to the pop-up: it is a child of the pop-up's root
  // while open and has no parent after closing. The pointer therefore stays usable when dd no
  // longer is.
  MySCalendarEx* cal = p->GetCalendar();
  EXPECT_EQ(cal->GetParent(), dd->GetRoot());
  EXPECT_EQ(p->GetButtonState(), 2);
  EXPECT_EQ(cal->GetSelectedCell(), 6 + 20 - 1);
  // 220 x 176 below the picker, its left edge shifted by "offset-x" 3.
  CRect face = p->GetWindowRect();
  // The face is in the host's client coordinates and the pop-up's rectangle in screen coordinates,
  // hence the host's origin of 100 added on both axes.
  EXPECT_EQ(dd->GetWindowRect(), CRect(100 + face.left + 3, 100 + face.bottom, 100 + face.left + 3 + 220,
                                       100 + face.bottom + 176));
  // The calendar fills the pop-up exactly, which is why its cell rectangles can be used as client
  // points of the pop-up.
  EXPECT_EQ(cal->GetWindowRect(), dd->GetClientRect());

  // Cell 38 is 2 April.
  ASSERT_EQ(cal->GetCellDay(38), 2);
  ASSERT_TRUE(driver_->ClickAt(dd, CellPoint(cal, 38)));
  // One click gives exactly one event, and only the date moves: the time of 08:30 is carried over.
  EXPECT_EQ(changes_, (std::vector<std::string>{"2025-04-02 08:30:00"}));
  EXPECT_EQ(Text(p->GetTime()), "2025-04-02 08:30:00");
  EXPECT_FALSE(p->IsDroppedDown());
  EXPECT_EQ(p->GetButtonState(), 0);
  EXPECT_EQ(cal->GetParent(), nullptr);
  EXPECT_FALSE(cal->IsVisible());
  driver_->Pump();  // the pop-up goes away

  // Open again: it shows the new month.
  dd = OpenCalendar(p);
  ASSERT_NE(dd, nullptr);
  // The calendar takes its month and selection from the picker's value when it opens, not from
  // what it showed last.
  EXPECT_EQ(cal->GetShownMonth(), 4);
  EXPECT_EQ(cal->GetSelectedCell(), 2 + 2 - 1);  // April 2025 begins on a Tuesday
}

TEST_F(DateTimePickerExTest, AReleaseOutsideTheDaysKeepsTheCalendarOpen) {
  SDateTimePickerEx* p = Open(L"dtp_start");
  ASSERT_NE(p, nullptr);
  p->SetTime(Time(2025, 3, 20));
  SOUI::SDropDownWnd* dd = OpenCalendar(p);
  ASSERT_NE(dd, nullptr);
  MySCalendarEx* cal = p->GetCalendar();
  int cell = 6 + 10 - 1;  // 10 March
  // The press and the release are sent separately, because a click helper would put both on the
  // same point.
  CPoint down = CellPoint(cal, cell);
  CPoint up(cal->GetContentRect().CenterPoint().x, cal->GetContentRect().top + 5);  // the title row
  ::SendMessage(dd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
  ::SendMessage(dd->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
  // Lets queued work run first, so that a close still pending would be noticed by the next check.
  driver_->Pump();
  EXPECT_TRUE(p->IsDroppedDown());
  // The press alone sets the date; closing depends on where the button is released.
  EXPECT_EQ(changes_, (std::vector<std::string>{"2025-03-10 00:00:00"}));

  // The wheel moves a month a notch and sets the 1st.
  driver_->Wheel(cal, -120);
  EXPECT_EQ(Text(p->GetTime()), "2025-04-01 00:00:00");
  driver_->Wheel(cal, 120);
  driver_->Wheel(cal, 120);
  EXPECT_EQ(Text(p->GetTime()), "2025-02-01 00:00:00");
  EXPECT_TRUE(p->IsDroppedDown());

  // The month buttons, the title, the footer and today.
  struct Case { CPoint pt; int code; const char* value; };
  CRect content = cal->GetContentRect();
  // Painting gives the today text its place.
  ASSERT_TRUE(driver_->Screenshot(dd, ::testing::TempDir() + "/calendarex.png"));
  CRect today = cal->GetTodayRect();
  ASSERT_FALSE(today.IsRectEmpty());
  // The rows build on each other, starting from 1 February: the previous-month button gives 1
  // January and the next-month button returns to 1 February. Title, footer and week row leave that
  // value alone, and only the today text jumps to 7 March. None of these clicks closes the
  // calendar.
  const Case cases[] = {
      {CPoint(content.left + 5, content.top + 5), MySCalendarEx::HIT_PREV, "2025-01-01 00:00:00"},
      {CPoint(content.right - 5, content.top + 5), MySCalendarEx::HIT_NEXT, "2025-02-01 00:00:00"},
      {CPoint(content.CenterPoint().x, content.top + 5), MySCalendarEx::HIT_TITLE, "2025-02-01 00:00:00"},
      {CPoint(content.left + 2, today.CenterPoint().y), MySCalendarEx::HIT_FOOTER, "2025-02-01 00:00:00"},
      {CPoint(content.CenterPoint().x, content.top + 35), MySCalendarEx::HIT_WEEK, "2025-02-01 00:00:00"},
      {today.CenterPoint(), MySCalendarEx::HIT_TODAY, "2025-03-07 00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cal->HitTest(c.pt), c.code);
    ASSERT_TRUE(driver_->ClickAt(dd, c.pt));
    EXPECT_EQ(Text(p->GetTime()), c.value) << c.code;
    EXPECT_TRUE(p->IsDroppedDown()) << c.code;
  }
  // A click outside the pop-up closes it and changes nothing.
  ASSERT_TRUE(driver_->ClickAt(dd, CPoint(-20, -20)));
  // The point has negative client coordinates, up and to the left of the pop-up, yet the pop-up
  // receives the click and closes itself.
  EXPECT_FALSE(p->IsDroppedDown());
  EXPECT_EQ(Text(p->GetTime()), "2025-03-07 00:00:00");
}

// Rows of `rc` in `picture` that hold dark ink (text on the white calendar).
int InkRows(SOUI::SBitmap* picture, const CRect& rc) {
  int rows = 0;
  for (int y = rc.top; y < rc.bottom; ++y) {
    bool ink = false;
    for (int x = rc.left; x < rc.right && !ink; ++x) {
      const uint32_t p = picture->PixelAt(x, y);
      // Dark means an average channel below 128: the three must sum to less than 384, while white
      // gives 765.
      ink = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 128;
    }
    // Adds one per row however many dark pixels it has, so the count measures the height of the
    // text and not its weight.
    rows += ink;
  }
  return rows;
}

TEST_F(DateTimePickerExTest, TheCalendarsTextsGrowWithTheScaleOfItsOwner) {
  // Everything measured at one scale; cellHeight is in pixels, and the two ink values are numbers
  // of pixel rows.
  struct Drawn {
    int scale, cellHeight, dayInk, headInk;
  };
  std::vector<Drawn> drawn;
  for (int scale : {100, 150}) {
    SDateTimePickerEx* p = Open(L"dtp_start");
    ASSERT_NE(p, nullptr);
    // The scale is set on the owner before the calendar opens; the calendar itself is never told
    // directly.
    host_->GetRoot()->SSendMessage(SOUI::UM_SETSCALE, scale);
    host_->UpdateLayoutNow();
    p->SetTime(Time(2025, 3, 20, 8, 30, 0));
    SOUI::SDropDownWnd* dd = OpenCalendar(p);
    ASSERT_NE(dd, nullptr);
    MySCalendarEx* cal = p->GetCalendar();
    EXPECT_EQ(cal->GetScale(), scale);
    SOUI::SAutoRefPtr<SOUI::SBitmap> picture;
    // Attach takes over the reference that Snapshot returns, so the picture is freed at the end of
    // the round.
    picture.Attach(dd->Snapshot());
    ASSERT_TRUE(picture);
    // 12 March: neither today nor the selected day. Above the grid: the
    // month and the week-day names.
    const CRect day = cal->GetCellRect(6 + 12 - 1);
    const CRect grid = cal->GetGridRect();
    // The strip from the calendar's top edge down to the first row of days.
    const CRect head(cal->GetWindowRect().left, cal->GetWindowRect().top, cal->GetWindowRect().right, grid.top);
    drawn.push_back({scale, day.Height(), InkRows(picture, day), InkRows(picture, head)});
    // This round's window has to be gone before Open puts the next one into host_.
    host_->DestroyWindow();
    host_.reset();
    driver_->Pump();
  }
  const Drawn& at100 = drawn[0];
  const Drawn& at150 = drawn[1];
  // Guards the comparisons below. An empty picture would count 0 rows at both scales and satisfy
  // the ratio. With at least 5 rows, text that failed to grow misses the expected 7.5 by 2.5, more
  // than the tolerance of 2; for the head, 9 rows miss 13.5 by 4.5, more than 3.
  ASSERT_GT(at100.dayInk, 4);
  ASSERT_GT(at100.headInk, 8);
  // The grid grows with the scale (its fixed one-pixel frames and the
  // integer cells make it a little more than half as tall again), and the
  // texts in and above it grow alike.
  EXPECT_GE(at150.cellHeight, at100.cellHeight * 1.4);
  EXPECT_LE(at150.cellHeight, at100.cellHeight * 1.7);
  EXPECT_NEAR(at150.dayInk, at100.dayInk * 1.5, 2) << at100.dayInk;
  EXPECT_NEAR(at150.headInk, at100.headInk * 1.5, 3) << at100.headInk;
}

TEST_F(DateTimePickerExTest, NearTheMonitorsBottomTheCalendarOpensAbove) {
  // The size of the screen can only be set on the offscreen backend, so the test stops if another
  // one is in use.
  auto* backend = dynamic_cast<SOUI::OffscreenBackend*>(app_->GetBackend());
  ASSERT_NE(backend, nullptr);
  // Set before the window opens, since both the window's place and the side on which the calendar
  // drops depend on it.
  backend->SetScreens({CRect(0, 0, 1280, 800)});
  // The window, asked for at 700, comes up on the screen against its bottom
  // edge: the picker's bottom is some 60 pixels above it.
  SDateTimePickerEx* p = Open(L"dtp_start", 50, 700);
  ASSERT_NE(p, nullptr);
  SOUI::SDropDownWnd* dd = OpenCalendar(p);
  ASSERT_NE(dd, nullptr);
  CRect face = p->GetWindowRect();
  // Confirms the premise: fewer than 176 pixels are left below the picker, so the calendar cannot
  // fit there.
  EXPECT_GT(host_->GetWindowRect().top + face.bottom, 800 - 176);
  // The pop-up's lower edge rests on the picker's upper edge, both in screen coordinates, and its
  // height stays at 176 instead of being cut.
  EXPECT_EQ(dd->GetWindowRect().bottom, host_->GetWindowRect().top + face.top);
  EXPECT_EQ(dd->GetWindowRect().Height(), 176);
  // Destroying the picker's window closes the pop-up.
  host_->DestroyWindow();
  host_.reset();
  driver_->Pump();
}

}  // namespace
