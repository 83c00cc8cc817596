/*
 * Draws a month as six rows of seven days and turns clicks and wheel turns into date events.
 * SetDate fills the cell array with the month and the neighbouring days around it; painting and
 * the mouse handlers read that array by cell index. HitTest codes serve both as the hover state
 * and as the button code sent with an event. The geometry is worked out anew from the client
 * rectangle and the scale at each use, except the today rectangle, which OnPaint measures and
 * HitTest reads.
 */
#include "ui/controls/calendar_ex.h"

#include <algorithm>
#include <cwchar>

#include "platform/kit/scalendar_core.h"
#include "platform/os/local_time.h"

namespace SOUI {

namespace {

const wchar_t* const kWeekEnglish[7] = {L"Su", L"Mo", L"Tu", L"We", L"Th", L"Fr", L"Sa"};
const wchar_t* const kWeekChinese[7] = {L"日", L"一", L"二", L"三", L"四", L"五", L"六"};
const wchar_t* const kMonthEnglish[12] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                          L"July",    L"August",   L"September", L"October", L"November", L"December"};

// Days of a month; a month the kit's range does not cover still gets the
// length its date check allows, so that no date ends up on day 0.
int DaysOf(int year, int month) {
  int n = SCalendarCore::GetDaysOfMonth(year, month);
  // For a February that the core answers with 0 and whose 29th DateCheck refuses, n falls from 31
  // to 28 and stops there without a check. A month outside 1 to 12 keeps the 0.
  if (n == 0 && month >= 1 && month <= 12)
    for (n = 31; n > 28 && !SCalendarCore::DateCheck(year, month, n); --n) {}
  return n;
}

}  // namespace

MySCalendarEx::MySCalendarEx() {
  eventSet_.addEvent(EVENTID(EventCalendarExChanged));
  colorBkgnd_ = RGBA(255, 255, 255, 255);
  for (STrText& label : m_week) label.SetOwner(this);
  GetLocalTime(&m_today);
  // Starts on today without an event, as `notify` is false and the button code therefore goes
  // unused.
  SetDate(m_today.wYear, m_today.wMonth, m_today.wDay, -1, false);
}

HRESULT MySCalendarEx::SetColor(const SStringW& v, COLORREF* out) {
  COLORREF c;
  // Parsed into a local first, so a bad or empty value leaves the colour as it was.
  if (v.IsEmpty() || !attr::ParseColor(v, &c)) return E_INVALIDARG;
  *out = c;
  return S_OK;
}

void MySCalendarEx::SetEnglish(bool english) {
  m_english = english;
  // The labels follow the flag once they exist; the title does at every paint.
  if (m_created) BuildWeekLabels();
  Invalidate();
}

void MySCalendarEx::BuildWeekLabels() {
  for (int i = 0; i < 7; ++i) m_week[i].SetText(m_english ? kWeekEnglish[i] : kWeekChinese[i]);
}

// The week labels are not child windows, so they are translated here; the message still goes on to
// the base class. The footer needs nothing, as it is translated at each paint.
BOOL MySCalendarEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == UM_SETLANGUAGE)
    for (STrText& label : m_week) label.TranslateText();
  return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
}

// Until this runs SetEnglish only stores its flag, and the labels are then built once from its
// latest value.
int MySCalendarEx::OnCreate(void*) {
  m_created = true;
  BuildWeekLabels();
  return 0;
}

