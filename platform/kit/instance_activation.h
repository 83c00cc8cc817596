#pragma once
// The first instance's side of bring-to-front: a later instance names the
// main window by class and title, and the main window is restored when
// minimised, shown, raised over the other windows and activated. No other
// window of the program comes up that way (the floating ball stays hidden
// when the user hid it).
#include <functional>

#include "platform/kit/kit_types.h"
#include "platform/os/single_instance.h"

namespace SOUI {

// Restores, shows and raises the host window; false when it is none.
bool BringHostToFront(HWND hwnd);
// For SingleInstance::ServeActivation: brings the main window (what
// `mainWindow` answers when the request comes) to the front when the
// request names its class (the application's) and title; false for any
// other name, or while there is no main window.
SingleInstance::ActivateHandler MakeBringToFrontHandler(std::function<HWND()> mainWindow);

}  // namespace SOUI
