/*
 * Sets the window's title, shows the main menu under its button and carries out the two commands.
 * A choice travels from ShowMainMenu through the main window's WM_COMMAND to OnCommand. The
 * template name must be set before the menu is opened; SPartCaptionOvs does that in its
 * constructor.
 */
#include "ui/shell/part_caption.h"

#include <cmath>

#include "app/update_check.h"
#include "platform/kit/smenu.h"
#include "platform/kit/win_api.h"
#include "platform/vendor/account_services.h"
#include "platform/vendor/online_settings.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/mgr_dlg_recall.h"
#include "ui/controls/open_url.h"

namespace SOUI {

namespace {

constexpr const wchar_t* kProductTitle = L"Quillmark Voice Recorder";

}  // namespace

SPartCaption::SPartCaption(SHostWnd* host, SWindow* part) {
  m_pHost = host;
  m_pPart = part;
}

void SPartCaption::OnInit() {
  if (!m_pHost || !m_pPart) return;
  CMgrDlgRecall::GetInstance()->AddOwner(m_pHost->m_hWnd);
  m_pTitle = m_pPart->FindChildByName(CtrlNameTable[CtrlName::text_title]);
  m_pBtnMenu = m_pPart->FindChildByName2<SImageButton>(CtrlNameTable[CtrlName::btn_menu]);
  if (m_pBtnMenu)
    m_pBtnMenu->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartCaption::ShowMainMenu, this));
  if (m_pTitle) m_pTitle->SetWindowText(kProductTitle);
  m_pHost->SetWindowText(kProductTitle);
}

// Adding 0.5 before the floor rounds halves up: scale 125 gives 12.5, then 13, where integer
// division would give 12; scale 100 gives 10.
int SPartCaption::MenuGap(int scale) { return static_cast<int>(std::floor(scale * 10 / 100.0 + 0.5)); }

bool SPartCaption::ShowMainMenu(EventArgs*) {
  if (!m_pBtnMenu || !m_pHost) return true;
  CRect rc = m_pBtnMenu->GetWindowRect();
  POINT leftTop{rc.left, rc.top}, rightBottom{rc.right, rc.bottom};
  // The button's rectangle is in the main window's client coordinates, while the popup is placed
  // in screen coordinates.
  m_pHost->ClientToScreen(&leftTop);
  m_pHost->ClientToScreen(&rightBottom);
  SMenuEx menu;
  if (!menu.LoadMenu(m_strMenu)) return true;
  // The chosen command comes back to the main window as WM_COMMAND.
  menu.TrackPopupMenu(0, leftTop.x, rightBottom.y + MenuGap(m_pBtnMenu->GetScale()), m_pHost->m_hWnd,
                      m_pPart->GetScale());
  return true;
}

void SPartCaption::OnCommand(UINT notifyCode, UINT id, LPARAM) {
  if (notifyCode != 0) return;
  const COnlineSettings settings = LoadOnlineSettings(GetOnlineSettingsPath());
  switch (id) {
    case ID_MENU_HELP:
      OpenPageForUser(m_pHost ? m_pHost->m_hWnd : nullptr, GetAccountServices()->GetConfig()->GetValue(L"jcurl"), settings.helpUrl);
      break;
    case ID_MENU_CHECK_UPDATE:
      if (LaunchUpdater(GetDesktopWindow(), settings.updateBaseUrl, true)) {
        // Set before WM_CLOSE is posted, so the close handling already finds it. If the launch
        // reports failure, the flag stays as it was and the window stays open.
        m_bUpdaterStarted = 1;
        if (m_pHost) ::PostMessage(m_pHost->m_hWnd, WM_CLOSE, 0, 0);
      }
      break;
    // Leaves without marking the message handled, so a command id unknown here stays free for
    // another handler.
    default: return;
  }
  if (m_pPart) m_pPart->SetMsgHandled(TRUE);
}

SPartCaptionOvs::SPartCaptionOvs(SHostWnd* host, SWindow* part) : SPartCaption(host, part) {
  m_strMenu = L"LAYOUTGLOBAL:menu_caption_ovs";
}

}  // namespace SOUI