// Returns false and changes nothing if the core cannot place the month. Otherwise it rebuilds all
// cells, drops the hover and selects `day`; the event comes last, so a handler already sees the
// new month.
bool MySCalendarEx::SetDate(WORD year, WORD month, WORD day, int btnCode, bool notify) {
  int w = SCalendarCore::GetDayOfWeek(year, month, 1);
  if (w < 0) return false;
  int prevMonth = month == 1 ? 12 : month - 1;
  int prevYear = month == 1 ? year - 1 : year;
  // December needs no lookup, which also spares asking for the year before when the month is
  // January.
  int prevDays = prevMonth == 12 ? 31 : DaysOf(prevYear, prevMonth);
  int n = DaysOf(year, month);
  int cell = 0;
  // With the 1st on column 3 and 31 days in the month before, cells 0 to 2 get 29, 30 and 31. A
  // month of 30 days then fills cells 3 to 32, and the next month's days start again from 1 at
  // cell 33.
  for (; cell < w; ++cell) m_days[cell] = Cell{static_cast<WORD>(prevDays - w + 1 + cell), -1};
  for (int d = 1; d <= n; ++d, ++cell) m_days[cell] = Cell{static_cast<WORD>(d), 0};
  for (int d = 1; cell < kCells; ++d, ++cell) m_days[cell] = Cell{static_cast<WORD>(d), 1};
  m_year = year;
  m_month = month;
  m_hover = -1;
  // With the 1st on column 3, day 15 lands on cell 17.
  int sel = day - 1 + w;
  m_selected = sel >= 0 && sel < kCells ? sel : -1;
  Invalidate();
  if (notify) FireChanged(day, btnCode);
  return true;
}

// Takes month and year from the members, so they have to be set before the call.
void MySCalendarEx::FireChanged(WORD day, int btnCode) {
  EventCalendarExChanged evt(this);
  evt.iNewDay = day;
  evt.iNewMonth = m_month;
  evt.iNewYear = m_year;
  evt.nBtnType = btnCode;
  FireEvent(evt);
}

// Wraps once over the year's end, which is enough for the steps of one month used here: December
// plus 1 becomes month 13, then January of the next year. The new month opens with its 1st
// selected.
void MySCalendarEx::StepMonth(int step, int btnCode) {
  int month = m_month + step, year = m_year;
  if (month < 1) month = 12, --year;
  if (month > 12) month = 1, ++year;
  // Checked before the cast, because a year outside the WORD range would wrap round to a different
  // one.
  if (year < 0 || year > 0xFFFF) return;
  SetDate(static_cast<WORD>(year), static_cast<WORD>(month), 1, btnCode, true);
}

// ---------------------------------------------------------------- geometry

CRect MySCalendarEx::GetContentRect() const {
  CRect rc = GetClientRect();
  rc.DeflateRect(GetPadding());
  return rc;
}

