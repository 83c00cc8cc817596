#pragma once
// The first instance's side of bring-to-front: a later instance names the
// main window by class and title, and the host window found here is restored
// when minimised, shown, raised over the other windows and activated.
#include "platform/kit/kit_types.h"
#include "platform/os/single_instance.h"

namespace SOUI {

// Restores, shows and raises the host window; false when it is none.
bool BringHostToFront(HWND hwnd);
// For SingleInstance::ServeActivation: finds the host by class (the
// application's) and title, then brings it to the front.
SingleInstance::ActivateHandler MakeBringToFrontHandler();

}  // namespace SOUI
