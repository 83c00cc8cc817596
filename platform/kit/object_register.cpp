/*
 * Fills a factory manager with the kit's built-in classes, so that their objects can be made
 * through it. Windows and skins go in through separate const methods that keep no state of their
 * own: everything lands in the manager the caller passes. Each method ends by handing that same
 * manager to a helper that adds the rich classes.
 */
#include "platform/kit/sapplication.h"
#include "platform/kit/sbutton.h"
#include "platform/kit/scaption.h"
#include "platform/kit/scheckbox.h"
#include "platform/kit/sgroup.h"
#include "platform/kit/siconwnd.h"
#include "platform/kit/simagewnd.h"
#include "platform/kit/skin.h"
#include "platform/kit/slink.h"
#include "platform/kit/rich_controls.h"
#include "platform/kit/sradiobox.h"
#include "platform/kit/sscrollview.h"
#include "platform/kit/sstatic.h"

namespace SOUI {

void SObjectDefaultRegister::RegisterWindows(SObjectFactoryMgr& mgr) const {
  // A control class named neither in this list nor by the helper below gets no factory from this
  // call.
  mgr.RegisterFactory(TplSObjectFactory<SWindow>());
  mgr.RegisterFactory(TplSObjectFactory<SStatic>());
  mgr.RegisterFactory(TplSObjectFactory<SLink>());
  mgr.RegisterFactory(TplSObjectFactory<SButton>());
  mgr.RegisterFactory(TplSObjectFactory<SImageButton>());
  mgr.RegisterFactory(TplSObjectFactory<SCheckBox>());
  mgr.RegisterFactory(TplSObjectFactory<SRadioBox>());
  mgr.RegisterFactory(TplSObjectFactory<SImageWnd>());
  mgr.RegisterFactory(TplSObjectFactory<SIconWnd>());
  mgr.RegisterFactory(TplSObjectFactory<SCaption>());
  mgr.RegisterFactory(TplSObjectFactory<SGroup>());
  mgr.RegisterFactory(TplSObjectFactory<SScrollView>());
  RegisterRichControls(mgr);
}

void SObjectDefaultRegister::RegisterSkins(SObjectFactoryMgr& mgr) const {
  mgr.RegisterFactory(TplSObjectFactory<SSkinImgList>());
  mgr.RegisterFactory(TplSObjectFactory<SSkinImgFrame>());
  mgr.RegisterFactory(TplSObjectFactory<SSkinColorRect>());
  RegisterRichSkins(mgr);
}

}  // namespace SOUI
