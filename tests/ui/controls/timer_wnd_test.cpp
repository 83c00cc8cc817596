/*
 * Checks how elapsed seconds are formatted and how the timer control counts them on a virtual
 * clock. A test subscribes through Watched() while the host is still hidden, since showing it
 * starts the count, then moves the clock with AdvanceBy() and compares the recorded ticks with
 * times relative to the show. The handlers write into Watch objects local to the test, so the host
 * is destroyed before those go out of scope.
 */
#include "ui/controls/timer_wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/window_timers.h"
#include "tests/ui/controls/parts_fixture.h"
#include "ui/controls/dlg_base_wnd.h"

namespace {

using namespace SOUI;

TEST(FormatElapsedText, HoursMinutesSecondsInTwoDigitsAtLeast) {
  struct Case {
    long seconds;
    const wchar_t* spaced;
    const wchar_t* compact;
  };
  // 3725 is 1 * 3600 + 2 * 60 + 5. Hours do not wrap into days, so 125 hours keep three digits,
  // and a negative count reads as zero.
  const Case cases[] = {
      {3725, L"01 : 02 : 05", L"01:02:05"},
      {0, L"00 : 00 : 00", L"00:00:00"},
      {7, L"00 : 00 : 07", L"00:00:07"},
      {59 * 60 + 59, L"00 : 59 : 59", L"00:59:59"},
      {125L * 3600, L"125 : 00 : 00", L"125:00:00"},
      {-5, L"00 : 00 : 00", L"00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatElapsedText(c.seconds, true), c.spaced) << c.seconds;
    EXPECT_EQ(FormatElapsedText(c.seconds, false), c.compact) << c.seconds;
  }
}

class TimerWndTest : public PartsTest {
 protected:
  void SetUp() override {
    PartsTest::SetUp();
    ASSERT_TRUE(host_.Create(nullptr, 0, 0, 0, 0));  // shown by each test
  }
  void TearDown() override {
    // A test that runs to its end has already destroyed the window, so the handle is checked
    // first.
    if (host_.m_hWnd) host_.DestroyWindow();
    PartsTest::TearDown();
  }
  // Notes the timing events (virtual time, seconds) and the animation events.
  struct Watch {
    // Each entry pairs the clock in milliseconds at the event with the second count the event
    // carried.
    std::vector<std::pair<std::int64_t, int>> ticks;
    std::vector<std::string> animation;
  };
  // Returns null, with nothing subscribed, when the name is not found. The handlers keep the bare
  // pointer, so the watch must outlive the last event, including the stop on destruction.
  STimerWnd* Watched(const wchar_t* name, Watch* watch) {
    auto* tw = host_.FindChildByName2<STimerWnd>(name);
    if (!tw) return nullptr;
    tw->GetEventSet()->subscribeEvent(EventTwTiming::EventID, Subscriber([watch](EventArgs* e) {
      watch->ticks.push_back({TimerClockNowMs(), static_cast<EventTwTiming*>(e)->nSeconds});
      return true;
    }));
    tw->GetEventSet()->subscribeEvent(EventAnimateStart::EventID, Subscriber([watch](EventArgs*) {
      watch->animation.push_back("start");
      return true;
    }));
    tw->GetEventSet()->subscribeEvent(EventAnimateStop::EventID, Subscriber([watch](EventArgs*) {
      watch->animation.push_back("stop");
      return true;
    }));
    return tw;
  }
  // The elements hear of it when their window is shown.
  void ShowHost() { host_.ShowWindow(SW_SHOW); }
  // Periods such as 250 ms are multiples of the 10 ms step, so ticks can be compared exactly.
  // Other amounts round up: 25 advances the clock by 30.
  void AdvanceBy(std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 10) driver_->AdvanceTime(10);
  }
  SDlgBaseWnd host_{L"LAYOUT:timer_host"};
};

TEST_F(TimerWndTest, CountsEachSecondAQuarterPeriodLateAtMostFromTheFirstShow) {
  Watch watch;
  STimerWnd* tw = Watched(L"tw_default", &watch);
  ASSERT_NE(tw, nullptr);
  AdvanceBy(500);  // nothing runs before it is shown
  EXPECT_FALSE(tw->IsRunning());
  const std::int64_t shown = TimerClockNowMs();
  ShowHost();
  EXPECT_TRUE(tw->IsRunning());
  EXPECT_EQ(tw->GetWindowText(), SStringW(L"00 : 00 : 00"));
  AdvanceBy(3400);
  // Period 250 ms: a step of exactly 1000 ms is not yet a second.
  const std::vector<std::pair<std::int64_t, int>> expected = {
      {shown + 1250, 1}, {shown + 2250, 2}, {shown + 3250, 3}};
  // The delay does not add up. From 1250 to 2250 is exactly 1000 ms, so a second measured from the
  // previous tick would not count until 2500.
  EXPECT_EQ(watch.ticks, expected);
  EXPECT_EQ(tw->GetSeconds(), 3);
  EXPECT_EQ(tw->GetWindowText(), SStringW(L"00 : 00 : 03"));

  // Shown again: counting goes on, it does not restart.
  tw->SetVisible(FALSE);
  tw->SetVisible(TRUE);
  EXPECT_EQ(tw->GetSeconds(), 3);
  // The clock reaches 4400 ms after the show, past the fourth second even with a quarter period of
  // delay.
  AdvanceBy(1000);
  EXPECT_EQ(tw->GetSeconds(), 4);

  // Destruction raises the stop event, so it has to come before the log is compared. The single
  // start shows that hiding and showing again added no events.
  host_.DestroyWindow();
  EXPECT_EQ(watch.animation, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(TimerWndTest, AttributesSetTheSpeedTheSeparatorAndTheStart) {
  Watch slowWatch, manualWatch;
  STimerWnd* slow = Watched(L"tw_slow", &slowWatch);
  STimerWnd* manual = Watched(L"tw_manual", &manualWatch);
  ASSERT_NE(slow, nullptr);
  ASSERT_NE(manual, nullptr);
  const std::int64_t shown = TimerClockNowMs();
  ShowHost();
  // At 1000 ms the second is not yet over, so the first count falls on the next 500 ms tick, at
  // 1500. A third would come at 3500, beyond this wait.
  AdvanceBy(2600);
  // speed 0x7D0 = 2000: a 500 ms period.
  const std::vector<std::pair<std::int64_t, int>> expected = {{shown + 1500, 1}, {shown + 2500, 2}};
  EXPECT_EQ(slowWatch.ticks, expected);
  EXPECT_EQ(slow->GetWindowText(), SStringW(L"00:00:02"));
  // autoStart 0: shown, never counting.
  EXPECT_FALSE(manual->IsRunning());
  EXPECT_TRUE(manualWatch.ticks.empty());
  EXPECT_EQ(manual->GetWindowText(), SStringW(L"00 : 00 : 00"));

  // Its own attributes are taken without a repaint; others go to the kit.
  EXPECT_EQ(manual->SetAttribute(L"Space", L"0"), S_FALSE);
  // A value that is no number is still consumed by the control, with the same result as a good
  // one.
  EXPECT_EQ(manual->SetAttribute(L"speed", L"junk"), S_FALSE);
  EXPECT_EQ(manual->SetAttribute(L"colorText", L"#FF0000"), S_OK);
  manual->UpdateText();
  EXPECT_EQ(manual->GetWindowText(), SStringW(L"00:00:00"));
  host_.DestroyWindow();  // before the watches go
  EXPECT_EQ(slowWatch.animation, (std::vector<std::string>{"start", "stop"}));
  // A timer that never started raises no stop event when it is destroyed either.
  EXPECT_TRUE(manualWatch.animation.empty());
}

}  // namespace
