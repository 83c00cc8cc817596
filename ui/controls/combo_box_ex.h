#pragma once
// "comboboxEx": the program's combo box. A kit combo face (with an edit when
// dropDown="0") over an SListBoxEx drop-down list, adding the chosen item's
// icon on the face, face text offsets, a drop-down that may be wider than the
// face and shifted, as tall as its rows unless "dropHeight" limits it, the
// wheel off unless "canWheel", and EventCBSelChanging after a choice in the
// list:
//
//   <comboboxEx name="cbx_mic" dropHeight="152" dropDwonWrapContent="1"
//               dropDwonOffsetY="2" dropDwonMinWidth="200" x-offset="4">
//     <liststyle itemHeight="30" iconSkin="..." text-x="5"/>
//     <items><item text="..." icon="0" data="0"/></items>
//   </comboboxEx>
//
// A choice in the list fires EventCBSelChange (19000), then EventCBSelChanging
// (10001010) with the old and new row; a click closes the list. SetCurSel
// from code fires EventCBSelChange only. With an edit, a selection writes the
// item's text into it with the edit's events muted, so the combo's
// EventRENotify (EN_CHANGE) always means the user typed.
#include "platform/kit/event_args.h"
#include "platform/kit/scombobox.h"
#include "ui/controls/list_box_ex.h"

namespace SOUI {

// After a choice in the open list, once EventCBSelChange has gone out.
class EventCBSelChanging : public TplEventArgs<EventCBSelChanging> {
  DEF_SOBJECT(TplEventArgs<EventCBSelChanging>, L"on_combobox_sel_changing")
 public:
  enum { EventID = 10001010 };
  explicit EventCBSelChanging(SObject* s) : TplEventArgs<EventCBSelChanging>(s) {}
  int nOldSel = -1;
  int nNewSel = -1;
};

}  // namespace SOUI

// The combo's drop-down host; with m_cusToolTip it shows the program's
// tooltips (the rows' texts) as the program's windows do.
class SDropDownWndEx_ComboBox : public SOUI::SDropDownWnd_ComboBox {
 public:
  using SOUI::SDropDownWnd_ComboBox::SDropDownWnd_ComboBox;
  // Destroys the window while this class still hears its WM_DESTROY.
  ~SDropDownWndEx_ComboBox() override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override;
  BYTE m_cusToolTip = 0;
};

namespace SOUI {

class SComboBoxEx : public SComboListBase<SListBoxEx> {
  DEF_SOBJECT(SComboBase, L"comboboxEx")
 public:
  SComboBoxEx();

  BOOL FireEvent(EventArgs& evt) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  SOUI_ATTRS_BEGIN()
    ATTR_BOOL(L"dropDwonWrapContent", m_wrapContent, TRUE)
    ATTR_BOOL(L"canWheel", m_canWheel, TRUE)
    ATTR_LAYOUTSIZE(L"dropDwonOffsetX", m_dropOffsetX, TRUE)
    ATTR_LAYOUTSIZE(L"dropDwonOffsetY", m_dropOffsetY, TRUE)
    ATTR_CUSTOM(L"dropDwonMinWidth", OnAttrMinWidth)
    ATTR_LAYOUTSIZE(L"x-offset", m_textOffsetX, FALSE)
    ATTR_LAYOUTSIZE(L"y-offset", m_textOffsetY, FALSE)
    ATTR_LAYOUTSIZE(L"spacing", m_textSpacing, FALSE)
    ATTR_BOOL(L"cusToolTip", m_cusToolTip, TRUE)
  SOUI_ATTRS_END()

  // The face text's rectangle: after the icon and "x-offset", below
  // "y-offset", "spacing" before the drop button.
  CRect GetTextRect() const override;
  // The drop-down's screen rectangle for a height; true when it opens below.
  BOOL CalcPopupRect(int height, CRect& rc) override;

 protected:
  HRESULT OnAttrMinWidth(const SStringW& v, BOOL loading);
  SDropDownWnd* CreateDropDown() override;
  // The list opens tracking no row.
  void OnCreateDropDown(SDropDownWnd* dropDown) override;
  void OnPaint(IRenderTarget* rt) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;

  BYTE m_cusToolTip = 1;
  SLayoutSize m_dropOffsetX;
  SLayoutSize m_dropOffsetY;
  SLayoutSize m_dropMinWidth{-1.f, LayoutUnit::px};
  BYTE m_wrapContent = 0;
  BYTE m_canWheel = 0;
  SLayoutSize m_textOffsetX;
  SLayoutSize m_textOffsetY;
  SLayoutSize m_textSpacing;
};

}  // namespace SOUI
