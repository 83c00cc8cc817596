#pragma once
// The program's own texts in the language in force: the language pack's
// "text" context, where every window's fixed strings are looked up.
#include "platform/kit/sapplication.h"

namespace SOUI {

inline SStringW Tr(const wchar_t* text) { return SApplication::tr(text, L"text"); }

}  // namespace SOUI
