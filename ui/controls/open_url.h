#pragma once
// Opens a web page in the desktop's browser: the address, or the fallback
// when the address is empty or is no http(s) address (a value from the
// account services or the settings may be anything). The page goes to the
// launcher as one URI, never through a shell, so no address can start a
// program or open a local file.
#include <string>

#include "platform/os/win_types.h"

// True when a page was handed to the launcher and it accepted it. `owner`
// is the window the request comes from (kept for the log).
bool OpenUrl(HWND owner, const std::wstring& url, const std::wstring& fallback);

// The same for a page the user asked for: when nothing opens, the message
// box over `owner` tells why (no address set, no browser).
bool OpenPageForUser(HWND owner, const std::wstring& url, const std::wstring& fallback);

// Whether the text is an absolute http:// or https:// address with a host.
bool IsWebAddress(const std::wstring& url);
