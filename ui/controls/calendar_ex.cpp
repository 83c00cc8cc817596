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
  if (n == 0 && month >= 1 && month <= 12)
    for (n = 31; n > 28 && !SCalendarCore::DateCheck(year, month, n); --n) {}
  return n;
}

}  // namespace

MySCalendarEx::MySCalendarEx() {
  eventSet_.addEvent(EVENTID(EventCalendarExChanged));
  colorBkgnd_ = RGBA(255, 255, 255, 255);
  for (STrText& label : week_) label.SetOwner(this);
  GetLocalTime(&today_);
  SetDate(today_.wYear, today_.wMonth, today_.wDay, -1, false);
}

HRESULT MySCalendarEx::SetColor(const SStringW& v, COLORREF* out) {
  COLORREF c;
  if (v.IsEmpty() || !attr::ParseColor(v, &c)) return E_INVALIDARG;
  *out = c;
  return S_OK;
}

void MySCalendarEx::SetEnglish(bool english) {
  english_ = english;
  // The labels follow the flag once they exist; the title does at every paint.
  if (created_) BuildWeekLabels();
  Invalidate();
}

void MySCalendarEx::BuildWeekLabels() {
  for (int i = 0; i < 7; ++i) week_[i].SetText(english_ ? kWeekEnglish[i] : kWeekChinese[i]);
}

BOOL MySCalendarEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == UM_SETLANGUAGE)
    for (STrText& label : week_) label.TranslateText();
  return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
}

int MySCalendarEx::OnCreate(void*) {
  created_ = true;
  BuildWeekLabels();
  return 0;
}

bool MySCalendarEx::SetDate(WORD year, WORD month, WORD day, int btnCode, bool notify) {
  int w = SCalendarCore::GetDayOfWeek(year, month, 1);
  if (w < 0) return false;
  int prevMonth = month == 1 ? 12 : month - 1;
  int prevYear = month == 1 ? year - 1 : year;
  int prevDays = prevMonth == 12 ? 31 : DaysOf(prevYear, prevMonth);
  int n = DaysOf(year, month);
  int cell = 0;
  for (; cell < w; ++cell) days_[cell] = Cell{static_cast<WORD>(prevDays - w + 1 + cell), -1};
  for (int d = 1; d <= n; ++d, ++cell) days_[cell] = Cell{static_cast<WORD>(d), 0};
  for (int d = 1; cell < kCells; ++d, ++cell) days_[cell] = Cell{static_cast<WORD>(d), 1};
  year_ = year;
  month_ = month;
  hover_ = -1;
  int sel = day - 1 + w;
  selected_ = sel >= 0 && sel < kCells ? sel : -1;
  Invalidate();
  if (notify) FireChanged(day, btnCode);
  return true;
}

void MySCalendarEx::FireChanged(WORD day, int btnCode) {
  EventCalendarExChanged evt(this);
  evt.iNewDay = day;
  evt.iNewMonth = month_;
  evt.iNewYear = year_;
  evt.nBtnType = btnCode;
  FireEvent(evt);
}

