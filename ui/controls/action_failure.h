#pragma once
// An action the user asked for that could not be done (a file, folder, page
// or program that would not open) is told in the program's message box over
// `owner`: what failed, why in the user's language, and the system's own
// words below in grey. Every text passes through the language packs.
#include <string>

#include "platform/kit/sstring.h"
#include "platform/os/win_types.h"

namespace SOUI {

void TellActionFailed(HWND owner, const wchar_t* what, const wchar_t* why, const std::string& detail = {});

}  // namespace SOUI
