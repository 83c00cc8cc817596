#pragma once
// How the desktop knows the program's windows. Before the display opens:
// the name GDK gives every window (WM_CLASS on X11, the app id on Wayland),
// which is the desktop entry's StartupWMClass and its file name. After: the
// picture every window shows as its icon, in all the sizes given.
#include <filesystem>
#include <vector>

// Before the display opens (GTK would take the name from the command line).
void SetProgramName(const char* appId);
// Once it is open.
void SetProgramWindowClass(const char* appId);
// PNG files of the icon's sizes, for the windows made from now on and those
// already made; those that do not load are skipped. False when none loaded.
bool SetProgramWindowIcons(const std::vector<std::filesystem::path>& pictures);
