#pragma once
// Mouse cursors. A cursor is a shape of the desktop's cursor theme; the
// Win32-style calls name shapes by IDC_* id or by the kit's names ("hand",
// "ibeam", "sizewe", ...). The host window under the mouse asks the element
// there for its cursor (WM_SETCURSOR, see SWindow::OnSetCursor) at every
// mouse move and shows the one last set with SetCursor (the arrow when no
// element set one).
#include <cstddef>

#include "platform/kit/sstring.h"
#include "platform/os/win_types.h"

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

namespace SOUI {

#define SOUI_MAKECURSORID(n) (reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(n)))
#define IDC_ARROW SOUI_MAKECURSORID(32512)
#define IDC_IBEAM SOUI_MAKECURSORID(32513)
#define IDC_WAIT SOUI_MAKECURSORID(32514)
#define IDC_CROSS SOUI_MAKECURSORID(32515)
#define IDC_UPARROW SOUI_MAKECURSORID(32516)
#define IDC_SIZENWSE SOUI_MAKECURSORID(32642)
#define IDC_SIZENESW SOUI_MAKECURSORID(32643)
#define IDC_SIZEWE SOUI_MAKECURSORID(32644)
#define IDC_SIZENS SOUI_MAKECURSORID(32645)
#define IDC_SIZEALL SOUI_MAKECURSORID(32646)
#define IDC_NO SOUI_MAKECURSORID(32648)
#define IDC_HAND SOUI_MAKECURSORID(32649)
#define IDC_APPSTARTING SOUI_MAKECURSORID(32650)
#define IDC_HELP SOUI_MAKECURSORID(32651)

// An IDC_* id or a name (case-insensitive: "arrow", "hand", "ibeam", "wait",
// "cross", "help", "sizewe", "sizens", "sizenesw", "sizenwse", "sizeall",
// "no", "uparrow", "appstarting"); null for anything else.
HCURSOR LoadCursor(const wchar_t* idOrName);
inline HCURSOR LoadCursor(void* instance, const wchar_t* idOrName) { (void)instance; return LoadCursor(idOrName); }
// The cursor to show now; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The cursor's name in the freedesktop cursor theme ("pointer", "text", ...);
// "default" for null or an unknown handle.
const char* CursorThemeName(HCURSOR cursor);

}  // namespace SOUI
