#include "platform/kit/rich_controls.h"

#include "platform/kit/scombobox.h"
#include "platform/kit/sedit.h"
#include "platform/kit/slistbox.h"
#include "platform/kit/slistview.h"
#include "platform/kit/spanel.h"

namespace SOUI {

void RegisterRichControls(SObjectFactoryMgr& mgr) {
  mgr.RegisterFactory(TplSObjectFactory<SPanel>());
  mgr.RegisterFactory(TplSObjectFactory<SListView>());
  mgr.RegisterFactory(TplSObjectFactory<SListBox>());
  mgr.RegisterFactory(TplSObjectFactory<SComboBox>());
  mgr.RegisterFactory(TplSObjectFactory<SEdit>());
}

void RegisterRichSkins(SObjectFactoryMgr& mgr) { (void)mgr; }

}  // namespace SOUI
