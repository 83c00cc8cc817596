#pragma once
// "timerWnd": a text element that counts the seconds since it was first
// shown and shows them as "hh : mm : ss", firing EventTwTiming each time
// the count advances.
#include <cstdint>
#include <string>

#include "platform/kit/event_args.h"
#include "platform/kit/swindow.h"

namespace SOUI {

// Fired by STimerWnd with the total elapsed seconds.
class EventTwTiming : public TplEventArgs<EventTwTiming> {
  DEF_SOBJECT(TplEventArgs<EventTwTiming>, L"on_event_tw_timing")
 public:
  enum { EventID = 10030001 };
  explicit EventTwTiming(SObject* source) : TplEventArgs<EventTwTiming>(source) {}
  int nSeconds = 0;
};

// Hours, minutes and seconds, each at least two digits, joined by " : "
// (spaced) or ":". A negative count shows zero in every field.
std::wstring FormatElapsedText(long seconds, bool spaced);

class STimerWnd : public SWindow {
  DEF_SOBJECT(SWindow, L"timerWnd")
 public:
  static constexpr char kTimerId = 1;

  STimerWnd();

  // "space" (bool), "speed" (the timer period is speed / 4 ms) and
  // "autoStart" (start at the first WM_SHOWWINDOW); names in any case.
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading = FALSE) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  // Shows the elapsed seconds.
  void UpdateText();

  int GetSeconds() const { return m_nSeconds; }
  bool IsRunning() const { return m_bRunning != 0; }

 protected:
  int m_nSeconds = 0;
  int m_nSpeed = 1000;
  int m_bAutoStart = 1;
  int m_bRunning = 0;
  int m_bSpace = 1;
  // On the timers' clock (virtual in tests): when counting began, and the
  // whole seconds already counted, in ms.
  std::int64_t m_startMs = 0;
  std::int64_t m_countedMs = 0;
};

}  // namespace SOUI
