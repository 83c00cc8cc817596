/*
 * Shows a date, with or without the time, as fields that are edited one at a time, and opens a
 * calendar in a pop-up. m_value holds the date and time, m_field the selected field and m_acc the
 * number typed into it so far; whatever leaves or steps the field resets m_acc. One calendar is
 * made in CreateChildren, lent to each pop-up while it is open and taken back when it closes. A
 * choice in the calendar fires EventDateTimeChanged, while typing, stepping and SetTime only store
 * the value and repaint.
 */
#include "ui/controls/date_time_picker_ex.h"

#include <cwchar>

#include "platform/kit/render_target.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/scalendar_core.h"
#include "platform/kit/win_api.h"
#include "platform/kit/xml_util.h"
#include "platform/os/debug_output.h"
#include "platform/os/local_time.h"

namespace SOUI {

namespace {

int IntOrZero(const SStringW& v) {
  int n = 0;
  return attr::ParseInt(v, &n) ? n : 0;
}

int DpToPx(int dp, int scale) { return SLayoutSize{static_cast<float>(dp), LayoutUnit::dp}.toPixelSize(scale); }

// Days of a month; outside the kit's years the length its date check allows,
// so that a clamped day is never 0.
int DaysOf(int year, int month) {
  int n = SCalendarCore::GetDaysOfMonth(year, month);
  // Tries 31 downwards and stops at the first day the check accepts, or at 28 if it accepts none.
  // A month outside 1..12 still gives 0.
  if (n == 0 && month >= 1 && month <= 12)
    for (n = 31; n > 28 && !SCalendarCore::DateCheck(year, month, n); --n) {}
  return n;
}

// Cycles v by dir within lo..hi.
WORD Cycle(int v, int dir, int lo, int hi) {
  // Past either end the value jumps to the other: for months, 12 + 1 gives 1 and 1 - 1 gives 12. A
  // value that was already out of range also lands on an end.
  v += dir;
  if (v > hi) v = lo;
  if (v < lo) v = hi;
  return static_cast<WORD>(v);
}

}  // namespace

SDateTimePickerEx::SDateTimePickerEx() {
  // The picker shows the current local time until a value is set.
  GetLocalTime(&m_value);
  SetAttribute(L"margin", L"1", TRUE);
  SetAttribute(L"align", L"left", TRUE);
  SetAttribute(L"valign", L"middle", TRUE);
  ncSkinName_ = L"_skin.sys.border";
  focusable_ = TRUE;
  eventSet_.addEvent(EVENTID(EventDateTimeChanged));
}

SDateTimePickerEx::~SDateTimePickerEx() {
  // An open pop-up holds the calendar as a child, so it is closed first. The picker owns the
  // calendar, which has no parent while the pop-up is closed, and therefore destroys and deletes
  // it by hand.
  CloseUp();
  if (m_calendar) {
    m_calendar->SSendMessage(WM_DESTROY);
    delete m_calendar;
  }
}

// ---------------------------------------------------------------- attributes

HRESULT SDateTimePickerEx::OnAttrEnglish(const SStringW& v, BOOL) {
  // Kept for a calendar that does not exist yet; CreateChildren applies it then.
  m_english = attr::ParseBool(v);
  if (m_calendar) m_calendar->SetEnglish(m_english);
  return S_OK;
}

HRESULT SDateTimePickerEx::OnAttrTimeEnable(const SStringW& v, BOOL) {
  m_timeEnable = attr::ParseBool(v);
  return S_OK;
}

HRESULT SDateTimePickerEx::OnAttrDropWidth(const SStringW& v, BOOL) {
  // Kept in dp and converted in DropDown, so each opening uses the scale of that moment.
  m_dropWidth = IntOrZero(v);
  return S_OK;
}

BOOL SDateTimePickerEx::CreateChildren(pugi::xml_node node) {
  if (pugi::xml_node style = ChildNoCase(node, "dropdownStyle")) {
    // A deep copy, because the style is read again at each opening, when the node's own document
    // may be gone.
    m_dropStyle = std::make_unique<pugi::xml_document>();
    m_dropStyle->append_copy(style);
  }
  SApplication* app = SApplication::getSingletonPtr();
  SWindow* w = app ? app->GetObjectFactoryMgr().CreateWindowByName(MySCalendarEx::GetClassName()) : nullptr;
  // The cast gives null if the factory made another class; the object is then deleted below.
  m_calendar = w ? sobj_cast<MySCalendarEx>(w) : nullptr;
  if (!m_calendar) {
    delete w;
    OutputDebugStringW(L"dateTimePickerEx: the calendar cannot be created\n");
    return FALSE;
  }
  // The calendar is not inserted as a child here, so the container is handed to it directly.
  m_calendar->SetContainer(GetContainer());
  m_calendar->SetEnglish(m_english);
  // The calendar builds its week-day labels on its create message, which
  // its initialisation sends; without a style it is sent here.
  if (pugi::xml_node cal = ChildNoCase(node, "calstyle")) m_calendar->InitFromXml(cal);
  else m_calendar->SSendMessage(WM_CREATE);
  m_calendar->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
  m_calendar->SetOwner(this);
  m_calendar->SetVisible(FALSE, FALSE);
  // Subscribed once: the same calendar serves all later openings.
  m_calendar->GetEventSet()->subscribeEvent<EventCalendarExChanged>(
      Subscriber(&SDateTimePickerEx::OnCalendarChanged, this));
  m_calendar->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SDateTimePickerEx::OnCalendarCmd, this));
  return TRUE;
}

