/*
 * Puts a factory for each of the kit's richer element classes, and one for the GIF skin, into the
 * factory manager the caller passes in. Elements and skins have separate functions, so a caller
 * can register either group alone. Both functions keep no state.
 */
#include "platform/kit/rich_controls.h"

#include "platform/kit/scombobox.h"
#include "platform/kit/sedit.h"
#include "platform/kit/sgif_player.h"
#include "platform/kit/sheaderctrl.h"
#include "platform/kit/shotkeyctrl.h"
#include "platform/kit/sprogress.h"
#include "platform/kit/sskin_gif.h"
#include "platform/kit/ssliderbar.h"
#include "platform/kit/stabctrl.h"
#include "platform/kit/slistbox.h"
#include "platform/kit/slistview.h"
#include "platform/kit/spanel.h"

namespace SOUI {

// STabPage is registered next to STabCtrl because a page is an element class of its own. The
// factory objects are temporaries that end with their statement.
void RegisterRichControls(SObjectFactoryMgr& mgr) {
  mgr.RegisterFactory(TplSObjectFactory<SPanel>());
  mgr.RegisterFactory(TplSObjectFactory<SListView>());
  mgr.RegisterFactory(TplSObjectFactory<SListBox>());
  mgr.RegisterFactory(TplSObjectFactory<SComboBox>());
  mgr.RegisterFactory(TplSObjectFactory<SEdit>());
  mgr.RegisterFactory(TplSObjectFactory<SHeaderCtrl>());
  mgr.RegisterFactory(TplSObjectFactory<SProgress>());
  mgr.RegisterFactory(TplSObjectFactory<SSliderBar>());
  mgr.RegisterFactory(TplSObjectFactory<SHotKeyCtrl>());
  mgr.RegisterFactory(TplSObjectFactory<STabPage>());
  mgr.RegisterFactory(TplSObjectFactory<STabCtrl>());
  mgr.RegisterFactory(TplSObjectFactory<SGifPlayer>());
}

void RegisterRichSkins(SObjectFactoryMgr& mgr) { mgr.RegisterFactory(TplSObjectFactory<SSkinGif>()); }

}  // namespace SOUI
