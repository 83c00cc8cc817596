#pragma once
// Combo boxes: a face that shows the chosen item with a drop button, and a
// drop-down list in a pop-up. SComboBase is the face and the pop-up's owner;
// SComboBox ("combobox") keeps its items in an SListBox made from the
// "liststyle" child ("wndclass" picks the list's class) and filled from
// "items":
//
//   <combobox name="hz_cb" dropHeight="200" curSel="0" btnSkin="...">
//     <liststyle itemHeight="30" colorItemSelBkgnd="#..."/>
//     <items><item text="44100" data="44100"/></items>
//   </combobox>
//
// Choosing an item in the list (click, or keys and Return) fires
// EventCBSelChange and closes the list; Escape or a click outside closes it
// unchanged. SetCurSel from code fires EventCBSelChange too.
//
// dropDown="0" puts an edit on the face in place of the text (the drop
// button stays): GetWindowText/SetWindowText go to it, a click on the face
// focuses it, Up/Down and F4 typed into it still work the list. Its changes
// come out of the combo as EventRENotify (EN_CHANGE) carrying the combo's
// name and id, and only for the user's edits: a selection (SetCurSel, a
// choice in the list) writes the item's text with the edit's events muted.
// A user edit selects the item of that text, or none, without an event.
#include "platform/kit/sdropdown_wnd.h"
#include "platform/kit/sedit.h"
#include "platform/kit/slistbox.h"
#include "platform/kit/xml_util.h"

namespace SOUI {

enum : int { IDC_DROPDOWN_LIST = -200 };

class SComboBase;

// The edit of an editable combo box: a child of the face.
class SComboEdit : public SEdit {
  DEF_SOBJECT(SEdit, L"comboedit")
 public:
  explicit SComboEdit(SComboBase* combo) : combo_(combo) {}
  UINT OnGetDlgCode() const override;

 protected:
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnKillFocus(SWND next) override;

  SComboBase* combo_;
};

class SComboBase : public SWindow, public ISDropDownOwner {
  DEF_SOBJECT(SWindow, L"combobase")
 public:
  SComboBase();
  ~SComboBase() override;

  virtual int GetCurSel() const = 0;
  virtual int GetCount() const = 0;
  virtual BOOL SetCurSel(int index) = 0;
  virtual SStringW GetLBText(int index) const = 0;

  void DropDown();
  void CloseUp(int code = IDCANCEL);
  BOOL IsDroppedDown() const { return dropDown_ != nullptr; }
  SDropDownWnd* GetDropDownWnd() const { return dropDown_; }
  BOOL IsDropdownStyle() const { return dropDownStyle_; }
  // The face's edit (dropDown="0"), or null.
  SEdit* GetEditCtrl() const { return edit_; }

  SStringW GetWindowText(BOOL raw = FALSE) const override;
  void SetWindowText(const wchar_t* text) override;
  BOOL FireEvent(EventArgs& evt) override;

  // ISDropDownOwner
  SWindow* GetDropDownOwner() override { return this; }
  void OnCreateDropDown(SDropDownWnd* dropDown) override;
  void OnDestroyDropDown(SDropDownWnd* dropDown) override;

  BOOL CreateChildren(pugi::xml_node node) override;
  UINT OnGetDlgCode() const override { return SC_WANTARROWS | (dropDown_ ? UINT{SC_WANTMESSAGE} : 0u); }

  SOUI_ATTRS_BEGIN()
    ATTR_BOOL(L"dropDown", dropDownStyle_, FALSE)
    ATTR_LAYOUTSIZE(L"dropHeight", dropHeight_, FALSE)
    ATTR_INT(L"curSel", initialSel_, FALSE)
    ATTR_STRINGW(L"btnSkin", btnSkinName_, TRUE)
    ATTR_INT(L"animateTime", animateTime_, FALSE)
    ATTR_BOOL(L"autoFitDropBtn", autoFitDropBtn_, TRUE)
  SOUI_ATTRS_END()

 protected:
  // The list from the combo's XML (its "liststyle" and "items" children).
  virtual BOOL CreateListBox(pugi::xml_node node) = 0;
  // For CreateListBox: a window of the "liststyle" child's "wndclass", else
  // of defaultClass (null when none can be made), and, once the caller has
  // checked its type, its set-up as this combo's drop-down list.
  SWindow* NewListWindow(pugi::xml_node style, const wchar_t* defaultClass);
  void SetUpDropDownList(SWindow* list, pugi::xml_node style);
  // In the debug log: the "wndclass" made no list of the kind the combo needs.
  static void ReportNoList(const SStringW& made, const wchar_t* needed);
  virtual int GetListBoxHeight() = 0;
  virtual SDropDownWnd* CreateDropDown() { return new SDropDownWnd_ComboBox(this); }
  // The pop-up's rectangle (screen) for a height; true when it opens below.
  virtual BOOL CalcPopupRect(int height, CRect& rc);
  // After the selection changed: the face text and EventCBSelChange.
  virtual void OnSelChanged();
  // A change the user made in the edit (the list selection follows it).
  virtual void OnEditChanged() {}
  // The face text or, with an edit, its text written with its events muted.
  void SetFaceText(const wchar_t* text);
  CRect GetDropBtnRect() const;
  // The focus rectangle (without an edit) and the drop button in its state
  // (3 disabled, 2 pushed or open, 1 hovered, else 0).
  void DrawFocusAndDropButton(IRenderTarget* rt);
  CRect GetTextRect() const override;
  void UpdateChildrenPosition() override;

  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnSetFocus(SWND old) override;
  void OnKillFocus(SWND next) override;
  void OnDestroy() override;