BOOL SDateTimePickerEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Without a parent the calendar is not reached by messages passed down a window tree, so
  // language and scale changes are forwarded to it here.
  if ((msg == UM_SETLANGUAGE || msg == UM_SETSCALE) && m_calendar && !m_calendar->GetParent())
    m_calendar->SSendMessage(msg, wParam, lParam);
  return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
}

// ---------------------------------------------------------------- value

void SDateTimePickerEx::SetTime(const SYSTEMTIME& time) {
  // Stored as given, without a date check or an event.
  m_value = time;
  Invalidate();
}

SStringW SDateTimePickerEx::GetWindowText(BOOL) const {
  // Six WORD values of at most five digits and five separators take 35 characters, which fits.
  wchar_t buf[64];
  if (m_timeEnable)
    std::swprintf(buf, 64, L"%04d-%02d-%02d %02d:%02d:%02d", m_value.wYear, m_value.wMonth, m_value.wDay, m_value.wHour,
                  m_value.wMinute, m_value.wSecond);
  else
    std::swprintf(buf, 64, L"%04d-%02d-%02d", m_value.wYear, m_value.wMonth, m_value.wDay);
  return SStringW(buf);
}

SStringW SDateTimePickerEx::GetFieldText(int field) const {
  WORD v = 0;
  switch (field) {
    case FIELD_YEAR: v = m_value.wYear; break;
    case FIELD_MONTH: v = m_value.wMonth; break;
    case FIELD_DAY: v = m_value.wDay; break;
    case FIELD_HOUR: v = m_value.wHour; break;
    case FIELD_MINUTE: v = m_value.wMinute; break;
    case FIELD_SECOND: v = m_value.wSecond; break;
    default: return SStringW();
  }
  const wchar_t* format;
  // Fields that are not selected are padded to full width: month 3 shows as "03".
  if (field != m_field) {
    format = field == FIELD_YEAR ? L"%04d" : L"%02d";
  } else if (field == FIELD_YEAR) {
    // The width follows the digits typed so far, so no zeros are added while typing: 2 and 0 show
    // as "20", not "0020".
    format = m_acc <= 9 ? L"%d" : m_acc <= 99 ? L"%02d" : m_acc <= 999 ? L"%03d" : L"%04d";
  } else {
    // After typing 3 the field shows "3"; once m_acc is back at 0 it shows "03".
    format = m_acc != 0 ? L"%d" : L"%02d";
  }
  wchar_t buf[16];
  std::swprintf(buf, 16, format, v);
  return SStringW(buf);
}

// ---------------------------------------------------------------- geometry

void SDateTimePickerEx::MeasureDigits() {
  // A positive width marks the sizes as known, so later calls cost nothing.
  if (m_digitWidth > 0) return;
  SAutoRefPtr<IRenderTarget> rt;
  rt.Attach(IRenderTarget::CreateForMeasure(GetScale()));
  rt->SelectFont(GetFont());
  SIZE five{0, 0}, dash{0, 0};
  // "5" stands for every digit, so fields keep their places whatever value they show.
  rt->MeasureText(L"5", 1, &five);
  rt->MeasureText(L"-", 1, &dash);
  m_digitWidth = five.cx;
  m_digitHeight = five.cy;
  m_sepWidth = dash.cx;
}

