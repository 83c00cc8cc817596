#pragma once
// "dateTimePickerEx": a one-line date (and time of day) shown as six numeric
// fields, edited field by field with the mouse, the arrow keys, the wheel and
// digits; the drop button at its right end opens a month calendar
// ("calendarex2") in a drop-down, where a click on a day sets the date.
//
//   <dateTimePickerEx name="dtp_start" timeEnable="1" dropWidth="220">
//     <dropdownStyle offset-y="2"/>
//     <calstyle todayHeight="0"/>
//   </dateTimePickerEx>
//
// Only a change made in the calendar fires EventDateTimeChanged; owners
// read edits made on the face with GetTime.
#include <memory>

#include <pugixml.hpp>

#include "platform/kit/sdropdown_wnd.h"
#include "platform/kit/swindow.h"
#include "platform/os/win_types.h"
#include "ui/controls/calendar_ex.h"

namespace SOUI {

class SDateTimePickerEx : public SWindow, public ISDropDownOwner {
  DEF_SOBJECT(SWindow, L"dateTimePickerEx")
 public:
  // The fields: 0 none, 1 year ... 6 second (-1 none after Left from none).
  enum : int { FIELD_NONE = 0, FIELD_YEAR, FIELD_MONTH, FIELD_DAY, FIELD_HOUR, FIELD_MINUTE, FIELD_SECOND };

  SDateTimePickerEx();
  ~SDateTimePickerEx() override;

  // Sets the whole value (no event).
  void SetTime(const SYSTEMTIME& time);
  SYSTEMTIME GetTime() const { return m_value; }

  // "yyyy-mm-dd", with " hh:mm:ss" when the time is shown.
  SStringW GetWindowText(BOOL raw = FALSE) const override;

  int GetSelectedField() const { return m_field; }
  WORD GetAccumulator() const { return m_acc; }
  int GetButtonState() const { return m_btnState; }
  bool IsDroppedDown() const { return m_dropDown != nullptr; }
  SDropDownWnd* GetDropDown() const { return m_dropDown; }
  // While the calendar is open, Escape and Return come here before the window's keys.
  UINT OnGetDlgCode() const override { return SWindow::OnGetDlgCode() | (m_dropDown ? UINT{SC_WANTMESSAGE} : 0u); }
  MySCalendarEx* GetCalendar() const { return m_calendar; }
  // A field's rectangle (host coordinates; FIELD_YEAR..FIELD_SECOND).
  CRect GetFieldRect(int field);
  // The drop button's square (host coordinates).
  CRect GetDropButtonRect() const;
  // What a field shows now.
  SStringW GetFieldText(int field) const;

  // ISDropDownOwner
  SWindow* GetDropDownOwner() override { return this; }
  void OnCreateDropDown(SDropDownWnd* dropDown) override;
  void OnDestroyDropDown(SDropDownWnd* dropDown) override;

  BOOL CreateChildren(pugi::xml_node node) override;
  // Scale and language changes also reach the calendar while it waits
  // outside any window.
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  SOUI_ATTRS_BEGIN()
    ATTR_STRINGW(L"btnSkin", m_btnSkin, TRUE)
    ATTR_CUSTOM(L"bEnglish", OnAttrEnglish)
    ATTR_CUSTOM(L"timeEnable", OnAttrTimeEnable)
    ATTR_CUSTOM(L"dropWidth", OnAttrDropWidth)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrEnglish(const SStringW& v, BOOL loading);
  HRESULT OnAttrTimeEnable(const SStringW& v, BOOL loading);
  HRESULT OnAttrDropWidth(const SStringW& v, BOOL loading);

  void MeasureDigits();
  CRect GetFieldTextRect() const;
  // The fields' and separators' rectangles from the text rectangle: 0..5
  // the fields, 6..10 the separators ("-", "-", gap, ":", ":").
  void LayoutFields(CRect out[11]);
  int FieldFromX(int x) const;
  void DropDown();
  void CloseUp();
  void Step(int dir);
  void TypeDigit(WORD digit);
  bool SetMonthFromAcc();
  bool OnCalendarChanged(EventArgs* evt);
  bool OnCalendarCmd(EventArgs* evt);

  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKillFocus(SWND next) override;
  void OnDestroy() override;

  SYSTEMTIME m_value;
  int m_field = FIELD_NONE;
  WORD m_acc = 0;
  int m_btnState = 0;  // 0 normal, 1 hot, 2 dropped
  SStringW m_btnSkin = L"_skin.sys.dropbtn";
  int m_digitWidth = 0;
  int m_digitHeight = 0;
  int m_sepWidth = 0;
  COLORREF m_colorSelBg = RGBA(0, 120, 215, 255);
  COLORREF m_colorSelText = RGBA(255, 255, 255, 255);
  int m_dropWidth = 220;  // dp
  bool m_timeEnable = true;
  bool m_english = false;
  MySCalendarEx* m_calendar = nullptr;
  SDropDownWnd_ComboBox* m_dropDown = nullptr;
  std::unique_ptr<pugi::xml_document> m_dropStyle;
};

}  // namespace SOUI
