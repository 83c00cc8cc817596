/*
 * Writes a failed action to the debug output, then shows it in a modal box and returns once that
 * is closed.
 */
#include "ui/controls/action_failure.h"

#include "foundation/text_codec.h"
#include "platform/kit/sapplication.h"
#include "platform/os/debug_output.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/mgr_dlg_recall.h"
#include "ui/controls/tr.h"

namespace SOUI {

void TellActionFailed(HWND owner, const wchar_t* what, const wchar_t* why, const std::string& detail) {
  // Logged before translation, so the trace keeps the source texts whatever language is set.
  OutputDebugStringW((std::wstring(L"action not done: ") + what + L" (" + why + L") " +
                      Utf8ToUnicodeStr(detail) + L"\n").c_str());
  SMyDlgTipChina tip;
  tip.SetTitle(Tr(L"提示")).SetOkText(Tr(L"确定"));
  tip.AddTipText(Tr(what));
  tip.AddTipText(Tr(why));
  if (!detail.empty()) tip.AddTipTextEx(SStringW(Utf8ToUnicodeStr(detail).c_str()), L"#AFAFAF", SStringW());
  // Without an owner the box goes over the top visible window.
  tip.DoModal(owner ? owner : CMgrDlgRecall::GetInstance()->GetTopVisibleWindow());
}

}  // namespace SOUI
