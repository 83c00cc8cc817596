#pragma once
// Start with the session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/RIRirurOdadudez.desktop, else
// ~/.config/autostart/...) that runs this program's own executable and names
// its icon.
#include <string>

// The entry's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::wstring GetAutoStartEntryPath();

// The Exec value for a program path, quoted by the Desktop Entry quoting
// rules, so a path with blanks or quotes runs that program only.
std::wstring QuoteDesktopExec(const std::wstring& programPath);

// The entry's whole Exec value: the quoted path, run through `env` when the
// path holds a '%' (see autorun.cpp).
std::wstring DesktopExecLine(const std::wstring& programPath);

// On: writes the entry for the running executable (/proc/self/exe); off:
// removes it. A folder or file that cannot be written is ignored. Always 0.
int SetAutoStart(bool on);
// The same for a given program path (tests).
int SetAutoStart(bool on, const std::wstring& programPath);
