#pragma once
// How the desktop knows the program's windows. Before the display opens:
// the name GDK gives every window (WM_CLASS on X11, the app id on Wayland),
// which is the desktop entry's StartupWMClass and its file name. After: the
// picture every window shows as its icon, in all the sizes given.
#include <filesystem>
#include <vector>

void SetProgramWindowClass(const char* appId);
// PNG files of the icon's sizes; those that do not load are skipped. False
// when none loaded.
bool SetProgramWindowIcons(const std::vector<std::filesystem::path>& pictures);
