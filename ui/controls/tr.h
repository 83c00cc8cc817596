#pragma once
// The program's own texts in the language in force: the language pack's
// "text" context, where every window's fixed strings are looked up.
#include "foundation/text_format.h"
#include "platform/kit/sapplication.h"

namespace SOUI {

inline SStringW Tr(const wchar_t* text) { return SApplication::tr(text, L"text"); }

// A translated Windows format ("%s" a wide string), filled in.
template <class... Args>
SStringW TrFormat(const wchar_t* format, Args... args) {
  const std::wstring wide = WidePrintfFormat(Tr(format).c_str());
  return FormatWString(wide.c_str(), args...).c_str();
}

}  // namespace SOUI
