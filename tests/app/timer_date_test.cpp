/*
 * Pins down the calendar arithmetic of a recording window: how two windows lie to each other,
 * whether a moment falls before, in or after one, and how a start moves by days. The windows are
 * built from plain numbers, the sixth being the length in minutes. Only the move to today needs a
 * current time, which a fake clock supplies.
 */
#include "app/timer_date.h"

#include <gtest/gtest.h>

#include "tests/app/fake_clock.h"

namespace {

using testapp::At;
using testapp::Window;

TEST(TimerDate, CompareTable) {
  struct Case {
    CTimerDate t, o;
    int expected;
  };
  // Both orders are listed because swapping the windows does not just flip the sign: 10:00 to
  // 12:00 against 10:30 to 11:00 gives 4, the reverse -1.
  const Case cases[] = {
      {Window(2024, 5, 6, 10, 0, 30), Window(2024, 5, 6, 10, 30, 30), -1},  // touching
      {Window(2024, 5, 6, 10, 30, 30), Window(2024, 5, 6, 10, 0, 30), 1},
      {Window(2024, 5, 6, 10, 0, 30), Window(2024, 5, 6, 11, 0, 60), -2},
      {Window(2024, 5, 6, 11, 0, 60), Window(2024, 5, 6, 10, 0, 30), 2},
      {Window(2024, 5, 6, 10, 0, 120), Window(2024, 5, 6, 10, 30, 30), 4},
      {Window(2024, 5, 6, 10, 30, 30), Window(2024, 5, 6, 10, 0, 120), -1},
      {Window(2024, 5, 6, 10, 30, 0), Window(2024, 5, 6, 10, 0, 30), 3},  // no length, at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.t.Compare(c.o), c.expected) << c.t.start.wHour << ":" << c.t.start.wMinute;
  }
}

TEST(TimerDate, StateIncludesBothEnds) {
  CTimerDate w = Window(2024, 5, 6, 10, 0, 30);
  EXPECT_EQ(w.GetState(At(2024, 5, 6, 9, 59, 59, 999)), TIMERDATE_PENDING);
  EXPECT_EQ(w.GetState(At(2024, 5, 6, 10, 0)), TIMERDATE_ACTIVE);
  EXPECT_EQ(w.GetState(At(2024, 5, 6, 10, 30)), TIMERDATE_ACTIVE);
  EXPECT_EQ(w.GetState(At(2024, 5, 6, 10, 30, 0, 1)), TIMERDATE_OVER);
}

TEST(TimerDate, UnconvertibleStartCountsAsZero) {
  CTimerDate w = Window(2024, 2, 30, 10, 0, 30);  // no 30 February
  // The start becomes tick 0, so the window counts as over even on 1 January, before the date it
  // spells.
  EXPECT_EQ(w.StartTicks(), 0);
  EXPECT_EQ(w.GetState(At(2024, 1, 1, 0, 0)), TIMERDATE_OVER);
}

TEST(TimerDate, AddDayCrossesYearAndRenewsWeekday) {
  CTimerDate w = Window(2023, 12, 31, 23, 0, 10);
  w.start.wDayOfWeek = 0;  // 31 Dec 2023 was a Sunday
  w.AddDay();
  EXPECT_EQ(w.start.wYear, 2024);
  EXPECT_EQ(w.start.wMonth, 1);
  EXPECT_EQ(w.start.wDay, 1);
  EXPECT_EQ(w.start.wHour, 23);
  EXPECT_EQ(w.start.wDayOfWeek, 1);  // Monday
  CTimerDate leap = Window(2024, 2, 28, 8, 0, 10);
  leap.AddDay();
  EXPECT_EQ(leap.start.wDay, 29);
}

TEST(TimerDate, MoveToTodayOnlyMovesPastDailyWindows) {
  testapp::FakeClock clock(At(2024, 5, 6, 12, 0));
  // 08:15 to 08:45 has already passed at noon, yet the window lands on 6 May, not on the 7th.
  CTimerDate lastWeek = Window(2024, 4, 29, 8, 15, 30, true);
  lastWeek.MoveToToday();
  EXPECT_EQ(lastWeek.start.wDay, 6);
  EXPECT_EQ(lastWeek.start.wMonth, 5);
  EXPECT_EQ(lastWeek.start.wHour, 8);
  EXPECT_EQ(lastWeek.start.wMinute, 15);

  CTimerDate tomorrow = Window(2024, 5, 7, 8, 15, 30, true);
  tomorrow.MoveToToday();
  EXPECT_EQ(tomorrow.start.wDay, 7);

  CTimerDate oneOff = Window(2024, 4, 29, 8, 15, 30);
  oneOff.MoveToToday();
  EXPECT_EQ(oneOff.start.wDay, 29);
}

}  // namespace