CRect SDateTimePickerEx::GetFieldTextRect() const {
  CRect rc = GetClientRect();
  rc.DeflateRect(GetPadding());
  // Centres a band one digit high, one pixel lower: in a height of 24 with digits of 16 it starts
  // 5 below the top. m_digitHeight must be known, so MeasureDigits has to run first.
  rc.top += (rc.Height() - m_digitHeight) / 2 + 1;
  rc.bottom = rc.top + m_digitHeight;
  return rc;
}

void SDateTimePickerEx::LayoutFields(CRect out[11]) {
  MeasureDigits();
  CRect text = GetFieldTextRect();
  int x = text.left;
  // Cuts the next piece off the row and moves x past it, so the order of the calls below is the
  // order on screen.
  auto take = [&](int width) {
    CRect r(x, text.top, x + width, text.bottom);
    x += width;
    return r;
  };
  const int w = m_digitWidth, s = m_sepWidth;
  // Entries 0 to 5 are the fields from year to second; entry 6 + i is the separator after field i.
  // With digits 8 wide and separators 5, the year spans 0..32, its dash 32..37 and the month
  // 37..53.
  out[0] = take(4 * w);
  out[6] = take(s);
  out[1] = take(2 * w);
  out[7] = take(s);
  out[2] = take(2 * w);
  if (m_timeEnable) {
    out[8] = take(s);
    out[3] = take(2 * w);
    out[9] = take(s);
    out[4] = take(2 * w);
    out[10] = take(s);
    out[5] = take(2 * w);
  } else {
    // Without the time these are empty, so callers never read unset rectangles.
    for (int i : {3, 4, 5, 8, 9, 10}) out[i] = CRect();
  }
}

CRect SDateTimePickerEx::GetFieldRect(int field) {
  // Keeps the index below within the array.
  if (field < FIELD_YEAR || field > FIELD_SECOND) return CRect();
  CRect rects[11];
  LayoutFields(rects);
  return rects[field - 1];
}

CRect SDateTimePickerEx::GetDropButtonRect() const {
  CRect rc = GetClientRect();
  // A square at the right edge, as wide as the control is high.
  return CRect(rc.right - rc.Height(), rc.top, rc.right, rc.bottom);
}

int SDateTimePickerEx::FieldFromX(int x) const {
  const int w = m_digitWidth, s = m_sepWidth;
  // Expects x from the left edge of the text. A separator counts with the field before it: with
  // digits 8 wide and separators 5, x = 35 on the first dash is still the year and 37 is the
  // month. These limits must match the widths in LayoutFields.
  if (x < 4 * w + s) return FIELD_YEAR;
  if (x < 6 * w + 2 * s) return FIELD_MONTH;
  if (m_timeEnable && x >= 8 * w + 3 * s) {
    if (x < 10 * w + 4 * s) return FIELD_HOUR;
    if (x < 12 * w + 5 * s) return FIELD_MINUTE;
    return FIELD_SECOND;
  }
  // Without the time, everything right of the month is the day.
  return FIELD_DAY;
}

// ---------------------------------------------------------------- painting

