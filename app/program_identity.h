#pragma once
// The program's name on the desktop: its desktop entry is "<id>.desktop", its
// icon in the icon theme "<id>", and its windows carry it as WM_CLASS (X11)
// and app id (Wayland), so task bars, docks and alt-tab find the entry's
// name and icon for them.
constexpr const char* kDesktopAppId = "com.quillmark.VoiceRecorder";
