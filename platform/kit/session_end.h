#pragma once
// The end of the desktop session for the program's windows, in place of
// WM_ENDSESSION from the system: when the session manager (or the service
// manager at shut-down) sends SIGTERM, the terminal hangs up (SIGHUP) or the
// user presses Ctrl+C (SIGINT), every host window is sent WM_ENDSESSION with
// wParam TRUE, oldest first, on the UI thread, and then the UI loops quit
// with exit code 0, so that the program shuts down as after its own exit.
// A second such signal ends the process at once (the signal's default
// action).
namespace SOUI {

// UI thread, with the default main context; true once installed. Installed
// first thing at start, so that a signal during the start is not the
// signal's default action: it is noted at once (SessionEndRequested) and
// handled by the first iteration of the main context.
bool InstallSessionEndHandler();
void RemoveSessionEndHandler();
// True from the moment such a signal arrives, before the main context has
// handled it: a start in progress checks this between its steps.
bool SessionEndRequested();
// What the handler does (also for a caller that learns of the session's end
// another way); false when it already ran.
bool EndSessionNow();

}  // namespace SOUI
