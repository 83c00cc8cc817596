#pragma once
// The program's own control and skin classes, registered with the kit's
// object factory under their XML names so that every layout can use them.
// Two batches, because the web view's class follows the web engine's start:
//
//   SApplication app(...);
//   RegisterEarlyControls(app.GetObjectFactoryMgr());
//   WkeEngineStart(); ...
//   RegisterLateControls(app.GetObjectFactoryMgr(), TplSObjectFactory<SShellNotifyIcon>());
//   ... resource providers, layouts
//
// The tray icon's class belongs to the shell, which hands its factory in.
// A name registered before keeps its first factory.
#include "platform/kit/object_factory.h"

namespace SOUI {

// Lists, header, parts and caption, combo and list boxes, timer, icon,
// waveform, slider, tabs, edit, hot-key edit, date-time picker, calendar and
// star rating.
void RegisterEarlyControls(SObjectFactoryMgr& mgr);
// The web view, the tray icon, the image control and the kit's animated
// picture and its skin.
void RegisterLateControls(SObjectFactoryMgr& mgr, const SObjectFactory& trayIcon);

}  // namespace SOUI
