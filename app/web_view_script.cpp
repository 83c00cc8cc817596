/*
 * Turns text into a single-quoted JavaScript literal in one pass, one escape or plain character at
 * a time.
 */
#include "app/web_view_script.h"

#include "foundation/text_format.h"

std::wstring JsStringLiteral(const std::wstring& text) {
  std::wstring out = L"'";
  for (const wchar_t c : text) {
    switch (c) {
      case L'\'': out += L"\\'"; break;
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      case L'<': out += L"\\x3C"; break;  // never closes a surrounding script element
      case 0x2028: out += L"\\u2028"; break;
      case 0x2029: out += L"\\u2029"; break;
      default:
        // Two hex digits are always written, so code 1 becomes \x01 and a digit after it stays a
        // separate character.
        if (c < 0x20 || c == 0x7F) {
          out += FormatWString(L"\\x%02X", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += L"'";
  return out;
}
