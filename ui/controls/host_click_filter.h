#pragma once
// Message-filter plumbing for controls that give up the focus when the user
// clicks anywhere outside them: the filter sits in the message loop of the
// control's host window (a modal dialog's own loop while it runs) and sees
// every click of that loop's thread before its window does.
#include "platform/kit/swindow.h"
#include "platform/os/window_messages.h"

namespace SOUI {

// Adds the filter to the loop of w's host. Removing takes it out of that
// loop and of the application's loop, so a filter added while another loop
// ran does not stay behind.
void AddHostMessageFilter(SWindow* w, IMessageFilter* filter);
void RemoveHostMessageFilter(SWindow* w, IMessageFilter* filter);

// Whether msg is a left-button press whose screen point lies outside w's
// window rectangle (mapped from its frame to the host, then to the screen).
bool IsClickOutside(SWindow* w, const MSG* msg);

}  // namespace SOUI