void SDateTimePickerEx::OnPaint(IRenderTarget* rt) {
  SPainter painter;
  BeforePaint(rt, painter);
  CRect rects[11];
  LayoutFields(rects);
  UINT format = GetTextFormat();
  COLORREF normal = rt->GetTextColor();
  for (int f = FIELD_YEAR; f <= (m_timeEnable ? FIELD_SECOND : FIELD_DAY); ++f) {
    CRect rc = rects[f - 1];
    SStringW text = GetFieldText(f);
    if (f == m_field) {
      rt->FillSolidRect(rc, m_colorSelBg);
      rt->SetTextColor(m_colorSelText);
    }
    rt->DrawText(text, -1, &rc, format);
    // Put back after each field, so the selected colour does not reach the next field or the
    // separators.
    rt->SetTextColor(normal);
  }
  // Entries 6 and 7 are the dashes and 9 and 10 the colons; entry 8, between date and time, stays
  // blank.
  for (int i = 6; i <= 7; ++i) {
    CRect rc = rects[i];
    rt->DrawText(L"-", 1, &rc, format);
  }
  if (m_timeEnable) {
    for (int i = 9; i <= 10; ++i) {
      CRect rc = rects[i];
      rt->DrawText(L":", 1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  AfterPaint(rt, painter);

  CRect square = GetDropButtonRect();
  if (m_btnState == 1) {
    if (ISkinObj* nc = GetSkinAtScale(ncSkinName_)) {
      // The hover border reaches one pixel beyond the button on each side.
      CRect grown = square;
      grown.InflateRect(1, 1);
      nc->DrawByIndex(rt, grown, std::min(1, nc->GetStates() - 1));
    }
  }
  if (ISkinObj* btn = GetSkinAtScale(m_btnSkin)) {
    CSize sz = btn->GetSkinSize();
    // The space above the picture is also used at its right: a picture 16 high in a square of 24
    // sits 4 from the top and the right edge.
    int margin = (square.Height() - sz.cy) / 2;
    CRect rc(CPoint(square.right - margin - sz.cx, square.top + margin), sz);
    // A skin with fewer pictures than button states shows its last one.
    btn->DrawByIndex(rt, rc, std::min(m_btnState, btn->GetStates() - 1));
  }
  if (IsFocused() && IsFocusable() && drawFocusRect_) DrawFocus(rt);
}

// ---------------------------------------------------------------- mouse

void SDateTimePickerEx::OnLButtonDown(UINT flags, CPoint pt) {
  SWindow::OnLButtonDown(flags, pt);
  if (m_dropDown) return;
  // A click ends the number being typed, even when it hits the same field again.
  m_acc = 0;
  if (GetDropButtonRect().PtInRect(pt)) {
    m_field = FIELD_NONE;
    Invalidate();
    // The pop-up takes the mouse from here on: the face keeps no capture.
    ReleaseCapture();
    ModifyState(0, WndState_PushDown, FALSE);
    if (!m_dropDown) DropDown();
    return;
  }
  // The hit test uses the digit sizes, which are not yet known if nothing has been laid out.
  MeasureDigits();
  int field = FieldFromX(pt.x - GetFieldTextRect().left);
  if (field != m_field) {
    m_field = field;
    Invalidate();
  }
}

void SDateTimePickerEx::OnMouseMove(UINT, CPoint pt) {
  // State 2 means the calendar is open; the button keeps that look until OnDestroyDropDown resets
  // it.
  if (m_btnState == 2) return;
  int state = GetDropButtonRect().PtInRect(pt) ? 1 : 0;
  if (state != m_btnState) {
    m_btnState = state;
    InvalidateRect(GetDropButtonRect());
  }
}

void SDateTimePickerEx::OnMouseLeave() {
  SWindow::OnMouseLeave();
  if (m_btnState == 1) {
    m_btnState = 0;
    InvalidateRect(GetDropButtonRect());
  }
}

BOOL SDateTimePickerEx::OnMouseWheel(UINT, short delta, CPoint) {
  // One step per message, however large the delta.
  Step(delta > 0 ? 1 : -1);
  return TRUE;
}

// ---------------------------------------------------------------- drop-down

void SDateTimePickerEx::DropDown() {
  int scale = GetScale();
  int width = DpToPx(m_dropWidth, scale);
  // Four fifths of the width: 250 pixels wide gives 200 high.
  int height = 4 * width / 5;
  SHostWnd* host = SHostWnd::FromHwnd(GetHostHwnd());
  CRect face = GetWindowRect();
  POINT tl{face.left, face.top}, br{face.right, face.bottom};
  // The face is in the host's client coordinates, while the pop-up is placed on the screen.
  if (host) {
    host->ClientToScreen(&tl);
    host->ClientToScreen(&br);
  }
  CRect monitor;
  MONITORINFO info;
  HMONITOR mon = MonitorFromWindow(GetHostHwnd(), MONITOR_DEFAULTTONULL);
  if (mon && GetMonitorInfoW(mon, &info)) monitor = info.rcMonitor;
  else monitor = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  CRect rc;
  // Opens above the face when there is no room below: with the face at 976..1000, a height of 200
  // and a monitor ending at 1080, it takes 776..976. The style's offsets are added after this
  // choice.
  if (br.y + height > monitor.bottom) rc = CRect(tl.x, tl.y - height, tl.x + width, tl.y);
  else rc = CRect(tl.x, br.y, tl.x + width, br.y + height);
  if (m_dropStyle) {
    pugi::xml_node style = m_dropStyle->document_element();
    rc.OffsetRect(DpToPx(IntOrZero(AttrW(style, "offset-x", L"0")), scale),
                  DpToPx(IntOrZero(AttrW(style, "offset-y", L"0")), scale));
  }
  m_dropDown = new SDropDownWnd_ComboBox(this);
  // Only a pop-up that failed to be created is deleted here; for one that opened,
  // OnDestroyDropDown just drops the pointer.
  if (!m_dropDown->Create(rc, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE)) {
    delete m_dropDown;
    m_dropDown = nullptr;
  }
}

void SDateTimePickerEx::CloseUp() {
  // Does nothing when no pop-up is open, so callers need not check.
  if (m_dropDown) m_dropDown->EndDropDown(2);
}

void SDateTimePickerEx::OnCreateDropDown(SDropDownWnd* dd) {
  if (m_dropStyle) {
    pugi::xml_node style = m_dropStyle->document_element();
    // Added to the stored copy only if the style names none, so the first opening writes it and
    // later ones find it there.
    if (!FindAttributeNoCase(style, "trCtx")) style.append_attribute("trCtx") = GetTrCtx().ToUtf8().c_str();
    dd->InitFromXml(style);
  } else {
    dd->GetRoot()->SetAttribute(L"trCtx", GetTrCtx(), TRUE);
  }
  // Set before the calendar is shown, so each opening starts from the current value.
  m_calendar->SetDate(m_value.wYear, m_value.wMonth, m_value.wDay, -1, false);
  dd->GetRoot()->InsertChild(m_calendar);
  dd->UpdateLayoutNow();
  m_calendar->SetVisible(TRUE, FALSE);
  m_calendar->SetFocus();
  m_btnState = 2;
  InvalidateRect(GetDropButtonRect());
}

void SDateTimePickerEx::OnDestroyDropDown(SDropDownWnd* dd) {
  // The calendar must leave the pop-up before that window goes, or it would be destroyed with it
  // while m_calendar still points to it.
  if (m_calendar && m_calendar->GetParent()) m_calendar->GetParent()->RemoveChild(m_calendar);
  if (m_calendar) {
    m_calendar->SetVisible(FALSE, FALSE);
    m_calendar->SetContainer(GetContainer());
  }
  m_btnState = 0;
  // Clears the pointer only for the pop-up it names, so the end of another one cannot wipe it.
  if (dd == m_dropDown) m_dropDown = nullptr;
  InvalidateRect(GetDropButtonRect());
}

bool SDateTimePickerEx::OnCalendarChanged(EventArgs* evt) {
  auto* e = static_cast<EventCalendarExChanged*>(evt);
  // Only the date is taken over; hour, minute and second keep their values and go out with the
  // event.
  m_value.wDay = e->iNewDay;
  m_value.wMonth = e->iNewMonth;
  m_value.wYear = e->iNewYear;
  Invalidate();
  EventDateTimeChanged changed(this);
  changed.newTime = m_value;
  FireEvent(changed);
  return true;
}

bool SDateTimePickerEx::OnCalendarCmd(EventArgs*) {
  // A new date alone leaves the pop-up open; the calendar's command closes it.
  CloseUp();
  return true;
}

void SDateTimePickerEx::OnKillFocus(SWND next) {
  SWindow::OnKillFocus(next);
  CloseUp();
  m_acc = 0;
  // Without a selected field the wheel has nothing to step until one is chosen again.
  if (m_field != FIELD_NONE) {
    m_field = FIELD_NONE;
    Invalidate();
  }
}

void SDateTimePickerEx::OnDestroy() {
  CloseUp();
  SWindow::OnDestroy();
}

// ---------------------------------------------------------------- keys

void SDateTimePickerEx::OnKeyDown(UINT ch, UINT, UINT) {
  // Escape and Return close the open calendar and nothing else.
  if (m_dropDown && (ch == VK_ESCAPE || ch == VK_RETURN)) {
    CloseUp();
    return;
  }
  int before = m_field;
  switch (ch) {
    // Left stops at "none" (-1); no field lies further left.
    case VK_LEFT:
      if (m_field != FIELD_YEAR && m_field > -1) --m_field;
      break;
    case VK_RIGHT:
      if (m_field != FIELD_SECOND) ++m_field;
      break;
    case VK_UP: Step(1); return;
    case VK_DOWN: Step(-1); return;
    default: SetMsgHandled(FALSE); return;  // Escape and Enter are the window's
  }
  if (m_field != before) {
    // The typed digits belong to the field just left and must not run on into the new one.
    m_acc = 0;
    Invalidate();
  }
}

void SDateTimePickerEx::Step(int dir) {
  SYSTEMTIME& t = m_value;
  switch (m_field) {
    case FIELD_YEAR: t.wYear = static_cast<WORD>(t.wYear + dir); break;
    case FIELD_MONTH: t.wMonth = Cycle(t.wMonth, dir, 1, 12); break;
    // At least 1, so the range stays valid even when the month has no known length.
    case FIELD_DAY: t.wDay = Cycle(t.wDay, dir, 1, std::max(1, DaysOf(t.wYear, t.wMonth))); break;
    case FIELD_HOUR: t.wHour = Cycle(t.wHour, dir, 0, 23); break;
    case FIELD_MINUTE: t.wMinute = Cycle(t.wMinute, dir, 0, 59); break;
    case FIELD_SECOND: t.wSecond = Cycle(t.wSecond, dir, 0, 59); break;
    default: break;
  }
  // A new month or year may be too short for the day: 31 March stepped up becomes 30 April, and 29
  // February 2024 becomes 28 February 2025.
  if (!SCalendarCore::DateCheck(t.wYear, t.wMonth, t.wDay)) t.wDay = static_cast<WORD>(DaysOf(t.wYear, t.wMonth));
  // The next digit starts a new number instead of extending the stepped value.
  m_acc = 0;
  Invalidate();
}

bool SDateTimePickerEx::SetMonthFromAcc() {
  // A leading 0 is not a month yet: the stored month stays and the next digit completes it, so 0
  // then 3 gives 3.
  if (m_acc == 0) return false;
  // The day is fitted to the new month before that is stored: on day 31, typing 4 gives 30 April.
  if (!SCalendarCore::DateCheck(m_value.wYear, m_acc, m_value.wDay))
    m_value.wDay = static_cast<WORD>(DaysOf(m_value.wYear, m_acc));
  m_value.wMonth = m_acc;
  return true;
}

void SDateTimePickerEx::OnChar(UINT ch, UINT, UINT) {
  // Characters below the digits are passed on, while those above '9' are dropped as handled.
  if (ch < L'0') {
    SetMsgHandled(FALSE);
    return;
  }
  if (ch > L'9' || m_field <= FIELD_NONE) return;
  TypeDigit(static_cast<WORD>(ch - L'0'));
}

void SDateTimePickerEx::TypeDigit(WORD digit) {
  // Appends the digit: 1 then 2 gives 12. Where the result is too large for the field, the cases
  // below start again from the new digit alone.
  m_acc = static_cast<WORD>(m_acc * 10 + digit);
  SYSTEMTIME& t = m_value;
  switch (m_field) {
    case FIELD_YEAR: t.wYear = m_acc; break;
    case FIELD_MONTH:
      // 1 then 5 would be 15, so the month becomes 5. 2 then 0 restarts at 0, which
      // SetMonthFromAcc refuses, so month 2 stays.
      if (m_acc > 12) m_acc = digit;
      if (!SetMonthFromAcc()) return;
      break;
    case FIELD_DAY:
      if (m_acc == 0) return;
      // The limit depends on the month and year: 2 then 9 gives 29 in February 2024, but 9 in
      // February 2023.
      if (SCalendarCore::DateCheck(t.wYear, t.wMonth, m_acc)) {
        t.wDay = m_acc;
      } else {
        m_acc = digit;
        // 4 then 0 makes 40 and restarts at 0, which is no day, so day 4 stays.
        if (digit == 0) return;
        t.wDay = digit;
      }
      break;
    case FIELD_HOUR:
      // 2 then 5 gives 5. Unlike month and day, 0 is a valid value here and is stored at once.
      if (m_acc > 23) m_acc = digit;
      t.wHour = m_acc;
      break;
    case FIELD_MINUTE:
    case FIELD_SECOND:
      if (m_acc > 59) m_acc = digit;
      (m_field == FIELD_MINUTE ? t.wMinute : t.wSecond) = m_acc;
      break;
    default: return;
  }
  Invalidate();
}

}  // namespace SOUI
