#include "platform/kit/rich_controls.h"

#include "platform/kit/slistview.h"
#include "platform/kit/spanel.h"

namespace SOUI {

void RegisterRichControls(SObjectFactoryMgr& mgr) {
  mgr.RegisterFactory(TplSObjectFactory<SPanel>());
  mgr.RegisterFactory(TplSObjectFactory<SListView>());
}

void RegisterRichSkins(SObjectFactoryMgr& mgr) { (void)mgr; }

}  // namespace SOUI
