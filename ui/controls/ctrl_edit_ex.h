#pragma once
// "edit2": the program's edit box. Editing follows the focus: focusing the
// edit begins it (checked state on, SEvtEditStateChanged with true) and
// losing the focus ends it (state off, the event with false). A left click
// anywhere outside the edit (any window of its host's message loop) or the
// key named by "accel" takes the focus away and so ends editing. The cue
// text is drawn fainter while the edit is disabled; "colorTextDisable" is
// the disabled text colour.
#include "platform/kit/accelerator.h"
#include "platform/kit/sedit.h"
#include "platform/os/window_messages.h"

namespace SOUI {

class SEvtEditStateChanged : public TplEventArgs<SEvtEditStateChanged> {
  DEF_SOBJECT(TplEventArgs<SEvtEditStateChanged>, L"on_richedit_edit_end")
 public:
  enum { EventID = 10000011 };
  explicit SEvtEditStateChanged(SObject* source) : TplEventArgs<SEvtEditStateChanged>(source) {}
  bool bEditing = false;  // true when editing begins, false when it ends
};

class SCtrlEditEx : public SEdit, public IAcceleratorTarget, public IMessageFilter {
 public:
  // DEF_SOBJECT without its IsClass: the edit also answers to "richedit".
  typedef SEdit __baseCls;
  static const wchar_t* GetClassName() { return L"edit2"; }
  static int GetClassType() { return SEdit::GetClassType(); }
  const wchar_t* GetObjectClass() const override { return GetClassName(); }
  int GetObjectType() const override { return GetClassType(); }
  BOOL IsClass(const wchar_t* name) const override;

  SCtrlEditEx();
  ~SCtrlEditEx() override;

  bool IsEditing() const { return m_focused != 0; }
  DWORD GetAccelKey() const { return m_accel; }

  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading = FALSE) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  // A left click outside the edit ends editing; the click goes on.
  BOOL PreTranslateMessage(MSG* msg) override;
  // The "accel" key while editing: the edit gives up the focus.
  bool OnAcceleratorPressed(const CAccelerator& accel) override;

 protected:
  IAcceleratorMgr* AccelMgr() const { return container_ ? container_->GetAcceleratorMgr() : nullptr; }
  void RegisterAccel(bool on);
  void EnableClickFilter(bool on);
  // Fires the state event; false when a handler destroyed the edit.
  bool FireStateChanged(bool editing);

  BYTE m_focused = 0;
  DWORD m_accel = 0;  // CAccelerator packed, 0 for none
  bool m_filtering = false;
};

}  // namespace SOUI