CRect MySCalendarEx::GetGridRect() const {
  int scale = GetScale();
  CRect rc = GetContentRect();
  rc.top += m_yearHeight.toPixelSize(scale) + m_weekHeight.toPixelSize(scale);
  rc.bottom -= m_todayHeight.toPixelSize(scale);
  // A control too small for its title, labels and footer gets an empty grid instead of one with a
  // negative height.
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

CRect MySCalendarEx::GetCellRect(int cell) const {
  if (cell < 0 || cell >= kCells) return CRect();
  CRect grid = GetGridRect();
  // Whole pixels only: a grid 100 wide gives columns of 14 and leaves 2 pixels free at the right
  // edge.
  int w = grid.Width() / 7, h = grid.Height() / 6;
  int left = grid.left + (cell % 7) * w, top = grid.top + (cell / 7) * h;
  return CRect(left, top, left + w, top + h);
}

int MySCalendarEx::HitTest(CPoint pt) const {
  int scale = GetScale();
  CRect content = GetContentRect();
  CRect grid = GetGridRect();
  if (pt.y < grid.top) {
    if (pt.y >= grid.top - m_weekHeight.toPixelSize(scale)) return HIT_WEEK;
    int titleHeight = m_yearHeight.toPixelSize(scale);
    // The month buttons answer in squares as wide as the title row is high, whatever the size of
    // their skins.
    if (pt.x - content.left < titleHeight) return HIT_PREV;
    if (content.right - pt.x < titleHeight) return HIT_NEXT;
    return HIT_TITLE;
  }
  if (pt.y >= grid.bottom) return m_todayRect.PtInRect(pt) ? HIT_TODAY : HIT_FOOTER;
  int w = grid.Width() / 7, h = grid.Height() / 6;
  // Keeps the divisions below from dividing by zero when the grid is smaller than its columns or
  // rows.
  if (w <= 0 || h <= 0) return HIT_FOOTER;
  // The leftover pixels belong to the last column: in a grid 100 wide, x offset 99 gives 99 / 14 =
  // 7, clamped to 6.
  int col = std::clamp<int>((pt.x - grid.left) / w, 0, 6);
  int row = std::clamp<int>((pt.y - grid.top) / h, 0, 5);
  return row * 7 + col;
}

// ---------------------------------------------------------------- painting

void MySCalendarEx::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  int scale = GetScale();
  CRect content = GetContentRect();
  const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  wchar_t buf[64];

  // Title row: the month buttons and the month.
  int titleHeight = m_yearHeight.toPixelSize(scale);
  CRect title(content.left, content.top, content.right, content.top + titleHeight);
  if (ISkinObj* prev = GetSkinAtScale(m_prevSkin)) {
    CSize sz = prev->GetSkinSize();
    // Centres the skin in the row's height and uses the same distance from the side: a 20 pixel
    // skin in a row of 30 gets 5.
    int inset = (titleHeight - sz.cy) / 2;
    prev->DrawByIndex(rt, CRect(CPoint(title.left + inset, title.top + inset), sz),
                      std::min(m_hover == HIT_PREV ? 1 : 0, prev->GetStates() - 1));
  }
  if (ISkinObj* next = GetSkinAtScale(m_nextSkin)) {
    CSize sz = next->GetSkinSize();
    int inset = (titleHeight - sz.cy) / 2;
    next->DrawByIndex(rt, CRect(CPoint(title.right - inset - sz.cx, title.top + inset), sz),
                      std::min(m_hover == HIT_NEXT ? 1 : 0, next->GetStates() - 1));
  }
  if (m_english && m_month >= 1 && m_month <= 12)
    std::swprintf(buf, 64, L"%ls %04d", kMonthEnglish[m_month - 1], m_year);
  else std::swprintf(buf, 64, L"%04d年%d月", m_year, m_month);
  // Kept so that each part below can change the colour and put it back for the next one.
  COLORREF normal = rt->GetTextColor();
  if (m_hover == HIT_TITLE) rt->SetTextColor(m_colorHoverText);
  CRect titleText = title;
  rt->DrawText(buf, -1, &titleText, centred);
  rt->SetTextColor(normal);

  // Week-day labels.
  CRect week(content.left, title.bottom, content.right, title.bottom + m_weekHeight.toPixelSize(scale));
  int colWidth = content.Width() / 7;
  for (int i = 0; i < 7; ++i) {
    CRect rc(week.left + i * colWidth, week.top, week.left + (i + 1) * colWidth, week.bottom);
    SStringW label = m_week[i].GetText();
    rt->DrawText(label, -1, &rc, centred);
  }

  // Day cells.
  CRect grid = GetGridRect();
  ISkinObj* daySkin = GetSkinAtScale(m_daySkin);
  for (int i = 0; i < kCells; ++i) {
    CRect rc = GetCellRect(i);
    if (m_days[i].monthOffset != 0) rt->SetTextColor(m_colorOtherText);
    if (m_days[i].monthOffset == 0 && m_days[i].day == m_today.wDay && m_month == m_today.wMonth && m_year == m_today.wYear)
      rt->DrawRoundRect(rc, CPoint(1, 1));
    // Selection wins over hover, and either replaces the paler colour of a neighbouring month's
    // day; a colour left at CR_INVALID changes nothing.
    if (i == m_selected) {
      if (m_colorSelBg != CR_INVALID) rt->FillSolidRoundRect(rc, CPoint(1, 1), m_colorSelBg);
      if (m_colorSelText != CR_INVALID) rt->SetTextColor(m_colorSelText);
    } else if (i == m_hover && m_colorHoverText != CR_INVALID) {
      rt->SetTextColor(m_colorHoverText);
    }
    // State 2 is selected, 1 hovered, 0 normal, limited to the states the skin has.
    if (daySkin) daySkin->DrawByIndex(rt, rc, std::min(i == m_selected ? 2 : i == m_hover ? 1 : 0, daySkin->GetStates() - 1));
    std::swprintf(buf, 64, L"%d", m_days[i].day);
    rt->DrawText(buf, -1, &rc, centred);
    rt->SetTextColor(normal);
  }

  // Footer: today.
  CRect footer(content.left, grid.bottom, content.right, content.bottom);
  // The translated text keeps the three numbers in this order.
  if (std::swprintf(buf, 64, tr(L"今天:%04d/%d/%d").c_str(), m_today.wYear, m_today.wMonth, m_today.wDay) < 0)
    std::swprintf(buf, 64, L"%04d/%d/%d", m_today.wYear, m_today.wMonth, m_today.wDay);
  if (m_hover == HIT_TODAY) rt->SetTextColor(m_colorHoverText);
  SIZE sz{0, 0};
  rt->MeasureText(buf, -1, &sz);
  int left = footer.left + (footer.Width() - sz.cx) / 2;
  // Only as wide as the text, so that a click beside it in the footer does not jump to today.
  m_todayRect = CRect(left, footer.top, left + sz.cx, footer.bottom);
  if (!footer.IsRectEmpty()) {
    CRect rc = m_todayRect;
    rt->DrawText(buf, -1, &rc, centred);
  }
  rt->SetTextColor(normal);
  AfterPaint(rt, painter);
}

