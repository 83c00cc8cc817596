#pragma once
// "calendarex2": a month calendar: a title row with the month buttons, a row
// of week-day labels, 6 x 7 day cells (Sunday first) and a footer with
// today's date. A click on a day, on today or on a month button, and the
// wheel, change the shown date and fire EventCalendarExChanged; a click
// released on a day also fires EventCmd. The date-time picker shows one in
// its drop-down.
#include "platform/kit/strtext.h"
#include "platform/kit/swindow.h"
#include "platform/os/win_types.h"

namespace SOUI {

class MySCalendarEx : public SWindow {
  DEF_SOBJECT(SWindow, L"calendarex2")
 public:
  // Hit codes of HitTest (also the hover code); 0..41 are the day cells.
  enum : int {
    HIT_TODAY = 42, HIT_FOOTER = 43, HIT_WEEK = -1, HIT_PREV = -10, HIT_NEXT = -11, HIT_TITLE = -12,
  };
  static constexpr int kCells = 42;

  MySCalendarEx();

  // Shows year/month with day selected; the event (with btnCode) when
  // notify. False, and nothing changed, for a month outside 1..12 or a year
  // outside the calendar's range.
  bool SetDate(WORD year, WORD month, WORD day, int btnCode, bool notify);

  void SetEnglish(bool english);
  bool IsEnglish() const { return m_english; }
  WORD GetShownYear() const { return m_year; }
  WORD GetShownMonth() const { return m_month; }
  int GetSelectedCell() const { return m_selected; }
  int GetHoverCode() const { return m_hover; }
  WORD GetCellDay(int cell) const { return cell >= 0 && cell < kCells ? m_days[cell].day : 0; }
  int GetCellMonthOffset(int cell) const { return cell >= 0 && cell < kCells ? m_days[cell].monthOffset : 0; }
  SStringW GetWeekLabel(int i) const { return i >= 0 && i < 7 ? m_week[i].GetText() : SStringW(); }
  const SYSTEMTIME& GetToday() const { return m_today; }

  // Geometry (host coordinates) of the current size.
  CRect GetContentRect() const;
  CRect GetGridRect() const;
  CRect GetCellRect(int cell) const;
  // The today text as of the last paint.
  CRect GetTodayRect() const { return m_todayRect; }
  int HitTest(CPoint pt) const;
  // The week-day labels follow a language change.
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  SOUI_ATTRS_BEGIN()
    ATTR_LAYOUTSIZE(L"yearHeight", m_yearHeight, TRUE)
    ATTR_LAYOUTSIZE(L"weekHeight", m_weekHeight, TRUE)
    ATTR_LAYOUTSIZE(L"todayHeight", m_todayHeight, TRUE)
    ATTR_CUSTOM(L"colorOtherText", OnAttrColorOtherText)
    ATTR_CUSTOM(L"colorSelText", OnAttrColorSelText)
    ATTR_CUSTOM(L"colorSelBg", OnAttrColorSelBg)
    ATTR_CUSTOM(L"colorHoverText", OnAttrColorHoverText)
    ATTR_STRINGW(L"prevSkin", m_prevSkin, TRUE)
    ATTR_STRINGW(L"nextSkin", m_nextSkin, TRUE)
    ATTR_STRINGW(L"daySkin", m_daySkin, TRUE)
  SOUI_ATTRS_END()

 protected:
  struct Cell {
    WORD day = 0;
    short monthOffset = 0;  // -1 the month before, 0 the shown month, +1 the month after
  };

  HRESULT OnAttrColorOtherText(const SStringW& v, BOOL) { return SetColor(v, &m_colorOtherText); }
  HRESULT OnAttrColorSelText(const SStringW& v, BOOL) { return SetColor(v, &m_colorSelText); }
  HRESULT OnAttrColorSelBg(const SStringW& v, BOOL) { return SetColor(v, &m_colorSelBg); }
  HRESULT OnAttrColorHoverText(const SStringW& v, BOOL) { return SetColor(v, &m_colorHoverText); }
  HRESULT SetColor(const SStringW& v, COLORREF* out);
  void BuildWeekLabels();
  void FireChanged(WORD day, int btnCode);
  // Shows the month before (step -1) or after (+1) with day 1 selected.
  void StepMonth(int step, int btnCode);

  int OnCreate(void* cs) override;
  void OnPaint(IRenderTarget* rt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;

  bool m_english = false;
  bool m_created = false;
  SLayoutSize m_yearHeight{30.f, LayoutUnit::dp};
  SLayoutSize m_weekHeight{20.f, LayoutUnit::dp};
  SLayoutSize m_todayHeight{20.f, LayoutUnit::dp};
  COLORREF m_colorSelText = RGBA(255, 255, 255, 255);
  COLORREF m_colorOtherText = RGBA(160, 160, 160, 255);
  COLORREF m_colorSelBg = RGBA(0, 122, 204, 255);
  COLORREF m_colorHoverText = RGBA(0, 122, 204, 255);
  SStringW m_prevSkin = L"_skin.sys.btn.prev";
  SStringW m_nextSkin = L"_skin.sys.btn.next";
  SStringW m_daySkin;
  STrText m_week[7];
  Cell m_days[kCells];
  WORD m_year = 0;
  WORD m_month = 0;
  int m_selected = -1;
  int m_hover = -1;
  SYSTEMTIME m_today;
  CRect m_todayRect;
};

}  // namespace SOUI
