#pragma once
// The display's launch context for everything the launcher starts: on X11 a
// start-up notification with the time of the click that asked for it, on
// Wayland an activation token, so the new program's window takes the focus
// as if it were started from the desktop. Called once the display is open.
void InstallDisplayLaunchContext();