// ---------------------------------------------------------------- mouse

void MySCalendarEx::OnMouseMove(UINT, CPoint pt) {
  // One field holds a cell index or an area code, so a single repaint moves the highlight between
  // days, title and footer.
  m_hover = HitTest(pt);
  Invalidate();
}

void MySCalendarEx::OnMouseLeave() {
  SWindow::OnMouseLeave();
  m_hover = -1;
  Invalidate();
}

void MySCalendarEx::OnLButtonDown(UINT flags, CPoint pt) {
  SWindow::OnLButtonDown(flags, pt);
  int code = HitTest(pt);
  if (code >= 0 && code < kCells) {
    // Pressing the day that is already selected sends no second event.
    if (code != m_selected) {
      m_selected = code;
      int month = m_month + m_days[code].monthOffset, year = m_year;
      if (month < 1) month = 12, --year;
      if (month > 12) month = 1, ++year;
      m_month = static_cast<WORD>(month);
      m_year = static_cast<WORD>(year);
      FireChanged(m_days[code].day, code);
    }
    Invalidate();
  } else if (code == HIT_TODAY) {
    SetDate(m_today.wYear, m_today.wMonth, m_today.wDay, HIT_TODAY, true);
  } else if (code == HIT_PREV) {
    StepMonth(-1, HIT_PREV);
  } else if (code == HIT_NEXT) {
    StepMonth(1, HIT_NEXT);
  }
}

void MySCalendarEx::OnLButtonUp(UINT flags, CPoint pt) {
  int code = HitTest(pt);
  if (code < 0 || code >= kCells) {
    // Only a release on a day is a command.
    bool wasMuted = eventSet_.isMuted();
    // The base class still gets the release, but with events muted; the earlier state is put back,
    // since the caller may have muted them already.
    eventSet_.setMutedState(true);
    SWindow::OnLButtonUp(flags, pt);
    eventSet_.setMutedState(wasMuted);
    return;
  }
  // Read before the base class handles the release, which clears the pushed state.
  bool pressed = (state_ & WndState_PushDown) != 0;
  SWindow::OnLButtonUp(flags, pt);
  // The kit fires the command only for elements with a name or an id; the
  // calendar is usually made without either.
  if (pressed && rect_.PtInRect(pt) && id_ == 0 && name_.IsEmpty()) FireCommand();
}

// Turning the wheel forward goes back a month, with the same codes as the title's buttons, so a
// handler cannot tell the two apart.
BOOL MySCalendarEx::OnMouseWheel(UINT, short delta, CPoint) {
  if (delta > 0) StepMonth(-1, HIT_PREV);
  else StepMonth(1, HIT_NEXT);
  return TRUE;
}

}  // namespace SOUI
