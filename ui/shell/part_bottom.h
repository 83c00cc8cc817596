#pragma once
// The main window's bottom bar: a part handler on "part_bottom" with the
// version, the update button (shown only when the account services know a
// newer version; it asks the caption bar for the update check) and the links
// to the web site and to customer service. The layout's advertising view
// stays hidden; the bar still carries the advertising bridge.
#include "app/advertise_ui.h"
#include "platform/kit/event_args.h"
#include "platform/kit/sbutton.h"
#include "ui/controls/ctrl_part.h"

namespace SOUI {

class SPartBottom : public ISCtrlPartHandler, public IBLLAdvertiseUI {
 public:
  // `host` is the main window, `part` its bottom part; neither is owned.
  SPartBottom(SHostWnd* host, SWindow* part);
  ~SPartBottom() override;

  void OnInit() override;
  void OnCommand(UINT, UINT, LPARAM) override {}
  LRESULT OnUserMessage(UINT, WPARAM, LPARAM) override { return 0; }
  // An advertising status record (command ID_COPYDATA_AD_STATUS, its script
  // as text) would go to the advertising view, which the main bar has not;
  // every other record is ignored. Always 0.
  int OnCopyData(WPARAM wParam, LPARAM lParam) override;
  void OnAdClick(CBLLAdvertiseUI*) override {}

  bool OnWebClick(EventArgs* evt);
  virtual bool OnCustomerClick(EventArgs* evt);
  bool OnUpdateClick(EventArgs* evt);

  // The version line: the translated "版本号：v" and the program's version.
  static SStringW VersionText();
  // Whether the update button shows for the account services' latest version.
  static bool IsUpdateShown(const std::wstring& latest);
  // The advertising record the bar last took (its script), for tests.
  const std::wstring& GetLastAdScript() const { return m_strAdScript; }

 protected:
  SButton* m_pBtnWeb = nullptr;
  SButton* m_pBtnCustomer = nullptr;
  SButton* m_pBtnUpdate = nullptr;
  SWindow* m_pVersion = nullptr;
  CBLLAdvertiseUI m_advertise;
  std::wstring m_strAdScript;
};

// The bar the program makes: customer service opens the "kfurl" page.
class SPartBottomOvs : public SPartBottom {
 public:
  using SPartBottom::SPartBottom;
  bool OnCustomerClick(EventArgs* evt) override;
};

}  // namespace SOUI