  friend class SComboEdit;
  SDropDownWnd* dropDown_ = nullptr;
  SComboEdit* edit_ = nullptr;  // a child; dropDown="0" only
  BOOL dropDownStyle_ = TRUE;  // a list only; 0 adds an edit on the face
  SLayoutSize dropHeight_{200.f, LayoutUnit::px};
  int initialSel_ = -1;
  SStringW btnSkinName_ = L"_skin.sys.dropbtn";
  int animateTime_ = 0;
  BOOL autoFitDropBtn_ = TRUE;
};

// The item handling of a combo whose drop-down list is an SListBox or a
// class of its own derived from one (TList): the items and the selection go
// to the list; the list comes from the "liststyle" child (its "wndclass"
// must answer to TList's name) and is filled from "items" with the texts
// translated; it moves into the pop-up while that is open. A delete or a
// reset repaints the face, so it never shows a removed item.
template <class TList>
class SComboListBase : public SComboBase {
 public:
  ~SComboListBase() override {
    if (dropDown_) dropDown_->EndDropDown(IDCANCEL);
    delete list_;
  }

  int GetCurSel() const override { return list_ ? list_->GetCurSel() : -1; }
  int GetCount() const override { return list_ ? list_->GetCount() : 0; }
  BOOL SetCurSel(int index) override {
    if (!list_ || !list_->SetCurSel(index)) return FALSE;
    OnSelChanged();
    return TRUE;
  }
  SStringW GetLBText(int index) const override { return list_ ? list_->GetText(index) : SStringW(); }
  int InsertItem(int index, const wchar_t* text, int icon = 0, LPARAM data = 0) {
    return list_ ? list_->InsertString(index, text, icon, data) : -1;
  }
  int AddString(const wchar_t* text, int icon = 0, LPARAM data = 0) { return InsertItem(-1, text, icon, data); }
  BOOL DeleteString(int index) {
    if (!list_) return FALSE;
    const bool wasSel = index == list_->GetCurSel();
    if (!list_->DeleteString(index)) return FALSE;
    if (wasSel) SetFaceText(L"");
    Invalidate();
    return TRUE;
  }
  void ResetContent() {
    if (!list_) return;
    list_->DeleteAll();
    SetFaceText(L"");
    Invalidate();
  }
  LPARAM GetItemData(int index) const { return list_ ? list_->GetItemData(index) : 0; }
  BOOL SetItemData(int index, LPARAM data) { return list_ && list_->SetItemData(index, data); }
  TList* GetListBox() const { return list_; }
  // The drop-down's height: its rows and margins, at most "dropHeight" (> 0).
  int GetListBoxHeight() override {
    const int limit = dropHeight_.toPixelSize(GetScale());
    if (!list_ || list_->GetCount() == 0) return std::max(limit, 1);
    const CRect m = list_->GetMargin();
    const int rows = list_->GetItemHeight() * list_->GetCount() + m.top + m.bottom;
    return limit > 0 ? std::min(rows, limit) : rows;
  }

 protected:
  BOOL CreateListBox(pugi::xml_node node) override {
    pugi::xml_node style = ChildNoCase(node, "liststyle");
    SWindow* w = NewListWindow(style, TList::GetClassName());
    list_ = w ? sobj_cast<TList>(w) : nullptr;
    if (!list_) {
      ReportNoList(AttrW(style, "wndclass", TList::GetClassName()), TList::GetClassName());
      delete w;
      return FALSE;
    }
    SetUpDropDownList(list_, style);
    list_->AddXmlItems(ChildNoCase(node, "items"), *this);
    if (initialSel_ != -1 && list_->SetCurSel(initialSel_)) OnSelChanged();
    return TRUE;
  }
  void OnCreateDropDown(SDropDownWnd* dropDown) override {
    SComboBase::OnCreateDropDown(dropDown);
    if (!list_) return;
    list_->SetVisible(TRUE, FALSE);
    dropDown->GetRoot()->InsertChild(list_);
    dropDown->UpdateLayoutNow();
    list_->SetFocus();
    list_->EnsureVisible(list_->GetCurSel());
  }
  void OnDestroyDropDown(SDropDownWnd* dropDown) override {
    if (list_) {
      if (list_->GetParent()) list_->GetParent()->RemoveChild(list_);
      list_->SetVisible(FALSE, FALSE);
      list_->SetContainer(GetContainer());
    }
    SComboBase::OnDestroyDropDown(dropDown);
  }
  void OnDestroy() override {
    CloseUp(IDCANCEL);
    if (list_) list_->SSendMessage(WM_DESTROY);
    SComboBase::OnDestroy();
  }

  TList* list_ = nullptr;
};

class SComboBox : public SComboListBase<SListBox> {
  DEF_SOBJECT(SComboBase, L"combobox")
 public:
  BOOL FireEvent(EventArgs& evt) override;

 protected:
  void OnEditChanged() override;
};

}  // namespace SOUI
