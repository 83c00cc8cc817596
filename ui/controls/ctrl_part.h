#pragma once
// The caption element under the program's own name, and the part control:
// a caption element whose content comes from a layout of its own ("src")
// and whose behaviour comes from a handler object attached by its owner.
// The main window's caption and bottom bars are parts; the host hands its
// WM_COMMAND, WM_COPYDATA, WM_TIMER and WM_USER+ messages to them (m_parts
// of SDlgBaseWnd and SDlgBase).
#include "platform/kit/scaption.h"
#include "platform/kit/shostwnd.h"

namespace SOUI {

// "captionex": a drag moves the host window, a double click toggles
// maximised and restored, exactly as the kit's caption.
class SCaptionEx : public SCaption {
  DEF_SOBJECT(SCaption, L"captionex")
};

// The behaviour of a part. The handler consumes a message by calling
// m_pPart->SetMsgHandled(TRUE); what it leaves unhandled goes on to the
// caption element.
class ISCtrlPartHandler {
 public:
  // WM_INITDIALOG sent to the part by its owner, after attaching the handler.
  virtual void OnInit() = 0;
  // WM_COMMAND: the notify code (high word of wParam) and the id (low word).
  virtual void OnCommand(UINT notifyCode, UINT id, LPARAM lParam) = 0;
  // Any message from WM_USER on; the answer is the message's result.
  virtual LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // WM_COPYDATA: wParam the sender window, lParam its COPYDATASTRUCT.
  virtual int OnCopyData(WPARAM wParam, LPARAM lParam) = 0;
  // WM_TIMER: passed on unless a handler takes it.
  virtual void OnTimer(UINT_PTR id) {
    (void)id;
    if (m_pPart) m_pPart->SetMsgHandled(FALSE);
  }
  virtual ~ISCtrlPartHandler() = default;

  // Set by whoever creates the handler; neither is owned.
  SHostWnd* m_pHost = nullptr;  // the window the part lives in
  SWindow* m_pPart = nullptr;   // the part it drives (or the root it searches)
};

class SCtrlPart : public SCaptionEx {
  DEF_SOBJECT(SCaptionEx, L"part")
 public:
  // "src": "TYPE:name" or a name of type "LAYOUT"; the layout's root is an
  // <include> whose children become the part's content, replacing the old
  // first child. An empty value changes nothing. Every attribute also goes
  // on to the kit element.
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading = FALSE) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  const SStringW& GetSrc() const { return m_strSrc; }
  ISCtrlPartHandler* GetHandler() const { return m_pHandler; }
  void SetHandler(ISCtrlPartHandler* handler) { m_pHandler = handler; }

  SStringW m_strSrc;
  ISCtrlPartHandler* m_pHandler = nullptr;  // not owned

 private:
  void LoadSrc(const SStringW& value);
};

}  // namespace SOUI