void MySCalendarEx::StepMonth(int step, int btnCode) {
  int month = month_ + step, year = year_;
  if (month < 1) month = 12, --year;
  if (month > 12) month = 1, ++year;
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
  rc.top += yearHeight_.toPixelSize(scale) + weekHeight_.toPixelSize(scale);
  rc.bottom -= todayHeight_.toPixelSize(scale);
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

CRect MySCalendarEx::GetCellRect(int cell) const {
  if (cell < 0 || cell >= kCells) return CRect();
  CRect grid = GetGridRect();
  int w = grid.Width() / 7, h = grid.Height() / 6;
  int left = grid.left + (cell % 7) * w, top = grid.top + (cell / 7) * h;
  return CRect(left, top, left + w, top + h);
}

int MySCalendarEx::HitTest(CPoint pt) const {
  int scale = GetScale();
  CRect content = GetContentRect();
  CRect grid = GetGridRect();
  if (pt.y < grid.top) {
    if (pt.y >= grid.top - weekHeight_.toPixelSize(scale)) return HIT_WEEK;
    int titleHeight = yearHeight_.toPixelSize(scale);
    if (pt.x - content.left < titleHeight) return HIT_PREV;
    if (content.right - pt.x < titleHeight) return HIT_NEXT;
    return HIT_TITLE;
  }
  if (pt.y >= grid.bottom) return todayRect_.PtInRect(pt) ? HIT_TODAY : HIT_FOOTER;
  int w = grid.Width() / 7, h = grid.Height() / 6;
  if (w <= 0 || h <= 0) return HIT_FOOTER;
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
  int titleHeight = yearHeight_.toPixelSize(scale);
  CRect title(content.left, content.top, content.right, content.top + titleHeight);
  if (ISkinObj* prev = GetSkinAtScale(prevSkin_)) {
    CSize sz = prev->GetSkinSize();
    int inset = (titleHeight - sz.cy) / 2;
    prev->DrawByIndex(rt, CRect(CPoint(title.left + inset, title.top + inset), sz),
                      std::min(hover_ == HIT_PREV ? 1 : 0, prev->GetStates() - 1));
  }
  if (ISkinObj* next = GetSkinAtScale(nextSkin_)) {
    CSize sz = next->GetSkinSize();
    int inset = (titleHeight - sz.cy) / 2;
    next->DrawByIndex(rt, CRect(CPoint(title.right - inset - sz.cx, title.top + inset), sz),
                      std::min(hover_ == HIT_NEXT ? 1 : 0, next->GetStates() - 1));
  }
  if (english_ && month_ >= 1 && month_ <= 12) std::swprintf(buf, 64, L"%ls %04d", kMonthEnglish[month_ - 1], year_);
  else std::swprintf(buf, 64, L"%04d年%d月", year_, month_);
  COLORREF normal = rt->GetTextColor();
  if (hover_ == HIT_TITLE) rt->SetTextColor(colorHoverText_);
  CRect titleText = title;
  rt->DrawText(buf, -1, &titleText, centred);
  rt->SetTextColor(normal);

  // Week-day labels.
  CRect week(content.left, title.bottom, content.right, title.bottom + weekHeight_.toPixelSize(scale));
  int colWidth = content.Width() / 7;
  for (int i = 0; i < 7; ++i) {
    CRect rc(week.left + i * colWidth, week.top, week.left + (i + 1) * colWidth, week.bottom);
    SStringW label = week_[i].GetText();
    rt->DrawText(label, -1, &rc, centred);
  }

  // Day cells.
  CRect grid = GetGridRect();
  ISkinObj* daySkin = GetSkinAtScale(daySkin_);
  for (int i = 0; i < kCells; ++i) {
    CRect rc = GetCellRect(i);
    if (days_[i].monthOffset != 0) rt->SetTextColor(colorOtherText_);
    if (days_[i].monthOffset == 0 && days_[i].day == today_.wDay && month_ == today_.wMonth && year_ == today_.wYear)
      rt->DrawRoundRect(rc, CPoint(1, 1));
    if (i == selected_) {
      if (colorSelBg_ != CR_INVALID) rt->FillSolidRoundRect(rc, CPoint(1, 1), colorSelBg_);
      if (colorSelText_ != CR_INVALID) rt->SetTextColor(colorSelText_);
    } else if (i == hover_ && colorHoverText_ != CR_INVALID) {
      rt->SetTextColor(colorHoverText_);
    }
    if (daySkin) daySkin->DrawByIndex(rt, rc, std::min(i == selected_ ? 2 : i == hover_ ? 1 : 0, daySkin->GetStates() - 1));
    std::swprintf(buf, 64, L"%d", days_[i].day);
    rt->DrawText(buf, -1, &rc, centred);
    rt->SetTextColor(normal);
  }

  // Footer: today.
  CRect footer(content.left, grid.bottom, content.right, content.bottom);
  // The translated text keeps the three numbers in this order.
  if (std::swprintf(buf, 64, tr(L"今天:%04d/%d/%d").c_str(), today_.wYear, today_.wMonth, today_.wDay) < 0)
    std::swprintf(buf, 64, L"%04d/%d/%d", today_.wYear, today_.wMonth, today_.wDay);
  if (hover_ == HIT_TODAY) rt->SetTextColor(colorHoverText_);
  SIZE sz{0, 0};
  rt->MeasureText(buf, -1, &sz);
  int left = footer.left + (footer.Width() - sz.cx) / 2;
  todayRect_ = CRect(left, footer.top, left + sz.cx, footer.bottom);
  if (!footer.IsRectEmpty()) {
    CRect rc = todayRect_;
    rt->DrawText(buf, -1, &rc, centred);
  }
  rt->SetTextColor(normal);
  AfterPaint(rt, painter);
}

// ---------------------------------------------------------------- mouse

void MySCalendarEx::OnMouseMove(UINT, CPoint pt) {
  hover_ = HitTest(pt);
  Invalidate();
}

void MySCalendarEx::OnMouseLeave() {
  SWindow::OnMouseLeave();
  hover_ = -1;
  Invalidate();
}

void MySCalendarEx::OnLButtonDown(UINT flags, CPoint pt) {
  SWindow::OnLButtonDown(flags, pt);
  int code = HitTest(pt);
  if (code >= 0 && code < kCells) {
    if (code != selected_) {
      selected_ = code;
      int month = month_ + days_[code].monthOffset, year = year_;
      if (month < 1) month = 12, --year;
      if (month > 12) month = 1, ++year;
      month_ = static_cast<WORD>(month);
      year_ = static_cast<WORD>(year);
      FireChanged(days_[code].day, code);
    }
    Invalidate();
  } else if (code == HIT_TODAY) {
    SetDate(today_.wYear, today_.wMonth, today_.wDay, HIT_TODAY, true);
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
    eventSet_.setMutedState(true);
    SWindow::OnLButtonUp(flags, pt);
    eventSet_.setMutedState(wasMuted);
    return;
  }
  bool pressed = (state_ & WndState_PushDown) != 0;
  SWindow::OnLButtonUp(flags, pt);
  // The kit fires the command only for elements with a name or an id; the
  // calendar is usually made without either.
  if (pressed && rect_.PtInRect(pt) && id_ == 0 && name_.IsEmpty()) FireCommand();
}

BOOL MySCalendarEx::OnMouseWheel(UINT, short delta, CPoint) {
  if (delta > 0) StepMonth(-1, HIT_PREV);
  else StepMonth(1, HIT_NEXT);
  return TRUE;
}

}  // namespace SOUI
