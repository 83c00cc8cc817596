/*
 * Makes the program's control and skin classes known to the kit's object factory, one factory
 * object per class. No control is created here; both functions only fill the manager they are
 * given, and keep no state of their own. The split into two calls lets the caller do its start-up
 * work between them.
 */
#include "ui/controls/control_registration.h"

#include "platform/kit/sgif_player.h"
#include "platform/kit/sskin_gif.h"
#include "ui/controls/calendar_ex.h"
#include "ui/controls/combo_box_ex.h"
#include "ui/controls/ctrl_audio.h"
#include "ui/controls/ctrl_edit_ex.h"
#include "ui/controls/ctrl_icon_ex.h"
#include "ui/controls/ctrl_part.h"
#include "ui/controls/date_time_picker_ex.h"
#include "ui/controls/hot_key_ctrl_ex.h"
#include "ui/controls/image_wnd_ex.h"
#include "ui/controls/list_box_ex.h"
#include "ui/controls/list_view_ex.h"
#include "ui/controls/sheader_ctrl_ex.h"
#include "ui/controls/slider_bar_ex.h"
#include "ui/controls/smclistview_ex.h"
#include "ui/controls/stars_rating.h"
#include "ui/controls/tab_ctrl_ex.h"
#include "ui/controls/timer_wnd.h"
#include "ui/controls/wke_webkit.h"

namespace SOUI {

void RegisterEarlyControls(SObjectFactoryMgr& mgr) {
  mgr.RegisterFactory(TplSObjectFactory<SListViewEx>());
  mgr.RegisterFactory(TplSObjectFactory<SMCListViewEx>());
  mgr.RegisterFactory(TplSObjectFactory<SHeaderCtrlEx>());
  mgr.RegisterFactory(TplSObjectFactory<SCtrlPart>());
  mgr.RegisterFactory(TplSObjectFactory<SCaptionEx>());
  // The name used in layouts comes from the class's DEF_SOBJECT line, not from the C++ name: this
  // one is "comboboxEx", and MySCalendarEx is "calendarex2".
  mgr.RegisterFactory(TplSObjectFactory<SComboBoxEx>());
  mgr.RegisterFactory(TplSObjectFactory<SListBoxEx>());
  mgr.RegisterFactory(TplSObjectFactory<STimerWnd>());
  mgr.RegisterFactory(TplSObjectFactory<SCtrlIConEx>());
  mgr.RegisterFactory(TplSObjectFactory<SCtrlAudio>());
  mgr.RegisterFactory(TplSObjectFactory<SSliderBarEx>());
  mgr.RegisterFactory(TplSObjectFactory<STabCtrlEx>());
  mgr.RegisterFactory(TplSObjectFactory<STabPageEx>());
  mgr.RegisterFactory(TplSObjectFactory<SCtrlEditEx>());
  mgr.RegisterFactory(TplSObjectFactory<SHotKeyCtrlEx>());
  mgr.RegisterFactory(TplSObjectFactory<SDateTimePickerEx>());
  mgr.RegisterFactory(TplSObjectFactory<MySCalendarEx>());
  mgr.RegisterFactory(TplSObjectFactory<SStarsRating>());
}

void RegisterLateControls(SObjectFactoryMgr& mgr, const SObjectFactory& trayIcon) {
  mgr.RegisterFactory(TplSObjectFactory<SWkeWebkit>());
  // Taken through the SObjectFactory base, so this code needs no header for the tray icon's class.
  mgr.RegisterFactory(trayIcon);
  mgr.RegisterFactory(TplSObjectFactory<SImageWndEx>());
  mgr.RegisterFactory(TplSObjectFactory<SGifPlayer>());
  // A skin, not a window, yet it goes through the same manager as the controls.
  mgr.RegisterFactory(TplSObjectFactory<SSkinGif>());
}

}  // namespace SOUI
