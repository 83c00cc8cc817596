/*
 * Counts seconds by the clock and not by the number of timer ticks, so a late tick loses no time.
 * With auto start set, the first WM_SHOWWINDOW sets the timer and notes the start time. Each
 * WM_TIMER then compares the clock with what has been counted, and changes the text and fires the
 * timing event only when the count advances. WM_DESTROY stops a running timer and fires the stop
 * event.
 */
#include "ui/controls/timer_wnd.h"

#include <cwchar>

#include "platform/os/window_timers.h"

namespace SOUI {

namespace {

// Decimal or "0x" hexadecimal; anything else gives 0.
int ParseIntOrZero(const SStringW& value) {
  std::wstring text(value.c_str());
  if (text.empty()) return 0;
  wchar_t* end = nullptr;
  long v = 0;
  if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
    v = std::wcstol(text.c_str() + 2, &end, 16);
  else
    v = std::wcstol(text.c_str(), &end, 10);
  // Trailing characters reject the whole value: "12px" gives 0, not 12.
  if (!end || end == text.c_str() || *end != L'\0') return 0;
  return static_cast<int>(v);
}

}  // namespace

std::wstring FormatElapsedText(long seconds, bool spaced) {
  long h = 0, m = 0, s = 0;
  if (seconds > 0) {
    h = seconds / 3600;
    // Minutes past the hour: 3725 seconds are 62 minutes, so 2 here, beside 1 hour and 5 seconds.
    m = seconds / 60 % 60;
    s = seconds % 60;
  }
  wchar_t buf[64];
  const wchar_t* sep = spaced ? L" : " : L":";
  // The tens of hours may take more than one digit: 100 hours print as 10 and 0, which reads
  // "100".
  std::swprintf(buf, sizeof(buf) / sizeof(buf[0]), L"%ld%ld%ls%ld%ld%ls%ld%ld", h / 10, h % 10, sep, m / 10, m % 10,
                sep, s / 10, s % 10);
  return buf;
}

STimerWnd::STimerWnd() {
  GetEventSet()->addEvent(EventTwTiming::EventID, EventTwTiming::GetClassName());
  GetEventSet()->addEvent(EventAnimateStart::EventID, EventAnimateStart::GetClassName());
  GetEventSet()->addEvent(EventAnimateStop::EventID, EventAnimateStop::GetClassName());
}

HRESULT STimerWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"space") == 0) {
    m_bSpace = !(value.CompareNoCase(L"0") == 0 || value.CompareNoCase(L"false") == 0);
    return S_FALSE;
  }
  if (name.CompareNoCase(L"speed") == 0) {
    m_nSpeed = ParseIntOrZero(value);
    return S_FALSE;
  }
  if (name.CompareNoCase(L"autoStart") == 0) {
    m_bAutoStart = ParseIntOrZero(value);
    return S_FALSE;
  }
  return SWindow::SetAttribute(name, value, loading);
}

void STimerWnd::UpdateText() { SetWindowText(FormatElapsedText(m_nSeconds, m_bSpace != 0).c_str()); }

BOOL STimerWnd::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_SHOWWINDOW:
      SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
      UpdateText();
      if (m_bAutoStart) {
        // Cleared so that a later WM_SHOWWINDOW does not start the count again.
        m_bAutoStart = 0;
        if (!m_bRunning) {
          // A period below 1 ms would spin; the kit's timers take at least 1.
          SetTimer(kTimerId, static_cast<UINT>(m_nSpeed / 4 > 0 ? m_nSpeed / 4 : 1));
          m_bRunning = 1;
          EventAnimateStart start(this);
          FireEvent(start);
          m_startMs = TimerClockNowMs();
          m_countedMs = 0;
          m_nSeconds = 0;
        }
      }
      result = 0;
      return TRUE;
    case WM_TIMER:
      if (static_cast<char>(wParam) == kTimerId && m_bRunning) {
        const std::int64_t elapsed = TimerClockNowMs() - m_startMs - m_countedMs;
        if (elapsed > 1000) {
          m_nSeconds += static_cast<int>(elapsed / 1000);
          // Only whole seconds are booked and the rest carries over: an elapsed 2300 ms adds 2
          // seconds and 2000 ms here, leaving 300 ms for the next tick.
          m_countedMs += elapsed / 1000 * 1000;
          UpdateText();
          EventTwTiming evt(this);
          evt.nSeconds = m_nSeconds;
          FireEvent(evt);
        }
      }
      result = 0;
      return TRUE;
    case WM_DESTROY:
      if (m_bRunning) {
        KillTimer(kTimerId);
        m_bRunning = 0;
        EventAnimateStop stop(this);
        FireEvent(stop);
      }
      return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
    default:
      return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
  }
}

}  // namespace SOUI
