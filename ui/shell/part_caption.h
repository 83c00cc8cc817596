#pragma once
// The main window's caption bar: a part handler on "part_caption" with the
// title, the main menu under "btn_menu" (the software guide, the update
// check) and the flag that the update check started the updater, which the
// close handling reads. The window buttons of the same layout belong to the
// main dialog.
#include "platform/kit/event_args.h"
#include "platform/kit/sbutton.h"
#include "ui/controls/ctrl_part.h"

namespace SOUI {

// Commands of the main menu; the bottom bar's update button posts the second.
constexpr UINT ID_MENU_HELP = 1;
constexpr UINT ID_MENU_CHECK_UPDATE = 4;

class SPartCaption : public ISCtrlPartHandler {
 public:
  // `host` is the main window, `part` its caption part; neither is owned.
  SPartCaption(SHostWnd* host, SWindow* part);

  void OnInit() override;
  // Acts on notify code 0 only: the guide page, or the update check.
  void OnCommand(UINT notifyCode, UINT id, LPARAM lParam) override;
  LRESULT OnUserMessage(UINT, WPARAM, LPARAM) override { return 0; }
  int OnCopyData(WPARAM, LPARAM) override { return 0; }

  // The menu at the button's left, just below it (10 px at scale 100).
  bool ShowMainMenu(EventArgs* evt);
  // The gap between the menu button and its menu at a scale in percent.
  static int MenuGap(int scale);

  // The updater was started: the program closes without asking.
  bool IsUpdaterStarted() const { return m_bUpdaterStarted != 0; }
  const SStringW& GetMenuTemplate() const { return m_strMenu; }

 protected:
  SWindow* m_pTitle = nullptr;
  SImageButton* m_pBtnMenu = nullptr;
  SStringW m_strMenu;
  BYTE m_bUpdaterStarted = 0;
};

// The caption the program makes, with the main menu "LAYOUTGLOBAL:menu_caption_ovs".
class SPartCaptionOvs : public SPartCaption {
 public:
  SPartCaptionOvs(SHostWnd* host, SWindow* part);
};

}  // namespace SOUI
