/*
 * Looks the bar's controls up once in OnInit, subscribes their clicks and sets the version text
 * and the update button. The link clicks load the online settings afresh and hand OpenPageForUser
 * two addresses, one from the account services and one from those settings. The update click only
 * posts a command id that SPartCaption::OnCommand acts on. The advertising manager, if one loads,
 * holds a pointer into this object from the constructor to the destructor.
 */
#include "ui/shell/part_bottom.h"

#include <cwchar>

#include "app/update_check.h"
#include "platform/kit/sapplication.h"
#include "platform/os/copy_data.h"
#include "platform/vendor/account_services.h"
#include "platform/vendor/online_settings.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/open_url.h"
#include "ui/controls/tr.h"
#include "ui/shell/part_caption.h"

namespace SOUI {

SPartBottom::SPartBottom(SHostWnd* host, SWindow* part) {
  m_pHost = host;
  m_pPart = part;
  m_advertise.hostWindow = host ? host->m_hWnd : nullptr;
  m_advertise.host = this;
  if (m_advertise.loader.Load()) {
    m_advertise.manager = m_advertise.loader.GetManager();
    // The manager gets the address of a member, so this object must not be copied or moved while
    // registered; the destructor takes the address back.
    if (m_advertise.manager) m_advertise.manager->SetUI(&m_advertise);
  }
}

SPartBottom::~SPartBottom() {
  if (m_advertise.manager) m_advertise.manager->SetUI(nullptr);
}

SStringW SPartBottom::VersionText() {
  return Tr(L"版本号：v") + GetProgramVersionText().c_str();
}

bool SPartBottom::IsUpdateShown(const std::wstring& latest) { return IsNewerVersion(latest, GetProgramVersionText()); }

void SPartBottom::OnInit() {
  if (!m_pPart) return;
  m_advertise.hostWindow = m_pHost ? m_pHost->m_hWnd : nullptr;
  m_pBtnWeb = m_pPart->FindChildByName2<SButton>(CtrlNameTable[CtrlName::btn_web]);
  m_pBtnCustomer = m_pPart->FindChildByName2<SButton>(CtrlNameTable[CtrlName::btn_customer]);
  m_pBtnUpdate = m_pPart->FindChildByName2<SButton>(CtrlNameTable[CtrlName::btn_update]);
  m_pVersion = m_pPart->FindChildByName(CtrlNameTable[CtrlName::version]);
  if (m_pBtnWeb) m_pBtnWeb->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartBottom::OnWebClick, this));
  if (m_pBtnCustomer)
    m_pBtnCustomer->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartBottom::OnCustomerClick, this));
  if (m_pBtnUpdate) m_pBtnUpdate->GetEventSet()->subscribeEvent<EventCmd>(Subscriber(&SPartBottom::OnUpdateClick, this));
  if (m_pVersion) m_pVersion->SetWindowText(VersionText());
  // Decided once, here: nothing else in this class shows or hides the button when a newer version
  // becomes known later.
  if (m_pBtnUpdate) m_pBtnUpdate->SetVisible(IsUpdateShown(GetAccountServices()->GetConfig()->GetLatestVersion()));
}

int SPartBottom::OnCopyData(WPARAM, LPARAM lParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  // The size must match exactly before the cast below, because the fields are read straight from
  // the received bytes.
  if (!data || data->cbData != sizeof(CCopyDataCmd) || !data->lpData) return 0;
  const auto* cmd = static_cast<const CCopyDataCmd*>(data->lpData);
  if (cmd->cmd != ID_COPYDATA_AD_STATUS) return 0;
  // Only the text is read, up to its end: the record's pointer is never followed.
  m_strAdScript.assign(cmd->text, wcsnlen(cmd->text, std::size(cmd->text)));
  return 0;
}

bool SPartBottom::OnWebClick(EventArgs*) {
  const COnlineSettings settings = LoadOnlineSettings(GetOnlineSettingsPath());
  OpenPageForUser(m_pHost ? m_pHost->m_hWnd : nullptr, GetAccountServices()->GetWeb()->BuildUrl(nullptr, nullptr, nullptr),
          settings.productUrl);
  return true;
}

bool SPartBottom::OnCustomerClick(EventArgs*) { return true; }

bool SPartBottom::OnUpdateClick(EventArgs*) {
  // Posted rather than sent, so the click's event returns before the command is handled. The id
  // alone as wParam leaves its high word 0, which is the notify code the caption's OnCommand
  // requires.
  if (m_pHost) ::PostMessage(m_pHost->m_hWnd, WM_COMMAND, ID_MENU_CHECK_UPDATE, 0);
  return true;
}

bool SPartBottomOvs::OnCustomerClick(EventArgs*) {
  const COnlineSettings settings = LoadOnlineSettings(GetOnlineSettingsPath());
  OpenPageForUser(m_pHost ? m_pHost->m_hWnd : nullptr, GetAccountServices()->GetConfig()->GetValue(L"kfurl"),
          settings.contactUrl);
  return true;
}

}  // namespace SOUI
