/*
 * Fills a part from a layout and offers chosen messages to its handler before the caption element.
 * The handled flag carries the handler's answer, so it is cleared before the call, read after it,
 * and put back before the message goes on.
 */
#include "ui/controls/ctrl_part.h"

#include <pugixml.hpp>

#include "platform/kit/sapplication.h"

namespace SOUI {

namespace {

bool IsPartMessage(UINT msg) {
  // The last test has no upper bound, so WM_APP and registered messages go to the handler too.
  return msg == WM_INITDIALOG || msg == WM_COMMAND || msg == WM_COPYDATA || msg == WM_TIMER || msg >= WM_USER;
}

}  // namespace

HRESULT SCtrlPart::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"src") == 0 && !value.IsEmpty()) LoadSrc(value);
  return SCaptionEx::SetAttribute(name, value, loading);
}

void SCtrlPart::LoadSrc(const SStringW& value) {
  // The old content goes before the new layout is loaded, so a failed load leaves the part without
  // it.
  if (SWindow* first = GetWindow(GSW_FIRSTCHILD)) DestroyChild(first);
  m_strSrc = value;

  std::wstring text(value.c_str());
  std::wstring type = L"LAYOUT", resName = text;
  const size_t colon = text.find(L':');
  // Exactly one colon splits type from name: "XML:bar" gives "XML" and "bar", while "bar" or
  // "a:b:c" is taken whole as a LAYOUT name.
  if (colon != std::wstring::npos && text.find(L':', colon + 1) == std::wstring::npos) {
    type = text.substr(0, colon);
    resName = text.substr(colon + 1);
  }

  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return;
  pugi::xml_document doc;
  if (!app->LoadXmlDocument(doc, resName.c_str(), type.c_str())) return;
  pugi::xml_node include = doc.document_element();
  if (!include) return;
  CreateChildren(include);
  RequestRelayout();
}

BOOL SCtrlPart::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!m_pHandler || !IsPartMessage(msg)) return SCaptionEx::ProcessSwndMessage(msg, wParam, lParam, result);

  const SWND self = GetSwnd();
  const BOOL saved = IsMsgHandled();
  SetMsgHandled(FALSE);
  result = 0;
  switch (msg) {
    case WM_INITDIALOG: m_pHandler->OnInit(); break;
    case WM_COMMAND: m_pHandler->OnCommand(HIWORD(wParam), LOWORD(wParam), lParam); break;
    case WM_COPYDATA: m_pHandler->OnCopyData(wParam, lParam); break;
    case WM_TIMER: m_pHandler->OnTimer(wParam); break;
    default: result = m_pHandler->OnUserMessage(msg, wParam, lParam); break;
  }
  // A handler may close the window, and with it this part.
  if (GetWindowFromSwnd(self) != this) return TRUE;
  const BOOL handled = IsMsgHandled();
  SetMsgHandled(saved);
  if (handled) return TRUE;
  return SCaptionEx::ProcessSwndMessage(msg, wParam, lParam, result);
}

}  // namespace SOUI
